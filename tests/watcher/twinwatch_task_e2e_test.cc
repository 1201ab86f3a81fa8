// twinwatch --install-task and --remove-task: the logon task registered,
// replaced and removed on Windows; refused where there is no task
// scheduler.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/board.h"

namespace twin::test {

namespace {

namespace fs = std::filesystem;

// The work folder belongs to the fixture, so the destructor removes it even when an ASSERT ends a
// test early. Commands run with it as their current folder, which lets a test give the board by a
// relative name.
struct TaskCommand : ::testing::Test {
  std::string work = makeBoard("", "/tmp").root;
  ~TaskCommand() override { fs::remove_all(work); }
  RunResult twinwatch(const std::vector<std::string>& args) { return runProgram(TWINWATCH_EXE, args, work); }
};

}  // namespace

#ifdef _WIN32

// The definition the scheduler keeps of the task, where this user may read
// it (Wine keeps it as a file in the system's Tasks folder); empty when not.
std::string storedTask(const std::string& name) {
  char dir[MAX_PATH];
  // The returned length does not count the closing zero byte, so the path is built from exactly n
  // characters.
  UINT n = GetSystemDirectoryA(dir, MAX_PATH);
  std::string path = std::string(dir, n) + "\\Tasks\\" + name;
  std::error_code ec;
  // With an error_code, exists gives false instead of throwing when the file cannot be looked at,
  // which leads to the empty result.
  return fs::exists(path, ec) ? readFileBytes(path) : std::string();
}

TEST_F(TaskCommand, TaskIsRegisteredReplacedAndRemoved) {
  // The space in the folder name is deliberate: the task name must show it as an underscore,
  // VB_BS.
  fs::create_directory(work + "/VB BS");
  RunResult made = twinwatch({"--install-task", "--settle", "1", "VB BS"});
  ASSERT_EQ(0, made.exitCode) << made.screen << made.errors;
  ASSERT_EQ(0u, made.screen.find("registered the task twinwatch-VB_BS-")) << made.screen;
  size_t from = std::string("registered the task ").size();
  // The end of the name after "twinwatch-VB_BS-" is not fixed here, so the name is cut from the
  // report, up to the colon that follows it. The later steps compare with this text.
  std::string name = made.screen.substr(from, made.screen.find(':', from) - from);
  std::string stored = storedTask(name);
  if (!stored.empty()) {
    EXPECT_NE(std::string::npos, stored.find("VB BS as soon as it is written")) << stored;
  }
  // The same folder, now absolute and with a closing slash, must give the same name. Otherwise a
  // second task would be added beside the first.
  RunResult again = twinwatch({"--install-task", work + "/VB BS/"});
  EXPECT_EQ(0, again.exitCode) << again.errors;
  EXPECT_EQ(0u, again.screen.find("registered the task " + name)) << again.screen;
  RunResult removed = twinwatch({"--remove-task", "VB BS"});
  EXPECT_EQ(0, removed.exitCode) << removed.errors;
  EXPECT_EQ(0u, removed.screen.find("removed the task " + name + "\r\n")) << removed.screen;
  // An unreadable definition also gives empty text, so the failing second removal below is what
  // shows the task gone on every system.
  EXPECT_EQ("", storedTask(name));
  RunResult gone = twinwatch({"--remove-task", "VB BS"});
  EXPECT_EQ(1, gone.exitCode);
  EXPECT_EQ(0u, gone.errors.find("twinwatch: the task " + name + " was not removed: ")) << gone.errors;
}

TEST_F(TaskCommand, BoardFolderThatIsNotThereGetsNoTask) {
  RunResult r = twinwatch({"--install-task", "no-such-folder"});
  EXPECT_EQ(2, r.exitCode);
  // Just the start is compared, because the system's own reason follows the colon.
  EXPECT_EQ(0u, r.errors.find("twinwatch: cannot enter no-such-folder: ")) << r.errors;
}

#else

TEST_F(TaskCommand, RefusedWithoutATaskScheduler) {
  for (const char* option : {"--install-task", "--remove-task"}) {
    // The folder given exists, so the refusal comes from the platform and not from the board.
    RunResult r = twinwatch({option, work});
    EXPECT_EQ(2, r.exitCode) << option;
    EXPECT_EQ("twinwatch: " + std::string(option) +
                  " is for Windows (its Task Scheduler); here run twinwatch as the systemd unit "
                  "twinwatch@.service instead\n",
              r.errors);
    EXPECT_EQ("", r.screen);
  }
}

#endif

}  // namespace twin::test
