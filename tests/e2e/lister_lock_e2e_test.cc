// Two twinroll runs on one board: each holds an advisory lock on
// TWINROLL.TXT for its run, so a second lister waits for the first, and
// the report is always one whole run's report, header line first.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "support/board.h"
#include "support/scenario_boards.h"

namespace twin::test {

namespace {

// Starts twinroll in the board, its output thrown away.
StartedProgram startLister(const Board& b) {
  return startProgram({.exe = TWINROLL_EXE, .dir = b.root, .outPath = "/dev/null", .errPath = "/dev/null"});
}

// Waits for the run; its exit code, or -1 when it did not end normally.
int finish(StartedProgram& p) {
  RunResult r = finishProgram(p);
  return r.signal != 0 ? -1 : r.exitCode;
}

// A board on which every account has an entry.
Board pairedBoard(int accounts) {
  Board b = makeBoard("");
  writePairedAccounts(b, accounts);
  return b;
}

}  // namespace

TEST(ListerLock, SecondListerWaitsForTheFirst) {
  Board b = pairedBoard(50);
  const std::string report = b.dataDir + "/TWINROLL.TXT";
  ASSERT_EQ(0, runTwinroll(b).exitCode);
  const std::string whole = readFileBytes(report);
  // The lock held as a first lister would hold it.
  int fd = open(report.c_str(), O_RDWR | O_CLOEXEC);  // the lister must not inherit the lock
  ASSERT_GE(fd, 0);
  ASSERT_EQ(0, flock(fd, LOCK_EX));
  ASSERT_EQ(0, ftruncate(fd, 0));
  ASSERT_EQ(ssize_t(5), write(fd, "first", 5));
  StartedProgram lister = startLister(b);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_TRUE(lister.running()) << "the second lister did not wait";
  EXPECT_EQ("first", readFileBytes(report)) << "the second lister touched the report while waiting";
  close(fd);  // releases the lock
  EXPECT_EQ(0, finish(lister));
  EXPECT_EQ(whole, readFileBytes(report));
  removeBoard(b);
}

TEST(ListerLock, ListersAtOnceLeaveOneWholeReport) {
  Board b = pairedBoard(20000);
  const std::string report = b.dataDir + "/TWINROLL.TXT";
  ASSERT_EQ(0, runTwinroll(b).exitCode);
  const std::string whole = readFileBytes(report);
  ASSERT_GT(whole.size(), size_t(2) << 20);  // more than one block of the report's buffer
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    std::vector<StartedProgram> listers;
    for (int k = 0; k < 3; ++k) listers.push_back(startLister(b));
    for (StartedProgram& p : listers) EXPECT_EQ(0, finish(p));
    EXPECT_TRUE(readFileBytes(report) == whole) << "the report is not one whole run's report";
  }
  removeBoard(b);
}

}  // namespace twin::test
