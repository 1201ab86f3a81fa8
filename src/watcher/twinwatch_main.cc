// twinwatch: checks each new account of a board as soon as it is written.
#include <cerrno>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "kit/version.h"
#include "host/user_file.h"
#include "platform/directories.h"
#include "watcher/board_files.h"
#include "watcher/watch_options.h"
#include "watcher/watch_run.h"
#include "watcher/watch_state.h"

namespace twin {
namespace {

// Creates the shared files that a check would create, so that a DOS
// emulator started afterwards sees them.
int prepareBoard(const WatchOptions& o) {
  FileSystem fs;
  refuseRootOnOthersBoard(o, resolvedFolder(o.boardDir));
  if (!enterFolder(o.boardDir)) throw IoError{"entering", o.boardDir, errno};
  HostPaths paths = readBoardPathRecord(fs);
  fs.creation = boardCreationPolicy(fs, paths);
  std::vector<SharedFile> made = createMissingSharedFiles(fs, paths);
  for (const SharedFile& f : made) std::printf("created %s\n", f.path.c_str());
  if (made.empty()) std::printf("nothing to create: RESTRICT.CBV, EMAIL.DAT, EMAIL.BIN and SPOOL.NET exist\n");
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int runProgram(const std::vector<std::string>& args) {
  try {
    WatchOptions o = parseWatchOptions(args);
    if (o.help) {
      std::fputs(kWatchUsage, stdout);
      return 0;
    }
    if (o.version) {
      std::printf("twinwatch %s\n", kVersion);
      return 0;
    }
    if (o.prepare) return prepareBoard(o);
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
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return twin::runProgram(args);
}
