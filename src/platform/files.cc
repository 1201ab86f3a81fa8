// The checked file layer over POSIX descriptors.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

namespace twin {

namespace {

// What the fault seam decided for one counted operation.
enum class Fault { None, Fail, Short };

#ifdef TWIN_FAULTS
// Counts one operation and says whether the plan makes it fail or come up
// short.  A short plan only changes reads and writes; other operations
// pass through, as a partial transfer means nothing for them.
Fault countOp(FileSystem& fs, FileOp op) {
  FaultPlan& p = fs.faults;
  ++p.count;
  if (p.failAt <= 0) return Fault::None;
  bool hit = p.persistent ? p.count >= p.failAt : p.count == p.failAt;
  if (!hit) return Fault::None;
  if (!p.shortIo) return Fault::Fail;
  return (op == FileOp::Read || op == FileOp::Write) ? Fault::Short : Fault::None;
}
#else
// Without the seam no operation is ever made to fail.
inline Fault countOp(FileSystem&, FileOp) { return Fault::None; }
#endif

// Throws the failure of one operation on a file.
// A relative path is reported with the current directory in front, so that
// the report says which file it was.
[[noreturn]] void fail(const char* op, const std::string& path, int err) {
  if (!path.empty() && path[0] != '/') {
    char buf[4096];
    if (getcwd(buf, sizeof buf)) throw IoError{op, std::string(buf) + "/" + path, err};
  }
  throw IoError{op, path, err};
}

// Counts an operation and throws when the plan fails it; returns whether
// a read or write should come up short.
bool checkFault(FileSystem& fs, FileOp op, const char* what, const std::string& path) {
  Fault f = countOp(fs, op);
  if (f == Fault::Fail) fail(what, path, fs.faults.err);
  return f == Fault::Short;
}

// One read(2), retried when a signal interrupts it; -1 with errno on failure.
ssize_t readRetry(int fd, void* buf, size_t n) {
  for (;;) {
    ssize_t got = ::read(fd, buf, n);
    if (got >= 0 || errno != EINTR) return got;
  }
}

// Half of a request, so a short transfer is always at least one byte less
// when the request allows it.
size_t shortened(size_t n) { return n > 1 ? n / 2 : n; }

}  // namespace

void countOperation(FileSystem& fs, FileOp op, const char* what, const std::string& path) {
  checkFault(fs, op, what, path);
}

void failOperation(const char* what, const std::string& path, int err) { fail(what, path, err); }

// Formats the report line of a failed operation.
std::string ioErrorText(const IoError& e) {
  std::string text = "I/O error ";
  if (e.err != 0) text += std::to_string(e.err) + " (" + std::strerror(e.err) + ") ";
  text += e.op + " " + e.path;
  if (!e.detail.empty()) text += ": " + e.detail;
  return text;
}

// Reads the fault plan from TWINWARD_FAULT; a malformed value sets none.
void loadFaultPlanFromEnv(FileSystem& fs) {
#ifdef TWIN_FAULTS
  const char* v = std::getenv("TWINWARD_FAULT");
  if (!v) return;
  std::string_view rest(v);
  // Takes a positive decimal number off the front of rest.
  auto number = [&rest](long& out) {
    auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), out);
    if (ec != std::errc{} || out <= 0) return false;
    rest.remove_prefix(static_cast<size_t>(ptr - rest.data()));
    return true;
  };
  FaultPlan plan;
  if (!number(plan.failAt)) return;
  if (!rest.empty()) {
    if (rest == ":short") {
      plan.shortIo = true;
    } else {
      long err = 0;
      if (rest[0] != ':') return;
      rest.remove_prefix(1);
      if (!number(err) || err > 4095) return;
      plan.err = static_cast<int>(err);
      if (rest == ":p" || rest == ":persistent")
        plan.persistent = true;
      else if (!rest.empty())
        return;
    }
  }
  fs.faults = plan;
#else
  (void)fs;
#endif
}

// Keeps fd only when it is a regular file: a FIFO, a device or a directory
// under a host file's name would hang the run, never end, or swallow what
// is written.  A refused file is closed and reported as a failure of op.
static File regularFile(int fd, const char* op, const std::string& path) {
  struct stat st{};
  int err = 0;
  if (::fstat(fd, &st) != 0) err = errno;
  else if (S_ISDIR(st.st_mode)) err = EISDIR;
  else if (!S_ISREG(st.st_mode)) err = EINVAL;
  if (err != 0) {
    ::close(fd);
    fail(op, path, err);
  }
  return File{fd, path};
}

// Opens an existing regular file.  O_NONBLOCK keeps the open of a FIFO from
// waiting for a writer; it means nothing for the regular files kept.
File openFile(FileSystem& fs, const std::string& path, OpenMode mode) {
  checkFault(fs, FileOp::Open, "opening", path);
  int flags = (mode == OpenMode::Read ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd = ::open(path.c_str(), flags);
  if (fd < 0) fail("opening", path, errno);
  return regularFile(fd, "opening", path);
}

// Creates or empties a regular file, open for reading and writing.
File createFile(FileSystem& fs, const std::string& path) {
  checkFault(fs, FileOp::Create, "creating", path);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) fail("creating", path, errno);
  return regularFile(fd, "creating", path);
}

// Opens a file for reading and writing, creating it empty when absent; an
// existing file is never emptied (another run may just have created it).
File openOrCreateFile(FileSystem& fs, const std::string& path) {
  checkFault(fs, FileOp::Create, "creating", path);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) fail("creating", path, errno);
  return regularFile(fd, "creating", path);
}

// Creates the file only when nothing of that name exists (not even a
// dangling link), so that nothing is ever written over.
File createExclusive(FileSystem& fs, const std::string& path) {
  checkFault(fs, FileOp::Create, "creating", path);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) fail("creating", path, errno);
  return File{fd, path};
}

// Creates the file exclusively and gives it the original's mode and owner,
// so that the host's programs may use the replacement as they used the
// original (a run as root would otherwise leave a file only root may write).
File createReplacement(FileSystem& fs, File& original, const std::string& path) {
  checkFault(fs, FileOp::Create, "creating", path);
  struct stat st{};
  if (::fstat(original.fd, &st) != 0) fail("sizing", original.path, errno);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) fail("creating", path, errno);
  if ((::geteuid() == 0 && ::fchown(fd, st.st_uid, st.st_gid) != 0) ||
      ::fchmod(fd, st.st_mode & 07777) != 0) {
    int err = errno;
    ::close(fd);
    ::unlink(path.c_str());
    fail("creating", path, err);
  }
  return File{fd, path};
}

// Reads what is available up to n bytes; 0 means the end of the file.
size_t readSome(FileSystem& fs, File& f, void* buf, size_t n) {
  if (checkFault(fs, FileOp::Read, "reading", f.path)) n = shortened(n);
  ssize_t got = readRetry(f.fd, buf, n);
  if (got < 0) fail("reading", f.path, errno);
  return static_cast<size_t>(got);
}

// Reads exactly n bytes, continuing partial reads; an early end is an error.
void readExact(FileSystem& fs, File& f, void* buf, size_t n) {
  // A short fault stands for a file that ends halfway through the record.
  size_t limit = checkFault(fs, FileOp::Read, "reading", f.path) ? n / 2 : n;
  auto* p = static_cast<char*>(buf);
  size_t done = 0;
  while (done < limit) {
    ssize_t got = readRetry(f.fd, p + done, limit - done);
    if (got < 0) fail("reading", f.path, errno);
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  if (done < n) fail("reading", f.path, EIO);
}

// Reads at an offset, continuing partial reads until n bytes or the end.
size_t readAt(FileSystem& fs, File& f, uint64_t offset, void* buf, size_t n) {
  if (checkFault(fs, FileOp::Read, "reading", f.path)) n = shortened(n);
  if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
    fail("reading", f.path, EOVERFLOW);
  auto* p = static_cast<char*>(buf);
  size_t done = 0;
  while (done < n) {
    ssize_t got = ::pread(f.fd, p + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      fail("reading", f.path, errno);
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

// Writes all n bytes, continuing partial writes; no progress is a full disk.
void writeAll(FileSystem& fs, File& f, const void* buf, size_t n) {
  // A short fault lasts for the whole call: every write moves about half of
  // what is left, and the loop still has to deliver every byte.
  bool shortWrites = checkFault(fs, FileOp::Write, "writing", f.path);
  auto* p = static_cast<const char*>(buf);
  size_t done = 0;
  while (done < n) {
    size_t ask = n - done;
    if (shortWrites) ask = shortened(ask);
    ssize_t put = ::write(f.fd, p + done, ask);
    if (put < 0) {
      if (errno == EINTR) continue;
      fail("writing", f.path, errno);
    }
    if (put == 0) fail("writing", f.path, ENOSPC);
    done += static_cast<size_t>(put);
  }
}

// Positions at a byte offset from the start.
void seekTo(FileSystem& fs, File& f, uint64_t offset) {
  checkFault(fs, FileOp::Seek, "seeking", f.path);
  if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
    fail("seeking", f.path, EOVERFLOW);
  if (::lseek(f.fd, static_cast<off_t>(offset), SEEK_SET) < 0) fail("seeking", f.path, errno);
}

// Positions at the end of the file, for appending.
void seekToEnd(FileSystem& fs, File& f) {
  checkFault(fs, FileOp::Seek, "seeking", f.path);
  if (::lseek(f.fd, 0, SEEK_END) < 0) fail("seeking", f.path, errno);
}

// The size of the open file in bytes.
uint64_t fileSize(FileSystem& fs, File& f) {
  checkFault(fs, FileOp::Size, "sizing", f.path);
  struct stat st{};
  if (::fstat(f.fd, &st) != 0) fail("sizing", f.path, errno);
  return static_cast<uint64_t>(st.st_size);
}

// The identity, size and modification time of the open file.
FileStamp fileStamp(FileSystem& fs, File& f) {
  checkFault(fs, FileOp::Size, "sizing", f.path);
  struct stat st{};
  if (::fstat(f.fd, &st) != 0) fail("sizing", f.path, errno);
  FileStamp s;
  s.device = static_cast<uint64_t>(st.st_dev);
  s.inode = static_cast<uint64_t>(st.st_ino);
  s.size = static_cast<uint64_t>(st.st_size);
  s.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return s;
}

// Compares device and inode of the path with those of the descriptor.
bool pathNamesFile(FileSystem& fs, File& f, const std::string& path) {
  checkFault(fs, FileOp::Size, "sizing", f.path);
  struct stat open{}, named{};
  if (::fstat(f.fd, &open) != 0) fail("sizing", f.path, errno);
  if (::stat(path.c_str(), &named) != 0) {
    if (errno == ENOENT) return false;
    fail("sizing", path, errno);
  }
  return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// Cuts (or extends) the file to the given size.
void truncateAt(FileSystem& fs, File& f, uint64_t size) {
  checkFault(fs, FileOp::Truncate, "truncating", f.path);
  if (size > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
    fail("truncating", f.path, EFBIG);
  if (::ftruncate(f.fd, static_cast<off_t>(size)) != 0) fail("truncating", f.path, errno);
}

void syncDirectory(FileSystem& fs, const std::string& dir) {
  checkFault(fs, FileOp::Sync, "syncing", dir);
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fail("syncing", dir, errno);
  int rc = ::fsync(fd);
  int err = errno;
  ::close(fd);
  if (rc != 0) fail("syncing", dir, err);
}

// Walks the path from its start, making each missing directory.
void makeDirectories(FileSystem& fs, const std::string& dir) {
  checkFault(fs, FileOp::Create, "creating directory", dir);
  for (size_t at = 1; at <= dir.size(); ++at) {
    if (at < dir.size() && dir[at] != '/') continue;
    std::string part = dir.substr(0, at);
    if (::mkdir(part.c_str(), 0777) == 0) continue;
    int err = errno;
    struct stat st{};
    if (err == EEXIST && ::stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    fail("creating directory", part, err == EEXIST ? ENOTDIR : err);
  }
}

// Closes the file; the descriptor is released even when the close fails.
void closeFile(FileSystem& fs, File& f) {
  if (f.fd < 0) return;
  int fd = f.fd;
  f.fd = -1;
  Fault fault = countOp(fs, FileOp::Close);
  int rc = ::close(fd);
  if (fault == Fault::Fail) fail("closing", f.path, fs.faults.err);
  if (rc != 0) fail("closing", f.path, errno);
}

// Flushes the file's data to the disk before it replaces another.
void syncFile(FileSystem& fs, File& f) {
  checkFault(fs, FileOp::Sync, "syncing", f.path);
  if (::fsync(f.fd) != 0) fail("syncing", f.path, errno);
}

// Renames within one folder; rename(2) replaces the target atomically.
void renameFile(FileSystem& fs, const std::string& from, const std::string& to) {
  checkFault(fs, FileOp::Rename, "renaming", from);
  if (::rename(from.c_str(), to.c_str()) != 0) fail("renaming", from, errno);
}

// Unlinks a file name.
void removeFile(FileSystem& fs, const std::string& path) {
  checkFault(fs, FileOp::Remove, "removing", path);
  if (::unlink(path.c_str()) != 0) fail("removing", path, errno);
}

// Takes an exclusive advisory lock on the whole file, waiting for it.
void lockFile(FileSystem& fs, File& f) {
  checkFault(fs, FileOp::Lock, "locking", f.path);
  while (::flock(f.fd, LOCK_EX) != 0) {
    if (errno != EINTR) fail("locking", f.path, errno);
  }
}

// Releases the advisory lock.
void unlockFile(FileSystem& fs, File& f) {
  checkFault(fs, FileOp::Lock, "unlocking", f.path);
  while (::flock(f.fd, LOCK_UN) != 0) {
    if (errno != EINTR) fail("unlocking", f.path, errno);
  }
}

// Reads a whole file into memory and closes it.
std::string readWholeFile(FileSystem& fs, const std::string& path, OpenMode mode) {
  File f = openFile(fs, path, mode);
  FileGuard guard{f};
  std::string data;
  char buf[65536];
  for (;;) {
    size_t got = readSome(fs, f, buf, sizeof buf);
    if (got == 0) break;
    data.append(buf, got);
  }
  closeFile(fs, f);
  return data;
}

// Closes quietly what an exception left open.
FileGuard::~FileGuard() {
  if (f.fd >= 0) {
    ::close(f.fd);
    f.fd = -1;
  }
}

}  // namespace twin
