// Files a program only reads are opened read-only: the board's own folder
// on a read-only file system does not stop a run that writes elsewhere.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "support/board.h"

namespace twin::test {

namespace {

namespace fs = std::filesystem;

// A tmpfs holding copies of some of the board's files as the programs'
// current directory, made read-only once filled.  The board's folders named
// by SYSPATHS.CFG stay writable.
struct ReadOnlyFolder : ::testing::Test {
  Board board = makeBoard("RESTRICT=0\r\nTWITHANDLES=1\r\nSYSOPMAILONLY=NO\r\n");
  std::string dir = board.root + "-ro";
  bool mounted = false;

  void SetUp() override {
    fs::create_directory(dir);
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=4m") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    mounted = true;
    writeUsers(board, {makeUser({"Alice", "Alice Smith", "555-0100", "", "pw1"}, 1),
                       makeUser({"ALICE", "Alice Jones", "555-0100", "", "pw2"}, 2)});
  }
  ~ReadOnlyFolder() override {
    if (mounted) umount(dir.c_str());
    fs::remove(dir);
    removeBoard(board);
  }
  // Copies the named files of the board's folder (or of its DATA folder)
  // into the mount, then makes it read-only.
  void fill(const std::vector<std::string>& files) {
    for (const std::string& f : files) {
      std::string from = fileExists(board.root + "/" + f) ? board.root + "/" + f : board.dataDir + "/" + f;
      writeFileBytes(dir + "/" + f, readFileBytes(from));
    }
    ASSERT_EQ(0, mount("tmpfs", dir.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr)) << std::strerror(errno);
  }
};

}  // namespace

TEST_F(ReadOnlyFolder, CheckerReadsItsSettingsPathRecordAndTextsThere) {
  writeFileBytes(board.root + "/TWINROLL.REP", "SysOp #1 @1701*1\r\n");
  writeFileBytes(board.root + "/DUPEHNDL.MSG", "Same handle.\r\n");
  writeFileBytes(board.root + "/TWINWARD.TAG", "-- the sysop\r\n");
  fill({"SYSPATHS.CFG", "TWINWARD.CFG", "NET.1", "TWINROLL.REP", "DUPEHNDL.MSG", "TWINWARD.TAG"});
  RunResult r = runProgram(TWINWARD_EXE, {"2"}, dir);
  EXPECT_EQ(0, r.exitCode) << r.screen << r.errors;
  EXPECT_EQ("", r.errors);
  EXPECT_EQ(3u * 582u, readFileBytes(board.mailDir + "/EMAIL.DAT").size());  // report, copy, notice
  EXPECT_NE(std::string::npos, readFileBytes(board.mailDir + "/EMAIL.BIN").find("-- the sysop"));
  EXPECT_EQ("555-0100    \r\n", readFileBytes(board.dataDir + "/RESTRICT.CBV"));
}

TEST_F(ReadOnlyFolder, ListerReadsTheUserFileThere) {
  fill({"SYSPATHS.CFG", "TWINWARD.CFG", "USERFILE.DAT"});
  RunResult r = runProgram(TWINROLL_EXE, {}, dir);
  EXPECT_EQ(0, r.exitCode) << r.screen << r.errors;
  EXPECT_EQ("", r.errors);
  EXPECT_NE(std::string::npos, readFileBytes(board.dataDir + "/TWINROLL.TXT").find("Name:  #1 Alice"));
  r = runProgram(TWINROLL_EXE, {}, dir, {{"TWINROLL_REFERENCE", "1"}});
  EXPECT_EQ(0, r.exitCode) << r.screen << r.errors;
}

}  // namespace twin::test
