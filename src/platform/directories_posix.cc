// Directory calls of the file layer.
#include "platform/directories.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace twin {

// Changes the current directory.  The report names dir as the sysop gave it.
void enterDirectory(FileSystem& fs, const std::string& dir) {
  countOperation(fs, FileOp::Open, "entering", dir);
  if (::chdir(dir.c_str()) != 0) throw IoError{"entering", dir, errno};
}

// Makes one directory, accepting one that is there already.
void makeDirectory(FileSystem& fs, const std::string& path) {
  countOperation(fs, FileOp::Create, "creating directory", path);
  if (fs.overlay.active) return makeDryDirectory(fs, path);
  if (::mkdir(path.c_str(), 0777) == 0) return settleNewFolder(fs, path);
  int err = errno;
  if (err == EEXIST && isDirectory(fs, path)) return;
  throw IoError{"creating directory", path, err == EEXIST ? ENOTDIR : err};
}

// A look that fails, as a real one or made to by the seam, names no directory.
bool isDirectory(FileSystem& fs, const std::string& path) {
  const std::string shown = path.empty() ? "." : path;
  countOperation(fs, FileOp::Probe, "looking up", shown);
  struct stat st{};
  return ::stat(shown.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Reads every entry of the directory, closing it also on a failure.
std::vector<std::string> directoryNames(FileSystem& fs, const std::string& dir) {
  const std::string shown = dir.empty() ? "." : dir;
  countOperation(fs, FileOp::Open, "reading directory", shown);
  DIR* d = ::opendir(shown.c_str());
  if (!d) {
    // No directory there that we may read: no name to match in it.
    if (errno == ENOENT || errno == ENOTDIR || errno == EACCES || errno == ELOOP ||
        errno == ENAMETOOLONG)
      return {};
    failOperation("reading directory", shown, errno);
  }
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(d);
    if (!e) break;
    std::string_view n(e->d_name);
    if (n != "." && n != "..") names.emplace_back(n);
  }
  int err = errno;
  ::closedir(d);
  if (err != 0) failOperation("reading directory", shown, err);
  return names;
}

// Follows every link of the path with realpath(3).
std::string resolvedPath(FileSystem& fs, const std::string& path) {
  countOperation(fs, FileOp::Open, "resolving", path);
  char buf[PATH_MAX];
  if (!::realpath(path.c_str(), buf)) failOperation("resolving", path, errno);
  return buf;
}

// Changes the current directory with chdir(2), outside the fault seam.
bool enterFolder(const std::string& dir) { return ::chdir(dir.c_str()) == 0; }

// Resolves with realpath(3); a path that names nothing is made absolute.
std::string resolvedFolder(const std::string& dir) {
  if (char* real = ::realpath(dir.c_str(), nullptr)) {
    std::string out(real);
    std::free(real);
    return out;
  }
  std::string out = dir;
  if (out.empty() || out[0] != '/') {
    char buf[4096];
    if (::getcwd(buf, sizeof buf)) out = std::string(buf) + "/" + out;
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// An flock(2) on the folder's own descriptor.
FolderLock tryLockFolder(const std::string& dir, int& fd) {
  fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return FolderLock::Unsupported;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return FolderLock::Taken;
    if (errno == EINTR) continue;
    int err = errno;
    ::close(fd);
    fd = -1;
    errno = err;
    return err == EWOULDBLOCK ? FolderLock::Busy : FolderLock::Unsupported;
  }
}

// The folder's owner by stat(2).
int64_t folderOwner(const std::string& dir) {
  struct stat st{};
  return ::stat(dir.c_str(), &st) == 0 ? int64_t(st.st_uid) : -1;
}

}  // namespace twin
