// DOS paths and case-blind name matching on a Linux file system.
#include "platform/dos_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/directories.h"

namespace twin {

namespace {

// Upper-cases a..z only, as DOS compares names.
char foldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// True when two names are equal ignoring ASCII letter case.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (foldAscii(a[i]) != foldAscii(b[i])) return false;
  return true;
}

// True when an entry of that name exists (a dangling link counts).  The
// look is counted by the fault seam.
bool entryExists(FileSystem& fs, const std::string& path) {
  countOperation(fs, FileOp::Probe, "looking up", path);
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

// The entry of dir whose name equals name ignoring case, the first in byte
// order when several do; nullopt when none does or dir does not exist.
std::optional<std::string> findCaseVariant(FileSystem& fs, const std::string& dir,
                                           const std::string& name) {
  std::optional<std::string> first;
  for (std::string& n : directoryNames(fs, dir))
    if (sameIgnoringCase(n, name) && (!first || n < *first)) first = std::move(n);
  return first;
}

// The name in dir as written when it exists, else its first case variant.
std::optional<std::string> matchComponent(FileSystem& fs, const std::string& dir,
                                          const std::string& name) {
  if (name == "." || name == ".." || entryExists(fs, joinPath(dir, name))) return name;
  return findCaseVariant(fs, dir, name);
}

// Splits a path at "/" into its non-empty components.
std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    if (j > i) parts.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

// The current directory, without a length limit.
std::string currentDirectory() {
  std::vector<char> buf(4096);
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) throw IoError{"opening", ".", errno};
    buf.resize(buf.size() * 2);
  }
  return std::string(buf.data());
}

}  // namespace

// Turns a DOS path into a Linux path: "/" separators, drive mapped or dropped.
std::string hostToLocal(const std::string& dosPath) {
  std::string p = dosPath;
  std::replace(p.begin(), p.end(), '\\', '/');
  bool drive = p.size() >= 2 && p[1] == ':' &&
               ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
  if (!drive) return p;
  std::string rest = p.substr(2);
  rest.erase(0, rest.find_first_not_of('/'));
  std::string var = "TWINWARD_DRIVE_";
  var += foldAscii(p[0]);
  const char* root = std::getenv(var.c_str());
  if (!root || !*root) return "/" + rest;
  if (rest.empty()) return root;
  return joinPath(root, rest);
}

char unmappedDrive(const std::string& dosPath) {
  bool drive = dosPath.size() >= 2 && dosPath[1] == ':' &&
               ((dosPath[0] >= 'A' && dosPath[0] <= 'Z') || (dosPath[0] >= 'a' && dosPath[0] <= 'z'));
  if (!drive) return 0;
  std::string var = "TWINWARD_DRIVE_";
  var += foldAscii(dosPath[0]);
  const char* root = std::getenv(var.c_str());
  return root && *root ? 0 : foldAscii(dosPath[0]);
}

// Puts exactly one "/" between a directory and a name.
std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  size_t dirEnd = dir.find_last_not_of('/');
  std::string head = dirEnd == std::string::npos ? std::string() : dir.substr(0, dirEnd + 1);
  size_t nameStart = name.find_first_not_of('/');
  std::string tail = nameStart == std::string::npos ? std::string() : name.substr(nameStart);
  return head + "/" + tail;
}

// Walks the path component by component, matching each as DOS would.
std::optional<std::string> lookupPath(FileSystem& fs, const std::string& path) {
  if (path.empty()) return std::nullopt;
  bool absolute = path[0] == '/';
  std::string found = absolute ? "/" : "";
  for (const std::string& part : components(path)) {
    std::optional<std::string> name = matchComponent(fs, found, part);
    if (!name) return std::nullopt;
    found = joinPath(found, *name);
  }
  return found;
}

// The looked-up path when it names a regular file (links followed).
std::optional<std::string> findRegularFile(FileSystem& fs, const std::string& path) {
  std::optional<std::string> found = lookupPath(fs, path);
  if (!found) return std::nullopt;
  countOperation(fs, FileOp::Probe, "looking up", *found);
  struct stat st{};
  // Anything but a folder counts as there, as DOS sees a file: opening one
  // that is not a regular file (a FIFO, a device) then fails naming it,
  // instead of the run reporting the file as missing or reading past it.
  if (::stat(found->c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  return found;
}

// Where to create a file so that an existing case variant is reused.
std::string creationPath(FileSystem& fs, const std::string& path) {
  if (path.empty() || path.back() == '/') return path;  // no name to match
  size_t slash = path.rfind('/');
  std::string parent = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!parent.empty()) {
    std::optional<std::string> p = lookupPath(fs, parent);
    if (p) parent = *p;
  }
  std::optional<std::string> variant = matchComponent(fs, parent, name);
  return joinPath(parent, variant ? *variant : name);
}

// Prefixes the current directory to a relative path; "./" prefixes go.
std::string absolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::string rest = path;
  for (;;) {
    if (rest == ".") {
      rest.clear();
    } else if (rest.rfind("./", 0) == 0) {
      rest.erase(0, rest.find_first_not_of('/', 1));
    } else {
      break;
    }
  }
  std::string cwd = currentDirectory();
  if (rest.empty()) return cwd;
  return joinPath(cwd, rest);
}

}  // namespace twin
