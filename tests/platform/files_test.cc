/*
 * Runs the file operations on real files in a temporary folder made anew for each test, and checks
 * the bytes left on disk and the operation, errno and path carried by an IoError. Input is laid
 * down and results are read back with plain streams, so neither depends on the operations being
 * tested. With TWIN_FAULTS defined, further tests plan a fault by the number of the operation it
 * should hit. Failed calls count too, so adding or moving a call in such a test changes which
 * operation fails.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>

namespace twin {
namespace {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/twin_files_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string path(const std::string& name) const { return dir + "/" + name; }

  // Replaces what the file held. The stream is a temporary that closes at the end of the
  // statement, so the bytes are in the file before the next line runs.
  void put(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }

  // A missing file also gives an empty string, so an empty result does not prove that the file
  // exists.
  std::string get(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Runs f and returns the IoError it throws, if any.
  template <typename F>
  static std::optional<IoError> caught(F f) {
    // An exception of another type is not caught here and fails the test.
    try {
      f();
    } catch (const IoError& e) {
      return e;
    }
    return std::nullopt;
  }

  // F_GETFD changes nothing and fails on a closed descriptor. The system reuses numbers, so ask
  // before anything else is opened.
  static bool fdIsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

  std::string dir;
  FileSystem fs;
};

TEST_F(FilesTest, OpeningAMissingFileReportsOpErrnoAndPath) {
  std::string missing = path("EMAIL.BIN");
  auto e = caught([&] { openFile(fs, missing, OpenMode::ReadWrite); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->op, "opening");
  EXPECT_EQ(e->err, ENOENT);
  EXPECT_EQ(e->path, missing);
  EXPECT_EQ(ioErrorText(*e), "I/O error 2 (No such file or directory) opening " + missing);
}

TEST_F(FilesTest, OpeningADirectoryFailsInBothModes) {
  // The system itself lets a directory be opened for reading, so in Read mode the refusal has to
  // come from the file layer.
  for (OpenMode mode : {OpenMode::Read, OpenMode::ReadWrite}) {
    auto e = caught([&] { openFile(fs, dir, mode); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->op, "opening");
    EXPECT_EQ(e->err, EISDIR);
  }
}

// A FIFO under a host file's name used to hang the open, a link to
// /dev/zero to be read forever, a link to /dev/null to swallow the mail
// texts: each open is refused at once, whatever way the file is opened.
TEST_F(FilesTest, OnlyRegularFilesAreOpened) {
  ASSERT_EQ(0, ::mkfifo(path("NETWORKS.LST").c_str(), 0644));
  ASSERT_EQ(0, ::symlink("/dev/zero", path("NET.1").c_str()));
  ASSERT_EQ(0, ::symlink("/dev/null", path("EMAIL.BIN").c_str()));
  struct Way {
    const char* op;
    std::function<void(const std::string&)> open;
  };
  // The op is what the error must carry: openOrCreateFile reports "creating" even for a name that
  // exists, and readWholeFile reports the "opening" of its inner step.
  const Way ways[] = {
      {"opening", [&](const std::string& p) { openFile(fs, p, OpenMode::Read); }},
      {"opening", [&](const std::string& p) { openFile(fs, p, OpenMode::ReadWrite); }},
      {"creating", [&](const std::string& p) { createFile(fs, p); }},
      {"creating", [&](const std::string& p) { openOrCreateFile(fs, p); }},
      {"opening", [&](const std::string& p) { readWholeFile(fs, p, OpenMode::Read); }},
  };
  ::alarm(20);  // a blocking open ends the test instead of hanging it
  for (const char* name : {"NETWORKS.LST", "NET.1", "EMAIL.BIN"}) {
    for (const Way& w : ways) {
      SCOPED_TRACE(std::string(name) + " " + w.op);
      auto e = caught([&] { w.open(path(name)); });
      ASSERT_TRUE(e);
      EXPECT_EQ(w.op, e->op);
      EXPECT_EQ(EINVAL, e->err);
      EXPECT_EQ(path(name), e->path);
    }
  }
  ::alarm(0);
  // The refused creations must not have replaced the FIFO with a regular file.
  EXPECT_TRUE(std::filesystem::is_fifo(path("NETWORKS.LST")));
}

TEST_F(FilesTest, RecordOperationsRoundTrip) {
  put("USERFILE.DAT", "old contents that must go");
  File f = createFile(fs, path("USERFILE.DAT"));
  EXPECT_EQ(fileSize(fs, f), 0u);
  writeAll(fs, f, "0123456789", 10);
  EXPECT_EQ(fileSize(fs, f), 10u);

  char buf[4] = {};
  seekTo(fs, f, 3);
  readExact(fs, f, buf, 4);
  EXPECT_EQ(std::string(buf, 4), "3456");
  // The read left the position at 7, so the write needs its own seek; the file becomes 01ab456789.
  seekTo(fs, f, 2);
  writeAll(fs, f, "ab", 2);  // overwrites in place

  // Cuts the file to 01ab4567. The position is still 4 after the last write, so without seekToEnd
  // the Z would overwrite the 4.
  truncateAt(fs, f, 8);
  seekToEnd(fs, f);
  writeAll(fs, f, "Z", 1);
  closeFile(fs, f);
  // The -1 is how the second close knows there is nothing to do; closing the old number again
  // could hit a descriptor opened since.
  EXPECT_EQ(f.fd, -1);
  closeFile(fs, f);  // a closed file is left alone
  EXPECT_EQ(get("USERFILE.DAT"), "01ab4567Z");

  // An existing file opens for reading and writing without being emptied.
  File g = openFile(fs, path("USERFILE.DAT"), OpenMode::ReadWrite);
  EXPECT_EQ(fileSize(fs, g), 9u);
  closeFile(fs, g);
}

TEST_F(FilesTest, ReadExactReportsAShortRecord) {
  put("SYSPATHS.CFG", std::string(10, 'x'));
  File f = openFile(fs, path("SYSPATHS.CFG"), OpenMode::Read);
  // A failed ASSERT returns from the test at once, and the guard still closes the file then.
  FileGuard guard{f};
  char buf[360];
  // Ten bytes are there and 360 are wanted. The system reports the end of a file as a read of zero
  // bytes, not as an error, so EIO is readExact's own choice.
  auto e = caught([&] { readExact(fs, f, buf, sizeof buf); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->op, "reading");
  EXPECT_EQ(e->err, EIO);
  EXPECT_EQ(e->path, path("SYSPATHS.CFG"));
}

TEST_F(FilesTest, ReadSomeStopsAtTheEnd) {
  put("A.TXT", "hello");
  File f = openFile(fs, path("A.TXT"), OpenMode::Read);
  char buf[64];
  EXPECT_EQ(readSome(fs, f, buf, sizeof buf), 5u);
  EXPECT_EQ(readSome(fs, f, buf, sizeof buf), 0u);
  closeFile(fs, f);
  EXPECT_EQ(readWholeFile(fs, path("A.TXT"), OpenMode::Read), "hello");
}

TEST_F(FilesTest, WritingToAReadOnlyDescriptorFails) {
  put("A.TXT", "x");
  File f = openFile(fs, path("A.TXT"), OpenMode::Read);
  FileGuard guard{f};
  // The open succeeds, and the failure comes at the write, with the errno the system gives for a
  // descriptor not open for writing.
  auto e = caught([&] { writeAll(fs, f, "y", 1); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->op, "writing");
  EXPECT_EQ(e->err, EBADF);
}

TEST_F(FilesTest, GuardClosesWhatAnExceptionLeftOpen) {
  put("A.TXT", "x");
  int fd = -1;
  try {
    File f = openFile(fs, path("A.TXT"), OpenMode::Read);
    FileGuard guard{f};
    // Copied out because f is gone by the time the descriptor is checked.
    fd = f.fd;
    throw IoError{"reading", f.path, EIO};
  } catch (const IoError&) {
  }
  // The catch would also swallow a failed open; this shows that there was a descriptor to close.
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(fdIsOpen(fd));
}

TEST_F(FilesTest, LockExcludesAnotherOpenOfTheFile) {
  put("TWINROLL.REP", "");
  File f = openFile(fs, path("TWINROLL.REP"), OpenMode::ReadWrite);
  // A flock lock belongs to one open of the file, so a second open in the same process is held
  // back like another program's.
  int other = ::open(path("TWINROLL.REP").c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  lockFile(fs, f);
  // LOCK_NB makes the refusal come back at once; without it the test would wait for a lock it
  // holds itself.
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(errno, EWOULDBLOCK);
  unlockFile(fs, f);
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  ::close(other);
  closeFile(fs, f);
}

#ifdef TWIN_FAULTS

TEST_F(FilesTest, FaultFailsTheChosenOperationOnce) {
  fs.faults.failAt = 2;
  fs.faults.err = ENOSPC;
  File f = createFile(fs, path("EMAIL.DAT"));  // operation 1
  auto e = caught([&] { writeAll(fs, f, "abc", 3); });  // operation 2
  ASSERT_TRUE(e);
  EXPECT_EQ(e->op, "writing");
  EXPECT_EQ(e->err, ENOSPC);
  writeAll(fs, f, "abc", 3);  // operation 3 works again
  closeFile(fs, f);
  // Creation, failed write, second write and close: the failed one is counted as well.
  EXPECT_EQ(fs.faults.count, 4);
  EXPECT_EQ(get("EMAIL.DAT"), "abc");
}

TEST_F(FilesTest, PersistentFaultFailsEveryLaterOperationAndStillReleasesTheFd) {
  put("A.TXT", "abc");
  // The open is operation 1 and passes; from fileSize on, everything fails.
  fs.faults.failAt = 2;
  fs.faults.err = EIO;
  fs.faults.persistent = true;
  File f = openFile(fs, path("A.TXT"), OpenMode::ReadWrite);
  int fd = f.fd;
  EXPECT_TRUE(caught([&] { fileSize(fs, f); }));
  EXPECT_TRUE(caught([&] { seekTo(fs, f, 1); }));
  // The close reports its failure, yet must give up the descriptor and set fd to -1, or each
  // failed close would leak one.
  auto e = caught([&] { closeFile(fs, f); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->op, "closing");
  EXPECT_EQ(e->err, EIO);
  EXPECT_EQ(f.fd, -1);
  EXPECT_FALSE(fdIsOpen(fd));
}

TEST_F(FilesTest, ShortReadIsCaughtByReadExact) {
  put("USERFILE.DAT", std::string(1048, 'u'));
  // Operation 2 is the read. The file holds all 1048 bytes, so the error comes from the shortened
  // transfer alone.
  fs.faults.failAt = 2;
  fs.faults.shortIo = true;
  File f = openFile(fs, path("USERFILE.DAT"), OpenMode::ReadWrite);
  FileGuard guard{f};
  std::string buf(1048, '\0');
  auto e = caught([&] { readExact(fs, f, buf.data(), buf.size()); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->op, "reading");
  EXPECT_EQ(e->err, EIO);
}

TEST_F(FilesTest, ShortReadSomeDeliversLessButNotNothing) {
  put("A.TXT", std::string(100, 'a'));
  fs.faults.failAt = 2;
  fs.faults.shortIo = true;
  File f = openFile(fs, path("A.TXT"), OpenMode::Read);
  char buf[100];
  size_t got = readSome(fs, f, buf, sizeof buf);
  // Zero would be taken for the end of the file, so a shortened read must still deliver something.
  EXPECT_GT(got, 0u);
  EXPECT_LT(got, 100u);
  closeFile(fs, f);
}

TEST_F(FilesTest, ShortWritesStillDeliverEveryByte) {
  std::string data;
  for (int i = 0; i < 1000; ++i) data += static_cast<char>('A' + i % 26);
  fs.faults.failAt = 2;
  fs.faults.shortIo = true;
  File f = createFile(fs, path("SPOOL.NET"));
  writeAll(fs, f, data.data(), data.size());
  // Written after the shortened write to show that the position stands right behind the data, with
  // no byte lost or doubled: 1001 in all.
  writeAll(fs, f, "!", 1);
  closeFile(fs, f);
  EXPECT_EQ(get("SPOOL.NET"), data + "!");
}

TEST(FaultPlanFromEnv, ParsesEachForm) {
  // A value that is not one of the forms plans no fault.
  struct Case {
    const char* value;
    FaultPlan want;
  };
  // Operations are counted from 1, so "0" plans nothing. A value with a bad tail, such as "3:abc",
  // is dropped whole and does not keep its valid number.
  const Case cases[] = {
      {"3", {.failAt = 3}},
      {"4:28", {.failAt = 4, .err = 28}},
      {"4:28:p", {.failAt = 4, .err = 28, .persistent = true}},
      {"4:28:persistent", {.failAt = 4, .err = 28, .persistent = true}},
      {"2:short", {.failAt = 2, .shortIo = true}},
      {"", {}},
      {"0", {}},
      {"x", {}},
      {"3:", {}},
      {"3:abc", {}},
      {"3:5:q", {}},
      {"3x", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ::setenv("TWINWARD_FAULT", c.value, 1);
    // A new FileSystem for each case, so that a plan from the case before cannot pass for a parsed
    // one.
    FileSystem fs;
    loadFaultPlanFromEnv(fs);
    EXPECT_EQ(fs.faults.failAt, c.want.failAt);
    EXPECT_EQ(fs.faults.err, c.want.err);
    EXPECT_EQ(fs.faults.persistent, c.want.persistent);
    EXPECT_EQ(fs.faults.shortIo, c.want.shortIo);
  }
  ::unsetenv("TWINWARD_FAULT");
}

#endif  // TWIN_FAULTS

}  // namespace
}  // namespace twin
