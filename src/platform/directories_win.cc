// Directory calls of the file layer on Windows.
#include <windows.h>

#include <cerrno>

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

}  // namespace twin
