// The checked file layer over POSIX descriptors.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>
#include <string_view>

#include "platform/dos_path.h"
#include "platform/file_faults.h"
#include "platform/files_dry_run.h"
#include "platform/parts.h"

namespace twin {

using namespace file_seam;

namespace {

// One read(2), retried when a signal interrupts it; -1 with errno on failure.
ssize_t readRetry(int fd, void* buf, size_t n) {
  for (;;) {
    ssize_t got = ::read(fd, buf, n);
    if (got >= 0 || errno != EINTR) return got;
  }
}

// Keeps fd only when it is a regular file: a FIFO, a device or a directory
// under a host file's name would hang the run, never end, or swallow what
// is written.  A refused file is closed and reported as a failure of op.
File regularFile(int fd, const char* op, const std::string& path) {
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

// Reads at an offset, continuing partial reads until n bytes or the end.
size_t preadAll(const File& f, uint64_t offset, void* buf, size_t n) {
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

// The identity, size and modification time of what a stat call found.
FileStamp stampOf(const struct stat& st) {
  FileStamp s;
  s.device = static_cast<uint64_t>(st.st_dev);
  s.inode = static_cast<uint64_t>(st.st_ino);
  s.size = static_cast<uint64_t>(st.st_size);
  s.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return s;
}

// What a stat call found, or its errno.
FoundFile foundOf(int rc, const struct stat& st) {
  FoundFile found;
  if (rc != 0) {
    found.err = errno;
    return found;
  }
  found.directory = S_ISDIR(st.st_mode);
  found.link = S_ISLNK(st.st_mode);
  found.stamp = stampOf(st);
  return found;
}

}  // namespace

// --- The probes the dry run's overlay looks at the disk with ----------

namespace file_seam {

FoundFile probePath(const std::string& path, bool followLinks) {
  struct stat st{};
  const int rc = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  return foundOf(rc, st);
}

FoundFile probeOpenFile(const File& f) {
  struct stat st{};
  const int rc = ::fstat(f.fd, &st);
  return foundOf(rc, st);
}

// Asks with the effective ids, as open(2) would decide.
int writeRefusal(const std::string& path) {
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 ? errno : 0;
}

// O_NONBLOCK keeps the open of a FIFO from waiting; it is refused after.
File openToLook(const std::string& path, const char* op) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) fail(op, path, errno);
  return regularFile(fd, op, path);
}

// /dev/null, read-only.
File openPlaceholder(const std::string& path, const char* op) {
  int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) fail(op, path, errno);
  return File{fd, path};
}

size_t readDiskAt(const File& f, uint64_t offset, void* buf, size_t n) { return preadAll(f, offset, buf, n); }

void closeQuietly(File& f) {
  if (f.fd >= 0) ::close(f.fd);
  f.fd = -1;
}

std::string parentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace file_seam

namespace {

// --- What a new file or folder is given -------------------------------

// A folder's bits: a file's, with execute where read is.
mode_t folderBits(uint32_t bits) { return mode_t(bits | ((bits & 0444) >> 2)); }

// Gives a file or folder the run has just made the policy's owner and
// bits; returns 0, or the errno of the call that failed.  A folder keeps
// the set-group-ID bit its parent handed down.
int applyCreationPolicy(const CreationPolicy& p, int fd, const std::string& folder, bool isFolder) {
  if (!p.folderOwner && !p.boardBits) return 0;
  struct stat st{};
  if (::fstat(fd, &st) != 0) return errno;
  if (p.folderOwner) {
    struct stat dir{};
    if (::stat(folder.c_str(), &dir) != 0) return errno;
    if ((st.st_uid != dir.st_uid || st.st_gid != dir.st_gid) && ::fchown(fd, dir.st_uid, dir.st_gid) != 0)
      return errno;
  }
  if (p.boardBits) {
    mode_t want = isFolder ? folderBits(p.bits) | (st.st_mode & 07000) : mode_t(p.bits);
    if ((st.st_mode & 07777) != want && ::fchmod(fd, want) != 0) return errno;
  }
  return 0;
}

// The bits a new file is made with: those of the owner alone when the
// policy gives it the board's bits after, so that it is never wider open
// than the board's USERFILE.DAT, not even until then.
mode_t newFileBits(const CreationPolicy& p) { return p.boardBits ? 0600 : 0666; }

// Keeps a file the run has just made under name, given the creation
// policy; one that cannot be given it is removed again and its creation
// fails, reported under shown.
File createdFile(FileSystem& fs, int fd, const std::string& name, const std::string& shown) {
  if (int err = applyCreationPolicy(fs.creation, fd, parentOf(name), false)) {
    ::close(fd);
    ::unlink(name.c_str());
    fail("creating", shown, err);
  }
  return File{fd, shown};
}

// A name beside path that nothing is likely to hold: ".NAME." and random
// letters, which DOS programs do not list as one of theirs.
std::string tempNameBeside(const std::string& path) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  size_t slash = path.rfind('/');
  std::string name = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".";
  for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
  return name;
}

// Makes a new file beside path under a name of its own, given the creation
// policy; uncounted (the caller counts its operation).
FreshFile newFileBeside(FileSystem& fs, const std::string& path) {
  for (int tries = 0;; ++tries) {
    std::string temp = tempNameBeside(path);
    int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, newFileBits(fs.creation));
    if (fd >= 0) return FreshFile{createdFile(fs, fd, temp, path), temp};
    if (errno != EEXIST || tries == 9) fail("creating", path, errno);
  }
}

// Whether the path names a symbolic link (not followed).
bool isLink(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

// Reads the user file's bits; the owner is given only by a run that may.
CreationPolicy creationPolicyFor(const std::string& userFile) {
  CreationPolicy p;
  p.folderOwner = ::geteuid() == 0;
  struct stat st{};
  if (!userFile.empty() && ::stat(userFile.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    p.boardBits = true;
    p.bits = st.st_mode & 0666;
  }
  return p;
}

// Opens an existing regular file.  O_NONBLOCK keeps the open of a FIFO from
// waiting for a writer; it means nothing for the regular files kept.
File openFile(FileSystem& fs, const std::string& path, OpenMode mode) {
  checkFault(fs, FileOp::Open, "opening", path);
  if (fs.overlay.active) return dryOpen(fs, path, mode);
  int flags = (mode == OpenMode::Read ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd = ::open(path.c_str(), flags);
  if (fd < 0) fail("opening", path, errno);
  return regularFile(fd, "opening", path);
}

// Opens a regular file for reading and writing, creating it when absent,
// with the extra open flags (O_TRUNC, O_APPEND); empty says whether a dry
// run empties it.  A file it makes gets the creation policy; one made
// through a dangling link (in a folder the link chose) keeps what open(2)
// gave it.
static File openCreating(FileSystem& fs, const std::string& path, int extra, bool empty) {
  checkFault(fs, FileOp::Create, "creating", path);
  if (fs.overlay.active) return dryCreate(fs, path, empty);
  const int flags = O_RDWR | extra | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd = ::open(path.c_str(), flags);
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, newFileBits(fs.creation));
    if (fd >= 0) return createdFile(fs, fd, path, path);
    if (errno == EEXIST) fd = ::open(path.c_str(), flags | O_CREAT, 0666);
  }
  if (fd < 0) fail("creating", path, errno);
  return regularFile(fd, "creating", path);
}

// Creates or empties a regular file, open for reading and writing.
File createFile(FileSystem& fs, const std::string& path) { return openCreating(fs, path, O_TRUNC, true); }

// Opens a file for reading and writing, creating it empty when absent; an
// existing file is never emptied (another run may just have created it).
File openOrCreateFile(FileSystem& fs, const std::string& path) { return openCreating(fs, path, 0, false); }

File openForAppend(FileSystem& fs, const std::string& path) { return openCreating(fs, path, O_APPEND, false); }

// Creates the file only when nothing of that name exists (not even a
// dangling link), so that nothing is ever written over.
File createExclusive(FileSystem& fs, const std::string& path) {
  checkFault(fs, FileOp::Create, "creating", path);
  if (fs.overlay.active) return dryCreateExclusive(fs, path);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, newFileBits(fs.creation));
  if (fd < 0) fail("creating", path, errno);
  return createdFile(fs, fd, path, path);
}

// O_TMPFILE needs the file system's support; without it open fails with
// EOPNOTSUPP (or EISDIR on kernels that predate the flag).
File createPrivateFile(FileSystem& fs, const std::string& beside) {
  const std::string dir = parentOf(beside);
  checkFault(fs, FileOp::Create, "creating", dir);
  if (fs.overlay.active) return File{};
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) return File{};
  if (fd < 0) fail("creating", dir, errno);
  return File{fd, dir};
}

// Creates the file exclusively and gives it the original's mode and owner,
// so that the host's programs may use the replacement as they used the
// original (a run as root would otherwise leave a file only root may write).
File createReplacement(FileSystem& fs, File& original, const std::string& path) {
  checkFault(fs, FileOp::Create, "creating", path);
  if (fs.overlay.active) return dryCreateExclusive(fs, path);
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

// The new file takes its own name first, so that nothing the path names
// is touched before the rename.
FreshFile createFreshFile(FileSystem& fs, const std::string& path) {
  checkFault(fs, FileOp::Create, "creating", path);
  if (fs.overlay.active) return FreshFile{dryCreate(fs, path, true, false), {}};
  return newFileBeside(fs, path);
}

// rename(2) replaces the name itself: a link there is not followed.
void placeFreshFile(FileSystem& fs, FreshFile& f) {
  closeFile(fs, f.file);
  if (f.temp.empty()) return;  // a dry run's file is in its place already
  checkFault(fs, FileOp::Rename, "renaming", f.file.path);
  if (::rename(f.temp.c_str(), f.file.path.c_str()) != 0) fail("renaming", f.file.path, errno);
  f.temp.clear();
}

// Closes and removes a new file that was never placed.
FreshFileGuard::~FreshFileGuard() {
  if (f.file.fd >= 0) {
    ::close(f.file.fd);
    f.file.fd = -1;
  }
  if (!f.temp.empty()) ::unlink(f.temp.c_str());
}

namespace {

// Puts a new empty file, given the creation policy, in the place of what
// the path names; returns it open.
File replaceName(FileSystem& fs, const std::string& path) {
  FreshFile fresh = newFileBeside(fs, path);
  FreshFileGuard guard{fresh};
  if (::rename(fresh.temp.c_str(), path.c_str()) != 0) fail("creating", path, errno);
  fresh.temp.clear();
  File f = fresh.file;
  fresh.file.fd = -1;
  return f;
}

// Whether an open file has what the policy gives a new one: one name, the
// folder's owner and group, no bit the board's files lack.
bool asPolicyMakes(const CreationPolicy& p, int fd, const std::string& folder) {
  struct stat st{}, dir{};
  if (::fstat(fd, &st) != 0) return true;  // nothing known against it
  if (st.st_nlink > 1) return false;
  if (p.boardBits && (st.st_mode & 0666 & ~p.bits) != 0) return false;
  if (p.folderOwner && ::stat(folder.c_str(), &dir) == 0 && (st.st_uid != dir.st_uid || st.st_gid != dir.st_gid))
    return false;
  return true;
}

// Keeps an own file the policy would not have made only when the folder
// refuses a new one: the run then still does its job, as before.
File ownedAsPolicyMakes(FileSystem& fs, File f) {
  if (asPolicyMakes(fs.creation, f.fd, parentOf(f.path))) return f;
  try {
    File fresh = replaceName(fs, f.path);
    ::close(f.fd);
    return fresh;
  } catch (const IoError& e) {
    if (e.err != EACCES && e.err != EPERM && e.err != EROFS) {
      ::close(f.fd);
      throw;
    }
  }
  return f;
}

}  // namespace

// O_NOFOLLOW refuses a link at the name (ELOOP); a new file renamed over
// the link takes its place, and its descriptor is the one returned.  So
// does a file there that is wider open, or another account's, than the
// policy makes one (an older run's, or one planted), or a second name of
// another file.  A name that appears
// meanwhile is looked at again.
File openOwnFile(FileSystem& fs, const std::string& path) {
  checkFault(fs, FileOp::Create, "creating", path);
  if (fs.overlay.active) return dryCreate(fs, path, false, false);
  const int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  for (int tries = 0;; ++tries) {
    int fd = ::open(path.c_str(), flags);
    if (fd >= 0) return ownedAsPolicyMakes(fs, regularFile(fd, "creating", path));
    int err = errno;
    if (err == ENOENT) {
      fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, newFileBits(fs.creation));
      if (fd >= 0) return createdFile(fs, fd, path, path);
      err = errno;
    } else if (err == ELOOP && isLink(path)) {
      return replaceName(fs, path);
    }
    if (err != EEXIST || tries == 3) fail("creating", path, err);
  }
}

// Opens the folder itself (never a link put in its place) to give it the
// policy.
void settleNewFolder(FileSystem& fs, const std::string& path) {
  const CreationPolicy& p = fs.creation;
  if (fs.overlay.active || (!p.folderOwner && !p.boardBits)) return;
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  int fd = ::open(trimmed.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  int err = fd < 0 ? errno : applyCreationPolicy(p, fd, parentOf(trimmed), true);
  if (fd >= 0) ::close(fd);
  if (err != 0) fail("creating directory", path, err);
}

// Reads what is available up to n bytes; 0 means the end of the file.
size_t readSome(FileSystem& fs, File& f, void* buf, size_t n) {
  if (checkFault(fs, FileOp::Read, "reading", f.path)) n = shortened(n);
  if (f.dry) {
    size_t got = dryRead(fs, f, f.pos, buf, n);
    f.pos += got;
    return got;
  }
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
  if (f.dry) {
    done = dryRead(fs, f, f.pos, buf, limit);
    f.pos += done;
  }
  while (!f.dry && done < limit) {
    ssize_t got = readRetry(f.fd, p + done, limit - done);
    if (got < 0) fail("reading", f.path, errno);
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  if (done < n) fail("reading", f.path, EIO);
}

// Reads at an offset, continuing partial reads until n bytes or the end.
namespace {

// pread until n bytes or the end of the file; the fault seam is the caller's.
size_t preadFully(FileSystem& fs, File& f, uint64_t offset, void* buf, size_t n) {
  if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
    fail("reading", f.path, EOVERFLOW);
  if (f.dry) return dryRead(fs, f, offset, buf, n);
  return preadAll(f, offset, buf, n);
}

}  // namespace

size_t readAt(FileSystem& fs, File& f, uint64_t offset, void* buf, size_t n) {
  if (checkFault(fs, FileOp::Read, "reading", f.path)) n = shortened(n);
  return preadFully(fs, f, offset, buf, n);
}

// Each part reads its share in blocks on a thread of its own; the first
// failure by part order is the one reported, after every thread has ended.
void readInParts(FileSystem& fs, File& f, const std::vector<uint64_t>& starts, size_t blockBytes,
                 const std::function<void(size_t part, uint64_t offset, const char* data, size_t n)>& consume) {
  const bool shortReads = checkFault(fs, FileOp::Read, "reading", f.path);
  auto readPart = [&](size_t part) {
    std::vector<char> block(blockBytes);
    const bool last = part + 1 == starts.size();
    uint64_t at = starts[part];
    for (;;) {
      size_t want = blockBytes;
      if (!last) want = size_t(std::min<uint64_t>(want, starts[part + 1] - at));
      if (shortReads && part == 0 && at == starts[0]) want = shortened(want);
      const size_t got = want == 0 ? 0 : preadFully(fs, f, at, block.data(), want);
      if (got > 0) consume(part, at, block.data(), got);
      at += got;
      if (got < want || got == 0 || (!last && at == starts[part + 1])) return;
    }
  };
  // A file of the dry run's overlay is read on this thread alone.
  if (f.dry) {
    for (size_t part = 0; part < starts.size(); ++part) readPart(part);
    return;
  }
  runInParts(starts.size(), readPart);
}

// Each thread reads its run of pieces in order into a buffer of its own;
// the first failure by part order is the one reported, after every thread
// has ended.
void readPiecesInParts(FileSystem& fs, File& f, const std::vector<FilePiece>& pieces, size_t parts,
                       const std::function<void(size_t piece, const char* data, size_t n)>& consume) {
  const bool shortReads = checkFault(fs, FileOp::Read, "reading", f.path);
  const size_t n = pieces.size();
  parts = std::clamp<size_t>(parts, 1, std::max<size_t>(n, 1));
  auto readPart = [&](size_t part) {
    std::vector<char> block;
    for (size_t i = n * part / parts; i < n * (part + 1) / parts; ++i) {
      size_t want = pieces[i].size;
      if (shortReads && i == 0) want = shortened(want);
      if (block.size() < want) block.resize(want);
      const size_t got = want == 0 ? 0 : preadFully(fs, f, pieces[i].offset, block.data(), want);
      consume(i, block.data(), got);
    }
  };
  // A file of the dry run's overlay is read on this thread alone.
  if (f.dry) {
    for (size_t part = 0; part < parts; ++part) readPart(part);
    return;
  }
  runInParts(parts, readPart);
}

// One write of at most ask bytes (at offset, or at the file position when
// offset is negative), retried on EINTR; a failure or no progress (a full
// disk) ends the call.  Returns the bytes written, at least one.
static size_t writePart(File& f, const char* p, size_t ask, int64_t offset) {
  for (;;) {
    ssize_t put = offset < 0 ? ::write(f.fd, p, ask) : ::pwrite(f.fd, p, ask, static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) fail("writing", f.path, errno);
    if (put == 0) fail("writing", f.path, ENOSPC);
    return static_cast<size_t>(put);
  }
}

// Writes all n bytes, continuing partial writes; no progress is a full disk.
void writeAll(FileSystem& fs, File& f, const void* buf, size_t n) {
  bool shortWrites = checkFault(fs, FileOp::Write, "writing", f.path);
  if (f.dry) return dryWrite(fs, f, buf, n);
  writeEveryByte(buf, n, shortWrites, [&f](const char* p, size_t ask, size_t) { return writePart(f, p, ask, -1); });
}

// Writes at an offset, continuing partial writes; no progress is a full disk.
void writeAt(FileSystem& fs, File& f, uint64_t offset, const void* buf, size_t n) {
  bool shortWrites = checkFault(fs, FileOp::Write, "writing", f.path);
  if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max()) - n)
    fail("writing", f.path, EFBIG);
  if (f.dry) return dryWriteAt(fs, f, offset, buf, n);
  writeEveryByte(buf, n, shortWrites, [&f, offset](const char* p, size_t ask, size_t done) {
    return writePart(f, p, ask, static_cast<int64_t>(offset + done));
  });
}

// Writes with O_APPEND; a short write is continued, and the end the file
// has after each part tells where that part landed.
uint64_t appendBytes(FileSystem& fs, File& f, const void* buf, size_t n) {
  bool shortWrites = checkFault(fs, FileOp::Write, "writing", f.path);
  if (f.dry) return dryAppend(fs, f, buf, n);
  uint64_t start = 0;
  writeEveryByte(buf, n, shortWrites, [&f, &start](const char* p, size_t ask, size_t done) {
    size_t put = writePart(f, p, ask, -1);
    off_t end = ::lseek(f.fd, 0, SEEK_CUR);
    if (end < 0) fail("writing", f.path, errno);
    uint64_t at = uint64_t(end) - uint64_t(put);
    if (done == 0) start = at;
    else if (at != start + done) fail("writing", f.path, EIO);  // another append came between
    return put;
  });
  return start;
}

// Positions at a byte offset from the start.
void seekTo(FileSystem& fs, File& f, uint64_t offset) {
  checkFault(fs, FileOp::Seek, "seeking", f.path);
  if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
    fail("seeking", f.path, EOVERFLOW);
  if (f.dry) {
    f.pos = offset;
    return;
  }
  if (::lseek(f.fd, static_cast<off_t>(offset), SEEK_SET) < 0) fail("seeking", f.path, errno);
}

// Positions at the end of the file, for appending.
void seekToEnd(FileSystem& fs, File& f) {
  checkFault(fs, FileOp::Seek, "seeking", f.path);
  if (f.dry) {
    f.pos = drySize(fs, f);
    return;
  }
  if (::lseek(f.fd, 0, SEEK_END) < 0) fail("seeking", f.path, errno);
}

// The size of the open file in bytes.
uint64_t fileSize(FileSystem& fs, File& f) {
  checkFault(fs, FileOp::Size, "sizing", f.path);
  if (f.dry) return drySize(fs, f);
  struct stat st{};
  if (::fstat(f.fd, &st) != 0) fail("sizing", f.path, errno);
  return static_cast<uint64_t>(st.st_size);
}

// The identity, size and modification time of the open file.
FileStamp fileStamp(FileSystem& fs, File& f) {
  checkFault(fs, FileOp::Size, "sizing", f.path);
  if (f.dry) return dryStamp(fs, f);
  struct stat st{};
  if (::fstat(f.fd, &st) != 0) fail("sizing", f.path, errno);
  return stampOf(st);
}

// Compares device and inode of the path with those of the descriptor.
bool pathNamesFile(FileSystem& fs, File& f, const std::string& path) {
  checkFault(fs, FileOp::Size, "sizing", f.path);
  if (f.dry) return dryPathNamesFile(fs, f, path);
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
  if (f.dry) return dryTruncate(fs, f, size);
  if (::ftruncate(f.fd, static_cast<off_t>(size)) != 0) fail("truncating", f.path, errno);
}

// A dry run keeps of the file only what its report shows.
void emptyForShowing(FileSystem& fs, File& f) {
  if (!f.dry) return truncateAt(fs, f, 0);
  checkFault(fs, FileOp::Truncate, "truncating", f.path);
  dryEmptyForShowing(fs, f);
}

void syncDirectory(FileSystem& fs, const std::string& dir) {
  checkFault(fs, FileOp::Sync, "syncing", dir);
  if (fs.overlay.active) return;  // nothing of a dry run reaches the disk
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
    if (fs.overlay.active) {
      try {
        makeDryDirectory(fs, part);
      } catch (const IoError& e) {
        fail("creating directory", e.path, e.err);  // reported as the real failure is
      }
      continue;
    }
    if (::mkdir(part.c_str(), 0777) == 0) {
      settleNewFolder(fs, part);
      continue;
    }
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
  if (f.dry) return;  // nothing of a dry run reaches the disk
  if (::fsync(f.fd) != 0) fail("syncing", f.path, errno);
}

// Renames within one folder; rename(2) replaces the target atomically.
void renameFile(FileSystem& fs, const std::string& from, const std::string& to) {
  checkFault(fs, FileOp::Rename, "renaming", from);
  if (fs.overlay.active) return dryRename(fs, from, to);
  if (::rename(from.c_str(), to.c_str()) != 0) fail("renaming", from, errno);
}

// Unlinks a file name.
void removeFile(FileSystem& fs, const std::string& path) {
  checkFault(fs, FileOp::Remove, "removing", path);
  if (fs.overlay.active) return dryRemove(fs, path);
  if (::unlink(path.c_str()) != 0) fail("removing", path, errno);
}

// Takes an exclusive advisory lock on the whole file, waiting for it.
void lockFile(FileSystem& fs, File& f) {
  checkFault(fs, FileOp::Lock, "locking", f.path);
  if (f.dry) return;  // a dry run must never hold up a real one
  while (::flock(f.fd, LOCK_EX) != 0) {
    if (errno != EINTR) fail("locking", f.path, errno);
  }
}

bool tryLockFile(FileSystem& fs, File& f) {
  checkFault(fs, FileOp::Lock, "locking", f.path);
  if (f.dry) return true;
  while (::flock(f.fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return false;
    if (errno != EINTR) fail("locking", f.path, errno);
  }
  return true;
}

// Releases the advisory lock.
void unlockFile(FileSystem& fs, File& f) {
  checkFault(fs, FileOp::Lock, "unlocking", f.path);
  if (f.dry) return;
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
