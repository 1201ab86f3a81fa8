// Waiting for something to happen: a change in a watched directory
// (inotify), a stop signal (SIGTERM, SIGINT) or the end of a timeout.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/signals.h"

namespace twin {

// An inotify watch on one directory; fd -1 where inotify is not available,
// wd -1 while the directory is not watched.
struct DirWatch {
  int fd = -1;
  int wd = -1;
  std::string dir;
  std::string name;  // the one entry whose events count (any case)
#ifdef _WIN32
  std::shared_ptr<struct DirChanges> changes;  // the folder's pending ReadDirectoryChangesW
#endif
};

// Opens the inotify descriptor; without inotify the watch stays unusable
// and the waits are plain timeouts.
DirWatch openDirWatch();

// Watches the entry name of dir (in place of any earlier one): events on
// other entries are read and passed over.  False when dir cannot be
// watched, which leaves only the timeouts.
bool watchDirectory(DirWatch& w, const std::string& dir, const std::string& name);

enum class Wake { Timeout, Change, Stop };

// Sleeps until the watched directory changes, a stop signal comes or
// timeoutMs pass.  A watched directory that goes away ends its watch (the
// caller watches it again once it is back) and counts as a change.
Wake waitForChange(DirWatch& w, StopSignalQueue& s, int64_t timeoutMs);

}  // namespace twin
