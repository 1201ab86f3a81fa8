// The checked file layer over Windows handles.
//
// Host files are opened with full sharing (read, write and delete), which is
// deny-none natively, and no byte-range lock is ever taken on one: Windows
// locks are mandatory and would lock the board out of its own files.  The
// lock among our own runs is a lock on a file of our own, named after the
// locked file's full path.  A File keeps a C runtime descriptor over the
// handle, so that an open file is one with a descriptor, as on POSIX.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cwctype>
#include <limits>
#include <vector>

#include "platform/dos_path.h"
#include "platform/file_faults.h"
#include "platform/files.h"
#include "platform/files_dry_run.h"
#include "platform/parts.h"
#include "platform/win_system.h"

namespace twin {

using namespace file_seam;

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The Windows handle behind an open file.
HANDLE handleOf(const File& f) { return reinterpret_cast<HANDLE>(_get_osfhandle(f.fd)); }

// Refuses what is not a regular file on disk (a device, a pipe, a folder):
// it would hang the run, never end, or swallow what is written.
void checkRegular(HANDLE h, const char* op, const std::string& path) {
  int err = 0;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(h) != FILE_TYPE_DISK) err = EINVAL;
  else if (!GetFileInformationByHandle(h, &info)) err = lastErrno();
  else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) err = EISDIR;
  if (err != 0) {
    CloseHandle(h);
    fail(op, path, err);
  }
}

// Wraps a handle in a C runtime descriptor; the descriptor owns it then.
File fileOf(HANDLE h, const std::string& path, const char* op, bool readOnly) {
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), (readOnly ? _O_RDONLY : _O_RDWR) | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    fail(op, path, EMFILE);
  }
  return File{fd, path};
}

// Opens or creates with full sharing; a folder under the name is EISDIR.
HANDLE openHandle(const std::string& path, DWORD access, DWORD disposition, DWORD flags, const char* op) {
  const std::wstring wide = wideText(path);
  HANDLE h = CreateFileW(wide.c_str(), access, kShareAll, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL | flags, nullptr);
  if (h != INVALID_HANDLE_VALUE) return h;
  DWORD winError = GetLastError();
  DWORD attrs = GetFileAttributesW(wide.c_str());
  if (winError == ERROR_ACCESS_DENIED && attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY))
    fail(op, path, EISDIR);
  fail(op, path, errnoOfWindowsError(winError));
}

// Where the file pointer of a handle is.
uint64_t filePointer(HANDLE h, const File& f, const char* op) {
  LARGE_INTEGER zero{}, at{};
  if (!SetFilePointerEx(h, zero, &at, FILE_CURRENT)) fail(op, f.path, lastErrno());
  return uint64_t(at.QuadPart);
}

// Puts the file pointer back where a positioned transfer found it.
void restorePointer(HANDLE h, const File& f, uint64_t at, const char* op) {
  LARGE_INTEGER to{};
  to.QuadPart = LONGLONG(at);
  if (!SetFilePointerEx(h, to, nullptr, FILE_BEGIN)) fail(op, f.path, lastErrno());
}

// One ReadFile of at most n bytes, at the offset or (negative) at the file
// pointer; the end of the file reads as 0.
size_t readPart(const File& f, void* buf, size_t n, int64_t offset) {
  DWORD ask = DWORD(std::min<size_t>(n, 1u << 30));
  DWORD got = 0;
  OVERLAPPED at{};
  if (offset >= 0) {
    at.Offset = DWORD(uint64_t(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = DWORD(uint64_t(offset) >> 32);
  }
  if (!ReadFile(handleOf(f), buf, ask, &got, offset >= 0 ? &at : nullptr)) {
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    fail("reading", f.path, lastErrno());
  }
  return got;
}

// Reads at an offset, continuing partial reads until n bytes or the end;
// the file pointer is the caller's to keep.
size_t readAllAt(const File& f, uint64_t offset, void* buf, size_t n) {
  auto* p = static_cast<char*>(buf);
  size_t done = 0;
  while (done < n) {
    size_t got = readPart(f, p + done, n - done, int64_t(offset + done));
    if (got == 0) break;
    done += got;
  }
  return done;
}

// One WriteFile of at most ask bytes: at the offset, at the file pointer
// (offset -1) or at the end of the file (offset -2).  No progress is a full
// disk.  Returns the bytes written, at least one.
size_t writePart(File& f, const char* p, size_t ask, int64_t offset) {
  DWORD put = 0;
  OVERLAPPED at{};
  if (offset >= 0) {
    at.Offset = DWORD(uint64_t(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = DWORD(uint64_t(offset) >> 32);
  } else if (offset == -2) {
    at.Offset = at.OffsetHigh = 0xFFFFFFFFu;
  }
  if (!WriteFile(handleOf(f), p, DWORD(std::min<size_t>(ask, 1u << 30)), &put, offset == -1 ? nullptr : &at))
    fail("writing", f.path, lastErrno());
  if (put == 0) fail("writing", f.path, ENOSPC);
  return put;
}

// Sets the end of the file at size.
void setEnd(HANDLE h, const File& f, uint64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = LONGLONG(size);
  if (!SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end)) fail("truncating", f.path, lastErrno());
}

// The identity and times of an open handle.
BY_HANDLE_FILE_INFORMATION handleInfo(HANDLE h, const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) fail("sizing", path, lastErrno());
  return info;
}

// The identity, size and last write time a handle's information gives.
FileStamp stampOf(const BY_HANDLE_FILE_INFORMATION& info) {
  FileStamp s;
  s.device = info.dwVolumeSerialNumber;
  s.inode = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  s.size = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  const uint64_t ticks = (uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
  s.modifiedNs = (int64_t(ticks) - 116444736000000000LL) * 100;  // 100 ns ticks since 1601
  return s;
}

// What the information of an open handle tells, or the errno of the call.
FoundFile foundOf(HANDLE h) {
  FoundFile found;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) {
    found.err = lastErrno();
    return found;
  }
  found.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  found.link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  found.stamp = stampOf(info);
  return found;
}

// The folder of our own lock files: one for every user of the machine.
std::wstring lockFolder() {
  wchar_t buf[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"ProgramData", buf, MAX_PATH);
  std::wstring base;
  if (n > 0 && n < MAX_PATH) {
    base = std::wstring(buf, n);
  } else {
    n = GetTempPathW(MAX_PATH, buf);
    base = n > 0 && n < MAX_PATH ? std::wstring(buf, n) : L".";
  }
  while (!base.empty() && (base.back() == L'\\' || base.back() == L'/')) base.pop_back();
  std::wstring dir = base + L"\\twinward";
  CreateDirectoryW(dir.c_str(), nullptr);
  dir += L"\\locks";
  CreateDirectoryW(dir.c_str(), nullptr);
  return dir;
}

// Our lock file for an open file: named by a hash of its full path in upper
// case, so that every path of one file (any case, any separator) meets the
// same lock.
std::wstring lockPathOf(const File& f) {
  std::wstring full;
  wchar_t buf[32768];
  DWORD n = GetFinalPathNameByHandleW(handleOf(f), buf, 32768, FILE_NAME_NORMALIZED);
  if (n > 0 && n < 32768) {
    full.assign(buf, n);
  } else {
    full = wideText(absolutePath(f.path));
  }
  uint64_t hash = 1469598103934665603ull;
  for (wchar_t c : full) {
    wchar_t u = c == L'/' ? L'\\' : wchar_t(std::towupper(c));
    hash = (hash ^ uint64_t(u)) * 1099511628211ull;
  }
  wchar_t name[40];
  swprintf(name, 40, L"\\%016llx.lck", static_cast<unsigned long long>(hash));
  return lockFolder() + name;
}

// Takes the lock of an open file on our own lock file, waiting for it or
// not; false when another holds it and we may not wait.
bool takeLock(FileSystem& fs, File& f, bool wait) {
  (void)fs;
  if (f.lock) return true;
  HANDLE h = CreateFileW(lockPathOf(f).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) fail("locking", f.path, lastErrno());
  OVERLAPPED at{};
  DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  if (!LockFileEx(h, flags, 0, 1, 0, &at)) {
    DWORD winError = GetLastError();
    CloseHandle(h);
    if (!wait && (winError == ERROR_LOCK_VIOLATION || winError == ERROR_IO_PENDING)) return false;
    fail("locking", f.path, errnoOfWindowsError(winError));
  }
  f.lock = h;
  return true;
}

// Lets go of our lock file, which ends the lock.
void dropLock(File& f) {
  if (!f.lock) return;
  CloseHandle(static_cast<HANDLE>(f.lock));
  f.lock = nullptr;
}

}  // namespace

// --- The probes the dry run's overlay looks at the disk with ----------

namespace file_seam {

// Opened for its attributes only (a folder too), sharing everything.
FoundFile probePath(const std::string& path, bool followLinks) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE h = CreateFileW(wideText(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, flags,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    FoundFile found;
    found.err = lastErrno();
    return found;
  }
  FoundFile found = foundOf(h);
  CloseHandle(h);
  return found;
}

FoundFile probeOpenFile(const File& f) { return foundOf(handleOf(f)); }

// A read-only file refuses writing; a folder takes new files.
int writeRefusal(const std::string& path) {
  DWORD attrs = GetFileAttributesW(wideText(path).c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return lastErrno();
  if (!(attrs & FILE_ATTRIBUTE_DIRECTORY) && (attrs & FILE_ATTRIBUTE_READONLY)) return EACCES;
  return 0;
}

File openToLook(const std::string& path, const char* op) {
  HANDLE h = openHandle(path, GENERIC_READ, OPEN_EXISTING, 0, op);
  checkRegular(h, op, path);
  return fileOf(h, path, op, true);
}

// The NUL device, read-only.
File openPlaceholder(const std::string& path, const char* op) {
  HANDLE h = CreateFileW(L"NUL", GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) fail(op, path, lastErrno());
  return fileOf(h, path, op, true);
}

// The file pointer moves, which a dry run's file does not use.
size_t readDiskAt(const File& f, uint64_t offset, void* buf, size_t n) { return readAllAt(f, offset, buf, n); }

void closeQuietly(File& f) {
  if (f.fd >= 0) _close(f.fd);
  f.fd = -1;
}

std::string parentOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

}  // namespace file_seam

// Opens an existing regular file, shared for reading, writing and deleting.
File openFile(FileSystem& fs, const std::string& path, OpenMode mode) {
  checkFault(fs, FileOp::Open, "opening", path);
  if (fs.overlay.active) return dryOpen(fs, path, mode);
  DWORD access = mode == OpenMode::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  HANDLE h = openHandle(path, access, OPEN_EXISTING, 0, "opening");
  checkRegular(h, "opening", path);
  return fileOf(h, path, "opening", mode == OpenMode::Read);
}

// Opens a regular file for reading and writing, creating it when absent;
// empty cuts an existing one to nothing, append opens it for appending.
static File openCreating(FileSystem& fs, const std::string& path, bool empty, bool append) {
  checkFault(fs, FileOp::Create, "creating", path);
  if (fs.overlay.active) return dryCreate(fs, path, empty);
  DWORD access = append ? GENERIC_READ | FILE_APPEND_DATA : GENERIC_READ | GENERIC_WRITE;
  HANDLE h = openHandle(path, access, OPEN_ALWAYS, 0, "creating");
  checkRegular(h, "creating", path);
  File f = fileOf(h, path, "creating", false);
  if (empty) {
    try {
      setEnd(h, f, 0);
    } catch (...) {
      _close(f.fd);
      throw;
    }
  }
  return f;
}

File createFile(FileSystem& fs, const std::string& path) { return openCreating(fs, path, true, false); }

// Files made on Windows keep what the folder gives them: no owner or bits
// are set.
CreationPolicy creationPolicyFor(const std::string&) { return CreationPolicy{}; }

// The run's own output file, created empty when absent, never emptied.
File openOwnFile(FileSystem& fs, const std::string& path) { return openOrCreateFile(fs, path); }

// A dry run keeps of the file only what its report shows.
void emptyForShowing(FileSystem& fs, File& f) {
  if (!f.dry) return truncateAt(fs, f, 0);
  checkFault(fs, FileOp::Truncate, "truncating", f.path);
  dryEmptyForShowing(fs, f);
}

// On Windows a new report is made at its own name: the name is emptied and
// written in place (no link can be planted there by another account).
FreshFile createFreshFile(FileSystem& fs, const std::string& path) { return FreshFile{createFile(fs, path), {}}; }

void placeFreshFile(FileSystem& fs, FreshFile& f) { closeFile(fs, f.file); }

// Closes a new file that an exception left open.
FreshFileGuard::~FreshFileGuard() { FileGuard close{f.file}; }

File openOrCreateFile(FileSystem& fs, const std::string& path) { return openCreating(fs, path, false, false); }

File openForAppend(FileSystem& fs, const std::string& path) { return openCreating(fs, path, false, true); }

// Creates the file only when nothing of that name exists.
File createExclusive(FileSystem& fs, const std::string& path) {
  checkFault(fs, FileOp::Create, "creating", path);
  if (fs.overlay.active) return dryCreateExclusive(fs, path);
  HANDLE h = openHandle(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, 0, "creating");
  return fileOf(h, path, "creating", false);
}

// Windows has no file without a name: this one has a name no other run
// takes, no sharing, and is gone when it is closed (or the run ends).
File createPrivateFile(FileSystem& fs, const std::string& beside) {
  const std::string dir = parentOf(beside);
  checkFault(fs, FileOp::Create, "creating", dir);
  if (fs.overlay.active) return File{};
  for (int tries = 0; tries < 100; ++tries) {
    std::string name = joinPath(dir, "~TW" + std::to_string(GetCurrentProcessId()) + "-" +
                                         std::to_string(GetTickCount64()) + "-" + std::to_string(tries) + ".TMP");
    HANDLE h = CreateFileW(wideText(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE) return fileOf(h, dir, "creating", false);
    if (GetLastError() != ERROR_FILE_EXISTS) fail("creating", dir, lastErrno());
  }
  fail("creating", dir, EEXIST);
}

// Creates the replacement of a file; it takes the folder's permissions, as
// every new file there does.
File createReplacement(FileSystem& fs, File& original, const std::string& path) {
  (void)original;
  return createExclusive(fs, path);
}

// Reads what is available up to n bytes; 0 means the end of the file.
size_t readSome(FileSystem& fs, File& f, void* buf, size_t n) {
  if (checkFault(fs, FileOp::Read, "reading", f.path)) n = shortened(n);
  if (f.dry) {
    size_t got = dryRead(fs, f, f.pos, buf, n);
    f.pos += got;
    return got;
  }
  return readPart(f, buf, n, -1);
}

// Reads exactly n bytes, continuing partial reads; an early end is an error.
void readExact(FileSystem& fs, File& f, void* buf, size_t n) {
  size_t limit = checkFault(fs, FileOp::Read, "reading", f.path) ? n / 2 : n;
  auto* p = static_cast<char*>(buf);
  size_t done = 0;
  if (f.dry) {
    done = dryRead(fs, f, f.pos, buf, limit);
    f.pos += done;
  }
  while (!f.dry && done < limit) {
    size_t got = readPart(f, p + done, limit - done, -1);
    if (got == 0) break;
    done += got;
  }
  if (done < n) fail("reading", f.path, EIO);
}

// A positioned ReadFile moves the file pointer: it is put back.
size_t readAt(FileSystem& fs, File& f, uint64_t offset, void* buf, size_t n) {
  if (checkFault(fs, FileOp::Read, "reading", f.path)) n = shortened(n);
  if (offset > uint64_t(std::numeric_limits<int64_t>::max())) fail("reading", f.path, EOVERFLOW);
  if (f.dry) return dryRead(fs, f, offset, buf, n);
  HANDLE h = handleOf(f);
  uint64_t pointer = filePointer(h, f, "reading");
  size_t got = readAllAt(f, offset, buf, n);
  restorePointer(h, f, pointer, "reading");
  return got;
}

// Each part reads its share in blocks on a thread of its own; the file
// pointer is put back once every part has ended.
void readInParts(FileSystem& fs, File& f, const std::vector<uint64_t>& starts, size_t blockBytes,
                 const std::function<void(size_t part, uint64_t offset, const char* data, size_t n)>& consume) {
  const bool shortReads = checkFault(fs, FileOp::Read, "reading", f.path);
  HANDLE h = handleOf(f);
  const uint64_t pointer = f.dry ? 0 : filePointer(h, f, "reading");
  auto readOnePart = [&](size_t part) {
    std::vector<char> block(blockBytes);
    const bool last = part + 1 == starts.size();
    uint64_t at = starts[part];
    for (;;) {
      size_t want = blockBytes;
      if (!last) want = size_t(std::min<uint64_t>(want, starts[part + 1] - at));
      if (shortReads && part == 0 && at == starts[0]) want = shortened(want);
      const size_t got = want == 0 ? 0 : f.dry ? dryRead(fs, f, at, block.data(), want)
                                              : readAllAt(f, at, block.data(), want);
      if (got > 0) consume(part, at, block.data(), got);
      at += got;
      if (got < want || got == 0 || (!last && at == starts[part + 1])) return;
    }
  };
  // A file of the dry run's overlay is read on this thread alone.
  if (f.dry) {
    for (size_t part = 0; part < starts.size(); ++part) readOnePart(part);
    return;
  }
  try {
    runInParts(starts.size(), readOnePart);
  } catch (...) {
    restorePointer(h, f, pointer, "reading");
    throw;
  }
  restorePointer(h, f, pointer, "reading");
}

// Each thread reads its run of pieces in order into a buffer of its own;
// the file pointer is put back once every thread has ended.
void readPiecesInParts(FileSystem& fs, File& f, const std::vector<FilePiece>& pieces, size_t parts,
                       const std::function<void(size_t piece, const char* data, size_t n)>& consume) {
  const bool shortReads = checkFault(fs, FileOp::Read, "reading", f.path);
  const size_t n = pieces.size();
  parts = std::clamp<size_t>(parts, 1, std::max<size_t>(n, 1));
  HANDLE h = handleOf(f);
  const uint64_t pointer = f.dry ? 0 : filePointer(h, f, "reading");
  auto readPart = [&](size_t part) {
    std::vector<char> block;
    for (size_t i = n * part / parts; i < n * (part + 1) / parts; ++i) {
      size_t want = pieces[i].size;
      if (shortReads && i == 0) want = shortened(want);
      if (pieces[i].offset > uint64_t(std::numeric_limits<int64_t>::max())) fail("reading", f.path, EOVERFLOW);
      if (block.size() < want) block.resize(want);
      const size_t got = want == 0 ? 0 : f.dry ? dryRead(fs, f, pieces[i].offset, block.data(), want)
                                              : readAllAt(f, pieces[i].offset, block.data(), want);
      consume(i, block.data(), got);
    }
  };
  // A file of the dry run's overlay is read on this thread alone.
  if (f.dry) {
    for (size_t part = 0; part < parts; ++part) readPart(part);
    return;
  }
  try {
    runInParts(parts, readPart);
  } catch (...) {
    restorePointer(h, f, pointer, "reading");
    throw;
  }
  restorePointer(h, f, pointer, "reading");
}

// Writes all n bytes, continuing partial writes; no progress is a full disk.
void writeAll(FileSystem& fs, File& f, const void* buf, size_t n) {
  bool shortWrites = checkFault(fs, FileOp::Write, "writing", f.path);
  if (f.dry) return dryWrite(fs, f, buf, n);
  writeEveryByte(buf, n, shortWrites, [&f](const char* p, size_t ask, size_t) { return writePart(f, p, ask, -1); });
}

// Writes at an offset; the file pointer is put back afterwards.
void writeAt(FileSystem& fs, File& f, uint64_t offset, const void* buf, size_t n) {
  bool shortWrites = checkFault(fs, FileOp::Write, "writing", f.path);
  if (offset > uint64_t(std::numeric_limits<int64_t>::max()) - n) fail("writing", f.path, EFBIG);
  if (f.dry) return dryWriteAt(fs, f, offset, buf, n);
  HANDLE h = handleOf(f);
  uint64_t pointer = filePointer(h, f, "writing");
  writeEveryByte(buf, n, shortWrites, [&f, offset](const char* p, size_t ask, size_t done) {
    return writePart(f, p, ask, int64_t(offset + done));
  });
  restorePointer(h, f, pointer, "writing");
}

// Each part goes to the end the file has then; the file pointer after it
// tells where it landed.
uint64_t appendBytes(FileSystem& fs, File& f, const void* buf, size_t n) {
  bool shortWrites = checkFault(fs, FileOp::Write, "writing", f.path);
  if (f.dry) return dryAppend(fs, f, buf, n);
  HANDLE h = handleOf(f);
  uint64_t start = 0;
  writeEveryByte(buf, n, shortWrites, [&f, h, &start](const char* p, size_t ask, size_t done) {
    size_t put = writePart(f, p, ask, -2);
    uint64_t at = filePointer(h, f, "writing") - put;
    if (done == 0) start = at;
    else if (at != start + done) fail("writing", f.path, EIO);  // another append came between
    return put;
  });
  return start;
}

// Positions at a byte offset from the start.
void seekTo(FileSystem& fs, File& f, uint64_t offset) {
  checkFault(fs, FileOp::Seek, "seeking", f.path);
  if (offset > uint64_t(std::numeric_limits<int64_t>::max())) fail("seeking", f.path, EOVERFLOW);
  if (f.dry) {
    f.pos = offset;
    return;
  }
  restorePointer(handleOf(f), f, offset, "seeking");
}

// Positions at the end of the file, for appending.
void seekToEnd(FileSystem& fs, File& f) {
  checkFault(fs, FileOp::Seek, "seeking", f.path);
  if (f.dry) {
    f.pos = drySize(fs, f);
    return;
  }
  LARGE_INTEGER zero{};
  if (!SetFilePointerEx(handleOf(f), zero, nullptr, FILE_END)) fail("seeking", f.path, lastErrno());
}

// The size of the open file in bytes.
uint64_t fileSize(FileSystem& fs, File& f) {
  checkFault(fs, FileOp::Size, "sizing", f.path);
  if (f.dry) return drySize(fs, f);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handleOf(f), &size)) fail("sizing", f.path, lastErrno());
  return uint64_t(size.QuadPart);
}

// The volume and file index, size and last write time of the open file.
FileStamp fileStamp(FileSystem& fs, File& f) {
  checkFault(fs, FileOp::Size, "sizing", f.path);
  if (f.dry) return dryStamp(fs, f);
  return stampOf(handleInfo(handleOf(f), f.path));
}

// Compares volume and file index of the path with those of the open file.
bool pathNamesFile(FileSystem& fs, File& f, const std::string& path) {
  checkFault(fs, FileOp::Size, "sizing", f.path);
  if (f.dry) return dryPathNamesFile(fs, f, path);
  BY_HANDLE_FILE_INFORMATION open = handleInfo(handleOf(f), f.path);
  HANDLE h = CreateFileW(wideText(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return false;
    fail("sizing", path, errnoOfWindowsError(e));
  }
  BY_HANDLE_FILE_INFORMATION named{};
  BOOL ok = GetFileInformationByHandle(h, &named);
  DWORD e = GetLastError();
  CloseHandle(h);
  if (!ok) fail("sizing", path, errnoOfWindowsError(e));
  return open.dwVolumeSerialNumber == named.dwVolumeSerialNumber && open.nFileIndexHigh == named.nFileIndexHigh &&
         open.nFileIndexLow == named.nFileIndexLow;
}

// Cuts (or extends) the file to the given size.
void truncateAt(FileSystem& fs, File& f, uint64_t size) {
  checkFault(fs, FileOp::Truncate, "truncating", f.path);
  if (size > uint64_t(std::numeric_limits<int64_t>::max())) fail("truncating", f.path, EFBIG);
  if (f.dry) return dryTruncate(fs, f, size);
  setEnd(handleOf(f), f, size);
}

// A rename is written through by MoveFileExW itself: the folder has nothing
// left to flush (Windows cannot flush a folder's handle).
void syncDirectory(FileSystem& fs, const std::string& dir) { checkFault(fs, FileOp::Sync, "syncing", dir); }

// Walks the path from its start, making each missing directory.
void makeDirectories(FileSystem& fs, const std::string& dir) {
  checkFault(fs, FileOp::Create, "creating directory", dir);
  size_t first = 1;
  if (dir.size() >= 2 && dir[1] == ':') first = 3;  // the drive's root exists
  for (size_t at = first; at <= dir.size(); ++at) {
    if (at < dir.size() && dir[at] != '/' && dir[at] != '\\') continue;
    if (fs.overlay.active) {
      try {
        makeDryDirectory(fs, dir.substr(0, at));
      } catch (const IoError& e) {
        fail("creating directory", e.path, e.err);  // reported as the real failure is
      }
      continue;
    }
    std::wstring part = wideText(dir.substr(0, at));
    if (CreateDirectoryW(part.c_str(), nullptr)) continue;
    DWORD e = GetLastError();
    DWORD attrs = GetFileAttributesW(part.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) continue;
    fail("creating directory", dir.substr(0, at),
         e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS ? ENOTDIR : errnoOfWindowsError(e));
  }
}

// Closes the file (and its lock); the handle is released even when the
// close fails.
void closeFile(FileSystem& fs, File& f) {
  if (f.fd < 0) return;
  dropLock(f);
  int fd = f.fd;
  f.fd = -1;
  Fault fault = countOp(fs, FileOp::Close);
  int rc = _close(fd);
  if (fault == Fault::Fail) fail("closing", f.path, fs.faults.err);
  if (rc != 0) fail("closing", f.path, errno);
}

// Flushes the file's data to the disk before it replaces another.
void syncFile(FileSystem& fs, File& f) {
  checkFault(fs, FileOp::Sync, "syncing", f.path);
  if (f.dry) return;  // nothing of a dry run reaches the disk
  if (!FlushFileBuffers(handleOf(f))) fail("syncing", f.path, lastErrno());
}

// Replaces the target in one step, written through before it returns.
void renameFile(FileSystem& fs, const std::string& from, const std::string& to) {
  checkFault(fs, FileOp::Rename, "renaming", from);
  if (fs.overlay.active) return dryRename(fs, from, to);
  if (!MoveFileExW(wideText(from).c_str(), wideText(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    fail("renaming", from, lastErrno());
}

// Deletes a file name.
void removeFile(FileSystem& fs, const std::string& path) {
  checkFault(fs, FileOp::Remove, "removing", path);
  if (fs.overlay.active) return dryRemove(fs, path);
  if (!DeleteFileW(wideText(path).c_str())) fail("removing", path, lastErrno());
}

// Takes our lock for the file, waiting for it.
void lockFile(FileSystem& fs, File& f) {
  checkFault(fs, FileOp::Lock, "locking", f.path);
  if (f.dry) return;  // a dry run must never hold up a real one
  takeLock(fs, f, true);
}

bool tryLockFile(FileSystem& fs, File& f) {
  checkFault(fs, FileOp::Lock, "locking", f.path);
  if (f.dry) return true;
  return takeLock(fs, f, false);
}

// Releases our lock for the file.
void unlockFile(FileSystem& fs, File& f) {
  checkFault(fs, FileOp::Lock, "unlocking", f.path);
  if (f.dry) return;
  dropLock(f);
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
  dropLock(f);
  if (f.fd >= 0) {
    _close(f.fd);
    f.fd = -1;
  }
}

}  // namespace twin
