#include "host/restricted_phones.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/board.h"
#include "support/board_fixture.h"

namespace twin {

using namespace twin::test;

namespace {

// The two lines of the test account: the fields as stored, padding kept.
const std::string kLines = "555-1111    \r\n            \r\n";

struct RestrictFixture : BoardFixture {
  UserRecord user = makeUser({"Alice", "Alice Smith", "555-1111", "", "pw"});
  std::string dataFile() { return board.dataDir + "/RESTRICT.CBV"; }
};

}  // namespace

TEST_F(RestrictFixture, CreatesTheFileInDataDir) {
  appendPhoneLines(sys, paths, user);
  EXPECT_EQ(kLines, readFileBytes(dataFile()));
  appendPhoneLines(sys, paths, user);
  EXPECT_EQ(kLines + kLines, readFileBytes(dataFile()));
}

TEST_F(RestrictFixture, CutsAtTheFirstCtrlZOfTheLast128Bytes) {
  struct {
    std::string before, kept;
  } cases[] = {
      {"", ""},
      {"OLD\r\n", "OLD\r\n"},
      {"OLD\r\n\x1a", "OLD\r\n"},
      {"OLD\r\n\x1a\x1a junk", "OLD\r\n"},
      {"\x1a" + std::string(127, 'x'), ""},
      {"\x1a" + std::string(128, 'x'), "\x1a" + std::string(128, 'x')},
      {"A\x1a" + std::string(150, 'x') + "\x1ayy", "A\x1a" + std::string(150, 'x')},
  };
  for (const auto& c : cases) {
    writeFileBytes(dataFile(), c.before);
    appendPhoneLines(sys, paths, user);
    EXPECT_EQ(c.kept + kLines, readFileBytes(dataFile())) << c.before.size() << " bytes before";
  }
}

TEST_F(RestrictFixture, CurrentDirectoryCopyIsPreferred) {
  writeFileBytes(board.root + "/RESTRICT.CBV", "HERE\r\n");
  writeFileBytes(dataFile(), "THERE\r\n");
  appendPhoneLines(sys, paths, user);
  EXPECT_EQ("HERE\r\n" + kLines, readFileBytes(board.root + "/RESTRICT.CBV"));
  EXPECT_EQ("THERE\r\n", readFileBytes(dataFile()));
}

TEST_F(RestrictFixture, ExistingCaseVariantIsUsed) {
  writeFileBytes(board.dataDir + "/restrict.cbv", "OLD\r\n");
  appendPhoneLines(sys, paths, user);
  EXPECT_EQ("OLD\r\n" + kLines, readFileBytes(board.dataDir + "/restrict.cbv"));
  EXPECT_FALSE(fileExists(dataFile()));
}

TEST_F(RestrictFixture, MissingDataDirIsAnIoError) {
  setField(paths.bytes, pathField::DataDir, board.root + "/NOWHERE");
  try {
    appendPhoneLines(sys, paths, user);
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ("creating", e.op);
    EXPECT_EQ(ENOENT, e.err);
  }
}

}  // namespace twin
