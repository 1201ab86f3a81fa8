// Directory calls of the file layer on Windows.
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cwchar>

#include "platform/directories.h"
#include "platform/win_system.h"

namespace twin {

// Changes the current directory.  The report names dir as the sysop gave it.
void enterDirectory(FileSystem& fs, const std::string& dir) {
  countOperation(fs, FileOp::Open, "entering", dir);
  if (!SetCurrentDirectoryW(wideText(dir).c_str())) throw IoError{"entering", dir, lastErrno()};
}

// Makes one directory, accepting one that is there already.
void makeDirectory(FileSystem& fs, const std::string& path) {
  countOperation(fs, FileOp::Create, "creating directory", path);
  if (fs.overlay.active) return makeDryDirectory(fs, path);
  if (CreateDirectoryW(wideText(path).c_str(), nullptr)) return;
  DWORD e = GetLastError();
  if (isDirectory(fs, path)) return;
  throw IoError{"creating directory", path,
                e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS ? ENOTDIR : errnoOfWindowsError(e)};
}

// Counted by the fault seam as every look at a path is.
bool isDirectory(FileSystem& fs, const std::string& path) {
  const std::string shown = path.empty() ? "." : path;
  countOperation(fs, FileOp::Probe, "looking up", shown);
  DWORD attrs = GetFileAttributesW(wideText(shown).c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

// Reads every entry of the directory, closing the search also on a failure.
std::vector<std::string> directoryNames(FileSystem& fs, const std::string& dir) {
  const std::string shown = dir.empty() ? "." : dir;
  countOperation(fs, FileOp::Open, "reading directory", shown);
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(wideText(shown + "/*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    // No directory there that we may read: no name in it.
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND || e == ERROR_DIRECTORY ||
        e == ERROR_ACCESS_DENIED || e == ERROR_INVALID_NAME || e == ERROR_FILENAME_EXCED_RANGE)
      return {};
    failOperation("reading directory", shown, errnoOfWindowsError(e));
  }
  std::vector<std::string> names;
  do {
    std::wstring n(found.cFileName);
    if (n != L"." && n != L"..") names.push_back(narrowText(n));
  } while (FindNextFileW(search, &found));
  DWORD e = GetLastError();
  FindClose(search);
  if (e != ERROR_NO_MORE_FILES) failOperation("reading directory", shown, errnoOfWindowsError(e));
  return names;
}

// Links are not followed on Windows: the full path of what the path names.
std::string resolvedPath(FileSystem& fs, const std::string& path) {
  countOperation(fs, FileOp::Open, "resolving", path);
  std::wstring full(32768, L'\0');
  DWORD n = GetFullPathNameW(wideText(path).c_str(), DWORD(full.size()), full.data(), nullptr);
  if (n == 0 || n >= full.size()) failOperation("resolving", path, lastErrno());
  full.resize(n);
  if (GetFileAttributesW(full.c_str()) == INVALID_FILE_ATTRIBUTES) failOperation("resolving", path, lastErrno());
  return narrowText(full, true);
}

// Changes the current directory, outside the fault seam.
bool enterFolder(const std::string& dir) {
  if (SetCurrentDirectoryW(wideText(dir).c_str())) return true;
  errno = lastErrno();
  return false;
}

// The full path of the folder, with "/" separators.
std::string resolvedFolder(const std::string& dir) {
  std::wstring wide = wideText(dir.empty() ? "." : dir);
  wchar_t buf[32768];
  DWORD n = GetFullPathNameW(wide.c_str(), 32768, buf, nullptr);
  std::string out = n > 0 && n < 32768 ? narrowText(std::wstring(buf, n), true) : dir;
  while (out.size() > 3 && out.back() == '/') out.pop_back();
  return out;
}

// A named mutex of the session stands for the folder's lock, named by a
// hash of the folder's full path in upper case (names match without regard
// to case there); it is held until the program ends.  fd stays -1.
FolderLock tryLockFolder(const std::string& dir, int& fd) {
  fd = -1;
  DWORD attrs = GetFileAttributesW(wideText(dir).c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
    errno = attrs == INVALID_FILE_ATTRIBUTES ? ENOENT : ENOTDIR;
    return FolderLock::Unsupported;
  }
  std::wstring full(32768, L'\0');
  DWORD n = GetFullPathNameW(wideText(dir).c_str(), DWORD(full.size()), full.data(), nullptr);
  if (n == 0 || n >= full.size()) {
    errno = lastErrno();
    return FolderLock::Unsupported;
  }
  full.resize(n);
  while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (wchar_t c : full) {
    wchar_t u = (c >= L'a' && c <= L'z') ? wchar_t(c - 32) : c == L'/' ? L'\\' : c;
    hash = (hash ^ uint64_t(u)) * 1099511628211ull;
  }
  wchar_t name[64];
  swprintf(name, 64, L"Local\\twinwatch-%016llx", static_cast<unsigned long long>(hash));
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
  if (!mutex) {
    errno = lastErrno();
    return FolderLock::Unsupported;
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return FolderLock::Busy;
  }
  return FolderLock::Taken;  // the handle is kept open for the rest of the run
}

// Folders have no owner the program compares on Windows.
int64_t folderOwner(const std::string&) { return -1; }

}  // namespace twin
