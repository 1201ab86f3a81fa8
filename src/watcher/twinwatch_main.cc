// twinwatch: checks each new account of a board as soon as it is written.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "kit/version.h"
#include "host/user_file.h"
#include "platform/directories.h"
#include "platform/scheduled_task.h"
#include "platform/sys.h"
#include "watcher/board_files.h"
#include "watcher/watch_options.h"
#include "watcher/watch_run.h"
#include "watcher/watch_state.h"
#include "watcher/watch_task.h"

namespace twin {
namespace {

// Creates the shared files that a check would create, so that a DOS
// emulator started afterwards sees them.
int prepareBoard(const WatchOptions& o) {
  FileSystem fs;
  // The refusal comes before anything is entered or created in the folder.
  refuseRootOnOthersBoard(o, resolvedFolder(o.boardDir));
  // The calls below are given no folder, so the process has to be in the board's folder first.
  if (!enterFolder(o.boardDir)) throw IoError{"entering", o.boardDir, errno};
  HostPaths paths = readBoardPathRecord(fs);
  // The policy travels inside fs, so it must be set before createMissingSharedFiles makes the
  // files.
  fs.creation = boardCreationPolicy(fs, paths);
  std::vector<SharedFile> made = createMissingSharedFiles(fs, paths);
  for (const SharedFile& f : made) std::printf("created %s\n", f.path.c_str());
  if (made.empty()) std::printf("nothing to create: RESTRICT.CBV, EMAIL.DAT, EMAIL.BIN and SPOOL.NET exist\n");
  // The lines above may still sit in the buffer; the flush shows whether they could be written,
  // and a failure such as a full disk gives exit 1.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// Registers or removes the logon task of the board; refused where there
// is no task scheduler.
int taskCommand(const WatchOptions& o) {
  // runProgram comes here only with one of the two options set, and parseWatchOptions refuses both
  // together, so the other case is the removal.
  const char* option = o.installTask ? "--install-task" : "--remove-task";
  if (!haveTaskScheduler()) {
    std::fprintf(stderr,
                 "twinwatch: %s is for Windows (its Task Scheduler); here run twinwatch as the systemd unit "
                 "twinwatch@.service instead\n",
                 option);
    return 2;
  }
  // Installing and removing derive the task's name from the same resolved path, so both must keep
  // using this form to find the same task. It is resolved before enterFolder, while a relative
  // folder still refers to where the program was started.
  std::string board = nativePath(resolvedFolder(o.boardDir));
  std::string name = taskName(board);
  // Removal returns before enterFolder, so a task can be removed without entering its board
  // folder.
  if (o.removeTask) {
    TaskOutcome done = deleteTask(name);
    if (!done.done) {
      std::fprintf(stderr, "twinwatch: the task %s was not removed: %s\n", name.c_str(), done.message.c_str());
      return 1;
    }
    std::printf("removed the task %s\n", name.c_str());
    return 0;
  }
  // A folder that cannot be entered is refused here, before a task is registered that would fail
  // at each logon.
  if (!enterFolder(o.boardDir)) {
    std::fprintf(stderr, "twinwatch: cannot enter %s: %s\n", o.boardDir.c_str(), std::strerror(errno));
    return 2;
  }
  TaskSpec t;
  t.program = ownExecutablePath();
  t.folder = board;
  t.user = currentUserAccount();
  // An empty state path is passed on as empty, not resolved to a folder, because empty stands for
  // the default place.
  t.args = taskArguments(o, board, o.statePath.empty() ? "" : nativePath(resolvedFolder(o.statePath)));
  TaskOutcome done = registerTask(name, taskXml(t, "UTF-16"));
  if (!done.done) {
    std::fprintf(stderr, "twinwatch: the task %s was not registered: %s\n", name.c_str(), done.message.c_str());
    return 1;
  }
  std::printf("registered the task %s: twinwatch follows %s from each logon of %s\n", name.c_str(), board.c_str(),
              t.user.empty() ? "any user" : t.user.c_str());
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// Exit codes: 0 for success, 1 for I/O failures and lack of memory, 2 for a wrong command line,
// state or board; the handlers without a return fall through to the 2 at the end. Problems of
// these last kinds met during a pass of the running watch do not all arrive here: runWatch catches
// BoardProblem, IoError and bad_alloc itself and tries again.
int runProgram(const std::vector<std::string>& args) {
  // Log lines go out as written, as on Linux, and a console shows them.
  binaryStandardStreams();
  try {
    WatchOptions o = parseWatchOptions(args);
    // Help and version come first, so adding either to --prepare or a task option changes nothing
    // on the board.
    if (o.help) {
      std::fputs(kWatchUsage, stdout);
      return 0;
    }
    if (o.version) {
      std::printf("twinwatch %s\n", kVersion);
      return 0;
    }
    if (o.prepare) return prepareBoard(o);
    if (o.installTask || o.removeTask) return taskCommand(o);
    // startWatch takes the locks and loads the state into run, so it must come first and runWatch
    // must get that same object.
    WatchRun run = startWatch(o);
    return runWatch(run);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "twinwatch: %s\n%s", e.message.c_str(), kWatchUsage);
  } catch (const StateError& e) {
    std::fprintf(stderr, "twinwatch: %s\n", e.message.c_str());
  } catch (const BoardProblem& e) {
    std::fprintf(stderr, "twinwatch: %s\n", e.message.c_str());
  } catch (const IoError& e) {
    std::fprintf(stderr, "twinwatch: %s\n", ioErrorText(e).c_str());
    return 1;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "twinwatch: out of memory while starting\n");
    return 1;
  }
  return 2;
}

}  // namespace
}  // namespace twin

int main(int argc, char** argv) {
  std::vector<std::string> args = twin::programArguments(argc, argv);
  return twin::runProgram(args);
}
