// Directories: the current one, making one, reading one.  Each call is an
// operation of the file layer, checked and counted by its fault seam.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

namespace twin {

// Makes dir the current directory; a failure is an input/output error
// ("entering", naming dir as given).
void enterDirectory(FileSystem& fs, const std::string& dir);

// Makes one directory; an existing directory is accepted, an existing file
// of that name is not (ENOTDIR).
void makeDirectory(FileSystem& fs, const std::string& path);

// True when path ("" is the current directory) names a directory (links
// followed).  The look is counted by the fault seam.
bool isDirectory(FileSystem& fs, const std::string& path);

// The names in dir ("" is the current directory), without "." and "..", in
// the order the file system gives them.  A dir that does not exist, is no
// directory or may not be read has none; any other failure (a failing disk)
// is an input/output error.
std::vector<std::string> directoryNames(FileSystem& fs, const std::string& dir);

// The absolute path of the file the path names, every symbolic link on
// the way followed, so that a file behind a link can be replaced where it
// lies; a path that names nothing is an input/output error.
std::string resolvedPath(FileSystem& fs, const std::string& path);

// The watcher's own folder calls, outside the file layer's fault seam: it
// runs no fault plan, and its failures are its log lines.

// Makes dir the current directory; false with errno set when it cannot.
bool enterFolder(const std::string& dir);

// The absolute path of dir with links resolved; when it does not exist,
// the current directory put in front of a relative one.
std::string resolvedFolder(const std::string& dir);

enum class FolderLock { Taken, Busy, Unsupported };

// Takes an exclusive lock on the folder itself (held by fd until it is
// closed, never inherited by children): every path to the folder meets the
// same lock, and no file is added to it.  Unsupported, with errno set, when
// the folder cannot be opened or its file system takes no such lock.
FolderLock tryLockFolder(const std::string& dir, int& fd);

// The owner of a folder, -1 when it cannot be told.
int64_t folderOwner(const std::string& dir);

}  // namespace twin
