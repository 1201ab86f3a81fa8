/*
 * Checks how text is split into lines, written with CR LF, spooled past a memory bound, and how a
 * missing file is reported. The split is tested on bytes alone; the other tests work in a
 * temporary folder that the fixture makes before a test and deletes after it. The spool test takes
 * the same steps in a real and a dry run, then looks for the result on disk or in the overlay.
 */
#include "platform/text_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace twin {
namespace {

using Lines = std::vector<std::string>;

TEST(SplitTextLines, FollowsTheDosRules) {
  struct Case {
    const char* name;
    std::string bytes;
    Lines lines;
  };
  // At 300 bytes the line is 45 over the limit; its row shows that the excess is dropped and does
  // not become a line of its own.
  const std::string longLine(300, 'L');
  const Case cases[] = {
      {"crlf", "a\r\nb\r\n", {"a", "b"}},
      {"bare lf", "a\nb\n", {"a", "b"}},
      {"last line without lf", "a\r\nb", {"a", "b"}},
      {"one line", "a\r\n", {"a"}},
      {"empty file", "", {}},
      {"one empty line", "\r\n", {""}},
      {"empty lines kept", "a\n\n\r\nb\n", {"a", "", "", "b"}},
      {"lone cr stays", "a\rb\r\n", {"a\rb"}},
      {"only the cr before lf goes", "a\r\r\n", {"a\r"}},
      {"ctrl-z mid line", "a\r\nbc\x1A" "de\r\nf\r\n", {"a", "bc"}},
      {"ctrl-z at line start", "a\r\n\x1A" "b\r\n", {"a"}},
      {"long line kept to 255", longLine + "\r\nb\r\n", {std::string(255, 'L'), "b"}},
      {"cp437 bytes as given", "\xC4\xAF\x03" "1\r\n", {"\xC4\xAF\x03" "1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(splitTextLines(c.bytes), c.lines);
  }
}

class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char tmpl[] = "/tmp/twin_text_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string get(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string dir;
  FileSystem fs;
};

TEST_F(TextFileTest, WrittenLinesEndWithCrLfAndReadBack) {
  std::string path = dir + "/S5.DUP";
  {
    // The stream closes at the end of the statement. The old text has 46 bytes and the new one 22,
    // so writing over it without truncating would leave a tail.
    std::ofstream(path) << "an older and much longer text that must vanish";
  }
  std::string text;
  addLine(text, "Dupe found");
  addLine(text, "");
  addLine(text, "\xC4\xC4 end");
  writeNewFile(fs, path, text);
  EXPECT_EQ(get(path), "Dupe found\r\n\r\n\xC4\xC4 end\r\n");
  EXPECT_EQ(readTextLines(fs, path), (Lines{"Dupe found", "", "\xC4\xC4 end"}));
}

// A text past its bound goes on in a private file that leaves no name in
// the folder; read back in pieces and written out it is the text composed.
// A dry run keeps it all in memory.
TEST_F(TextFileTest, SpooledTextReadsBackAsComposed) {
  std::string composed;
  for (int i = 0; composed.size() < 3'500'000; ++i) composed += "line " + std::to_string(i) + "\r\n";
  for (bool dry : {false, true}) {
    SCOPED_TRACE(dry ? "dry run" : "real run");
    FileSystem fs;
    if (dry) startDryRun(fs);
    SpooledText text;
    FileGuard guard{text.file};
    spoolToPrivateFile(fs, text, dir + "/S5.DUP");
    EXPECT_EQ(dry, text.file.fd < 0);
    for (size_t at = 0; at < composed.size(); at += 100'000) {
      // append stops at the end of composed, so the last, shorter piece needs no case of its own.
      text.pending.append(composed, at, 100'000);
      // Ten appends reach the bound of 1,000,000 and empty pending into the file. That happens
      // three times, which leaves 3,000,000 bytes in the file and about 500,000 in memory.
      spillPending(fs, text, 1'000'000);
      EXPECT_LT(text.pending.size(), dry ? composed.size() + 1 : 1'000'000u);
    }
    EXPECT_EQ(dry ? 0u : 3'000'000u, text.inFile);
    EXPECT_EQ(composed.size(), textSize(text));
    EXPECT_TRUE(std::filesystem::is_empty(dir));  // the private file has no name
    std::string back;
    forEachPiece(fs, text, [&](std::string_view piece) {
      EXPECT_TRUE(dry || piece.size() <= size_t(1) << 20);
      back.append(piece);
    });
    EXPECT_EQ(composed, back);
    writeNewFile(fs, dir + "/S5.DUP", text);
    closeFile(fs, text.file);
    if (!dry) {
      EXPECT_EQ(composed, get(dir + "/S5.DUP"));
      // The real run comes first, and the dry run after it expects an empty folder.
      std::filesystem::remove(dir + "/S5.DUP");
    } else {
      ASSERT_EQ(1u, overlayFiles(fs).size());
      EXPECT_EQ(composed, overlayFiles(fs)[0]->bytes);
    }
  }
}

TEST_F(TextFileTest, MissingFileIsAnOpenError) {
  try {
    readTextLines(fs, dir + "/DUPENTRO.MSG");
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.op, "opening");
    EXPECT_EQ(e.err, ENOENT);
  }
}

}  // namespace
}  // namespace twin
