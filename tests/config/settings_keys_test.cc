// The one table of settings keys: every row is read by the programs'
// reader as its columns say and explained by twinhost check, so that the
// two can no longer drift; and the reader's typed failures.
#include "config/settings_keys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "support/board_fixture.h"
#include "toolbox/settings_check.h"

namespace twin {

namespace {

// A value of the key's kind that sets something other than the default.
std::string changingValue(const SettingKey& k) {
  switch (k.kind) {
    case SettingKind::Switch: return k.byDefault == "YES" ? "NO" : "YES";
    case SettingKind::SysopMail: return "LIST";
    case SettingKind::AllowPhone: return "555-1234";
    case SettingKind::Similar: return "0.5";
    case SettingKind::SetFlagOn:
    case SettingKind::SetFlagOff: return "T";
    case SettingKind::SetExtra: return "Twit";
    default: return "3";
  }
}

BoardSettings readBytes(ConfigReader reader, const std::string& bytes) {
  return settingsFromBytes(reader, bytes, "TWINWARD.CFG");
}

}  // namespace

TEST(SettingsKeys, EveryKeyIsReadAndExplained) {
  const BoardSettings defaults;
  for (const SettingKey& k : settingKeys()) {
    const std::string line = std::string(k.key) + changingValue(k);
    SCOPED_TRACE(line);
    EXPECT_EQ(&k, findSettingKey(k.key));
    EXPECT_NE(defaults, readBytes(ConfigReader::Checker, line)) << "the checker ignores the key";
    EXPECT_EQ(k.readers == SettingReaders::Both, readBytes(ConfigReader::Lister, line) != defaults)
        << "the lister's reading differs from the table";
    std::vector<LineCheck> checked = checkConfigLines(line);
    ASSERT_EQ(1u, checked.size());
    ASSERT_FALSE(checked[0].notes.empty());
    for (const CheckNote& n : checked[0].notes) {
      EXPECT_EQ(Severity::Note, n.severity) << n.text;
      EXPECT_EQ(std::string::npos, n.text.find("unknown")) << n.text;
    }
  }
}

// A key given its default value reads as the line left out; a key without
// one (repeated lines, SYSOPMAILONLY=) has none to give.
TEST(SettingsKeys, DefaultValueActsAsTheLineLeftOut) {
  std::string all;
  for (const SettingKey& k : settingKeys()) {
    if (k.byDefault.empty()) continue;
    const std::string line = std::string(k.key) + std::string(k.byDefault);
    SCOPED_TRACE(line);
    EXPECT_EQ(BoardSettings{}, readBytes(ConfigReader::Checker, line));
    all += line + "\r\n";
  }
  EXPECT_EQ(BoardSettings{}, readBytes(ConfigReader::Checker, all));
}

TEST(SettingsKeys, FlagLetterFollowsTheEqualsSignDirectly) {
  struct Case {
    const char* value;
    std::optional<char> letter;
  } cases[] = {{"T", 'T'}, {"TX", 'T'}, {" T", std::nullopt}, {"", std::nullopt}, {"1", std::nullopt},
               {"[", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(c.letter, flagLetter(c.value)) << c.value;
}

TEST(SettingsReader, BadLinesGiveTheirFailure) {
  using Kind = ConfigFailure::Kind;
  const std::string allOff = "HANDLES=NO\r\nNAMES=NO\r\nPHONE=NO\r\nPASSWORDS=NO\r\n";
  struct Case {
    std::string bytes;
    ConfigReader reader;
    std::optional<Kind> kind;  // nothing: the file reads
    int32_t line = 0;
    const char* key = "";
    int position = 0;
  } cases[] = {
      {"RESTRICT=x", ConfigReader::Checker, Kind::BadNumber, 1, "RESTRICT=", 1},
      {"RESTRICT=x", ConfigReader::Lister, Kind::BadNumber, 1, "RESTRICT=", 1},
      {";comment\r\nHANDLES=NO\r\n  twitphone=12x\r\n", ConfigReader::Checker, Kind::BadNumber, 2, "TWITPHONE=", 3},
      {";comment\r\nHANDLES=NO\r\n  twitphone=12x\r\n", ConfigReader::Lister, std::nullopt},
      {"TWITEXEMPTSL=", ConfigReader::Checker, Kind::BadNumber, 1, "TWITEXEMPTSL=", 1},
      {"SIMILAR=1.5", ConfigReader::Checker, Kind::BadNumber, 1, "SIMILAR=", 4},
      {"SIMILAR=1.5", ConfigReader::Lister, std::nullopt},
      // Leading spaces are skipped, as in the host's numbers; one inside is wrong.
      {"SIMILAR=  0.8", ConfigReader::Checker, std::nullopt},
      {"SIMILAR=  ", ConfigReader::Checker, Kind::BadNumber, 1, "SIMILAR=", 1},
      {"SIMILAR= 0 .8", ConfigReader::Checker, Kind::BadNumber, 1, "SIMILAR=", 3},
      {allOff, ConfigReader::Checker, Kind::NothingToDo},
      {allOff, ConfigReader::Lister, Kind::NothingToDo},
      // A bad start-up number stops before the file counts as processed.
      {allOff + "RESTRICT=x", ConfigReader::Checker, Kind::BadNumber, 5, "RESTRICT=", 1},
      {"SETTWITSL=abc", ConfigReader::Checker, Kind::BadSetNumber, 1, "SETTWITSL="},
      {"SETTWITSL=abc", ConfigReader::Lister, std::nullopt},
      {"HANDLES=NO\r\nSETTWITCREDITS=1\r\n;x\r\nSETTWITSL=$", ConfigReader::Checker, Kind::BadSetNumber, 3,
       "SETTWITSL="},
      // Nothing to do comes before the SET... lines are read.
      {allOff + "SETTWITCREDITS=x", ConfigReader::Checker, Kind::NothingToDo},
      // Neither a bad flag nor an unknown key stops a run.
      {"SETTWITFLAGON=1\r\nSETTWITSL =x\r\nRESTRICTS=x", ConfigReader::Checker, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes + (c.reader == ConfigReader::Checker ? " (checker)" : " (lister)"));
    try {
      settingsFromBytes(c.reader, c.bytes, "/board/TWINWARD.CFG");
      EXPECT_FALSE(c.kind) << "the file was read";
    } catch (const ConfigFailure& f) {
      ASSERT_TRUE(c.kind) << "failed: " << int(f.kind);
      EXPECT_EQ(*c.kind, f.kind);
      EXPECT_EQ("/board/TWINWARD.CFG", f.file);
      EXPECT_EQ(c.line, f.line);
      EXPECT_EQ(c.key, f.key);
      EXPECT_EQ(c.position, f.position);
    }
  }
}

// The reader finds the file as the programs do and reads it through the
// counted fault seam: any failed operation is an I/O error, never other
// settings.
TEST(SettingsReader, ReadsTheBoardsFileThroughTheFaultSeam) {
  test::InsideBoard in;
  test::writeFileBytes(in.board.root + "/TWINWARD.CFG", "RESTRICT=4\r\n");
  FileSystem clean;
  SettingsRead read = readSettings(clean, ConfigReader::Lister);
  EXPECT_EQ(4, read.settings.restrictThreshold);
  EXPECT_NE(std::string::npos, read.path.find("TWINWARD.CFG"));
#ifdef TWIN_FAULTS
  ASSERT_GT(clean.faults.count, 0);
  for (long k = 1; k <= clean.faults.count; ++k) {
    FileSystem fs;
    fs.faults.failAt = k;
    EXPECT_THROW(readSettings(fs, ConfigReader::Lister), IoError) << k;
  }
#endif
  std::filesystem::remove(in.board.root + "/TWINWARD.CFG");
  try {
    readSettings(clean, ConfigReader::Checker);
    ADD_FAILURE() << "read a missing file";
  } catch (const ConfigFailure& f) {
    EXPECT_EQ(ConfigFailure::Kind::NotFound, f.kind);
  }
}

}  // namespace twin
