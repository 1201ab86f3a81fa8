// DOS paths on Windows: drive letters are real drives, and names are
// matched without regard to case by the system itself.
#include <windows.h>

#include <algorithm>
#include <cstdlib>

#include "platform/dos_path.h"
#include "platform/win_system.h"

namespace twin {

namespace {

// Upper-cases a..z only, as DOS names its drives.
char foldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// True when the path begins with a drive letter and ":".
bool hasDrive(const std::string& p) {
  return p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

// The attributes of what the path names; INVALID_FILE_ATTRIBUTES when
// nothing.  The look is counted by the fault seam.
DWORD attributesOf(FileSystem& fs, const std::string& path) {
  countOperation(fs, FileOp::Probe, "looking up", path);
  return GetFileAttributesW(wideText(path).c_str());
}

}  // namespace

// Turns a DOS path into a Windows path with "/" separators: a drive whose
// TWINWARD_DRIVE_<LETTER> is set is that folder, any other drive is itself.
std::string hostToLocal(const std::string& dosPath) {
  std::string p = dosPath;
  std::replace(p.begin(), p.end(), '\\', '/');
  if (!hasDrive(p)) return p;
  std::string var = "TWINWARD_DRIVE_";
  var += foldAscii(p[0]);
  // Read as the system keeps it (UTF-16): the ANSI copy of the C runtime
  // holds only the letters of the ANSI code page.
  const std::wstring name = wideText(var);
  std::wstring root(GetEnvironmentVariableW(name.c_str(), nullptr, 0), L'\0');
  const DWORD n = root.empty() ? 0 : GetEnvironmentVariableW(name.c_str(), root.data(), DWORD(root.size()));
  if (n == 0 || n >= root.size()) return p;
  std::string rest = p.substr(2);
  rest.erase(0, rest.find_first_not_of('/'));
  std::string base = narrowText(root.substr(0, n));
  std::replace(base.begin(), base.end(), '\\', '/');
  if (rest.empty()) return base;
  return joinPath(base, rest);
}

// Every drive letter is a real drive on Windows.
char unmappedDrive(const std::string&) { return 0; }

// Puts exactly one "/" between a directory and a name.
std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  size_t dirEnd = dir.find_last_not_of("/\\");
  std::string head = dirEnd == std::string::npos ? std::string() : dir.substr(0, dirEnd + 1);
  size_t nameStart = name.find_first_not_of("/\\");
  std::string tail = nameStart == std::string::npos ? std::string() : name.substr(nameStart);
  return head + "/" + tail;
}

// The system matches names without regard to case: the path as written
// names the entry when there is one.
std::optional<std::string> lookupPath(FileSystem& fs, const std::string& path) {
  if (path.empty() || attributesOf(fs, path) == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  return path;
}

// The path when it names something that exists and is not a folder.
std::optional<std::string> findRegularFile(FileSystem& fs, const std::string& path) {
  if (path.empty()) return std::nullopt;
  DWORD attrs = attributesOf(fs, path);
  if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
  return path;
}

// A file created under any case of an existing name is that file.
std::string creationPath(FileSystem&, const std::string& path) { return path; }

// A path from the root ("/x", "C:/x") is kept as it is, as on POSIX; any
// other is made full by the system, with "/" separators.
std::string absolutePath(const std::string& path) {
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return path;
  if (hasDrive(path) && path.size() > 2 && (path[2] == '/' || path[2] == '\\')) return path;
  std::wstring wide = wideText(path.empty() ? "." : path);
  DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) throw IoError{"opening", path, lastErrno()};
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  full.resize(n);
  std::string out = narrowText(full, true);
  while (out.size() > 3 && out.back() == '/') out.pop_back();
  return out;
}

}  // namespace twin
