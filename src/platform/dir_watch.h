// Waiting for something to happen: a change in a watched directory
// (inotify), a stop signal (SIGTERM, SIGINT) or the end of a timeout.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/signals.h"

namespace twin {

// SIGTERM, SIGINT and SIGHUP held back and read from a descriptor, so that a stop
// is noticed between steps and never cuts one short.
struct StopSignals {
  int fd = -1;
  SignalMask previousMask{};  // the mask before blocking, restored in children
  int received = 0;         // the first stop signal read, 0 while none came
};

// Blocks the stop signals and opens their descriptor; also ignores SIGPIPE,
// so a closed log pipe is a failed write, not a death.
StopSignals holdStopSignals();

// Reads a pending stop signal without waiting; true once one has come.
bool stopRequested(StopSignals& s);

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
Wake waitForChange(DirWatch& w, StopSignals& s, int64_t timeoutMs);

// Makes dir the current directory; false with errno set when it cannot.
bool enterFolder(const std::string& dir);

// The absolute path of dir with links resolved; when it does not exist,
// the current directory put in front of a relative one.
std::string resolvedFolder(const std::string& dir);

// Milliseconds of the monotonic clock.
int64_t monotonicMs();

enum class FolderLock { Taken, Busy, Unsupported };

// Takes an exclusive lock on the folder itself (held by fd until it is
// closed, never inherited by children): every path to the folder meets the
// same lock, and no file is added to it.  Unsupported, with errno set, when
// the folder cannot be opened or its file system takes no such lock.
FolderLock tryLockFolder(const std::string& dir, int& fd);

// The owner of a folder, -1 when it cannot be told.
int64_t folderOwner(const std::string& dir);

// True when the program runs with the effective user id 0.
bool runningAsRoot();

}  // namespace twin
