#include "host/restricted_phones.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/mount.h>  // a full tmpfs, which Windows has no form of
#endif
#include <unistd.h>

#include <cerrno>

#include "support/board.h"
#include "support/board_fixture.h"

namespace twin {

using namespace twin::test;

namespace {

// The line of the test account, whose data phone is blank: the field as
// stored, padding kept.
const std::string kLines = "555-1111    \r\n";

struct RestrictFixture : BoardFixture {
  UserRecord user = makeUser({"Alice", "Alice Smith", "555-1111", "", "pw"});
  std::string dataFile() { return board.dataDir + "/RESTRICT.CBV"; }
};

}  // namespace

TEST_F(RestrictFixture, CreatesTheFileInDataDirOnce) {
  appendPhoneLines(sys, paths, user, {});
  EXPECT_EQ(kLines, readFileBytes(dataFile()));
  appendPhoneLines(sys, paths, user, {});
  EXPECT_EQ(kLines, readFileBytes(dataFile()));  // the number is there already
}

TEST_F(RestrictFixture, AddsOnlyTheNumbersStillMissing) {
  const std::vector<Text> allowed = {"303-555-9999", std::string(12, ' ')};
  struct Case {
    const char* name;
    std::string voice, data;
    const char* before;  // nullptr: no file
    const char* after;   // nullptr: still no file
  } cases[] = {
      {"both new", "555-1", "555-2", "OLD\r\n", "OLD\r\n555-1       \r\n555-2       \r\n"},
      {"blank data phone", "555-1", "", nullptr, "555-1       \r\n"},
      {"the same number twice", "555-1", "555-1", nullptr, "555-1       \r\n"},
      {"an allowed number", "303-555-9999", "555-2", nullptr, "555-2       \r\n"},
      {"nothing left: no file made", "303-555-9999", "", nullptr, nullptr},
      {"present without the padding", "555-1", "555-2", "555-1\r\n", "555-1\r\n555-2       \r\n"},
      {"present with other line ends", "555-1", "555-2", "555-2  \n555-1", "555-2  \n555-1"},
      // Nothing to add: the end-of-file mark stays.
      {"all present: unchanged", "555-1", "555-2", "555-2\r\n555-1\r\n\x1a", "555-2\r\n555-1\r\n\x1a"},
      {"after a Ctrl-Z is not present", "555-1", "", "X\r\n\x1a" "555-1\r\n", "X\r\n555-1       \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(dataFile().c_str());
    if (c.before) writeFileBytes(dataFile(), c.before);
    UserRecord u = makeUser({"Alice", "Alice Smith", c.voice, c.data, "pw"});
    appendPhoneLines(sys, paths, u, allowed);
    ASSERT_EQ(c.after != nullptr, fileExists(dataFile()));
    if (c.after) {
      EXPECT_EQ(c.after, readFileBytes(dataFile()));
    }
  }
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
    appendPhoneLines(sys, paths, user, {});
    const std::string ended = c.kept.empty() || c.kept.back() == '\n' ? c.kept : c.kept + "\r\n";
    EXPECT_EQ(ended + kLines, readFileBytes(dataFile())) << c.before.size() << " bytes before";
  }
}

// A last line without its line end (also before a Ctrl-Z) is ended before
// the new lines, so that its number and the new one both stay whole lines.
TEST_F(RestrictFixture, EndsTheLastLineBeforeAppending) {
  struct {
    std::string before, after;
  } cases[] = {
      {"555-9", "555-9\r\n" + kLines},
      {"555-9\x1a", "555-9\r\n" + kLines},
      {"555-9\x1a\r\n", "555-9\r\n" + kLines},
      {"555-9\r", "555-9\r\n" + kLines},
      {"555-9\n", "555-9\n" + kLines},
      {"555-9\r\n\x1a", "555-9\r\n" + kLines},
      {"\x1a", kLines},
  };
  for (const auto& c : cases) {
    writeFileBytes(dataFile(), c.before);
    appendPhoneLines(sys, paths, user, {});
    EXPECT_EQ(c.after, readFileBytes(dataFile())) << c.before;
  }
}

// On a full disk the bytes of the append that did land are cut off again:
// the file ends where it did, its last line still unended.
#ifndef _WIN32
TEST_F(RestrictFixture, FailedAppendOnAFullDiskIsCutBack) {
  const std::string dir = board.dataDir;
  if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here (errno " << errno << ")";
  struct Unmount {
    std::string dir;
    ~Unmount() { EXPECT_EQ(0, ::umount2(dir.c_str(), MNT_DETACH)); }
  } unmount{dir};
  // 6 bytes left in the file's page: part of the append lands, then ENOSPC.
  const std::string before = std::string(4078, 'x') + "\r\n555-9\x1a\x1a\x1a\x1a\x1a";
  ASSERT_EQ(4090u, before.size());
  writeFileBytes(dataFile(), before);
  int fd = ::open((dir + "/FILL").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  std::string page(4096, 'f');
  while (::write(fd, page.data(), page.size()) > 0) {
  }
  ::close(fd);
  try {
    appendPhoneLines(sys, paths, user, {});
    ADD_FAILURE() << "appended on a full disk";
  } catch (const IoError& e) {
    EXPECT_EQ(ENOSPC, e.err);
    EXPECT_EQ(dataFile(), e.path);
  }
  EXPECT_EQ(before.substr(0, 4085), readFileBytes(dataFile()));
  // Room again: the next append ends the torn line first.
  ASSERT_EQ(0, ::unlink((dir + "/FILL").c_str()));
  appendPhoneLines(sys, paths, user, {});
  EXPECT_EQ(before.substr(0, 4085) + "\r\n" + kLines, readFileBytes(dataFile()));
}
#endif

TEST_F(RestrictFixture, CurrentDirectoryCopyIsPreferred) {
  writeFileBytes(board.root + "/RESTRICT.CBV", "HERE\r\n");
  writeFileBytes(dataFile(), "THERE\r\n");
  appendPhoneLines(sys, paths, user, {});
  EXPECT_EQ("HERE\r\n" + kLines, readFileBytes(board.root + "/RESTRICT.CBV"));
  EXPECT_EQ("THERE\r\n", readFileBytes(dataFile()));
}

TEST_F(RestrictFixture, ExistingCaseVariantIsUsed) {
  writeFileBytes(board.dataDir + "/restrict.cbv", "OLD\r\n");
  appendPhoneLines(sys, paths, user, {});
  EXPECT_EQ("OLD\r\n" + kLines, readFileBytes(board.dataDir + "/restrict.cbv"));
  EXPECT_FALSE(fileExists(dataFile()));
}

TEST_F(RestrictFixture, MissingDataDirIsAnIoError) {
  setField(paths.bytes, pathField::DataDir, board.root + "/NOWHERE");
  try {
    appendPhoneLines(sys, paths, user, {});
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ("creating", e.op);
    EXPECT_EQ(ENOENT, e.err);
  }
}

}  // namespace twin
