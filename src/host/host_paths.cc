#include "host/host_paths.h"

#include "host/host_failure.h"
#include "platform/dos_path.h"
#include "platform/environment.h"

namespace twin {

Text directoryValue(const HostPaths& paths, FieldSpec field) {
  std::string_view whole = wholeField(paths.bytes, field);
  size_t nul = whole.find('\0');
  if (nul != std::string_view::npos) whole = whole.substr(0, nul);
  return trimTrailing(whole);
}

std::string hostFilePath(FileSystem& fs, const Text& hostDir, const std::string& name) {
  std::string local = joinPath(hostToLocal(hostDir), name);
  return lookupPath(fs, local).value_or(local);
}

std::string hostCreatePath(FileSystem& fs, const Text& hostDir, const std::string& name) {
  return creationPath(fs, joinPath(hostToLocal(hostDir), name));
}

// Tries the name in the current directory, then in each listed directory.
std::string findHostFile(FileSystem& fs, const std::string& name, const std::string& dirList) {
  if (auto found = findRegularFile(fs, name)) return absolutePath(*found);
  size_t start = 0;
  while (start <= dirList.size()) {
    size_t end = dirList.find(';', start);
    if (end == std::string::npos) end = dirList.size();
    std::string dir = dirList.substr(start, end - start);
    if (auto found = findRegularFile(fs, joinPath(hostToLocal(dir), name))) return absolutePath(*found);
    start = end + 1;
  }
  return std::string();
}

// The value of PATH; with anyCase, when there is no PATH, the first variable
// whose name is PATH in another case (DOS names its variables in any case).
static std::optional<std::string> pathVariable(bool anyCase) {
  if (auto path = environmentValue("PATH")) return path;
  if (!anyCase) return std::nullopt;
  return environmentValueAnyCase("PATH");
}

std::string searchListWithPath(bool anyCase) {
  std::string list = ".;";
  for (char c : pathVariable(anyCase).value_or("")) list += (c == ':') ? ';' : c;
  return list;
}

HostPaths readPathRecord(FileSystem& fs, File& f) {
  HostPaths paths;
  readExact(fs, f, paths.bytes.data(), paths.bytes.size());
  return paths;
}

HostPaths readHostPaths(FileSystem& fs) {
  std::string path = findHostFile(fs, "SYSPATHS.CFG", searchListWithPath());
  if (path.empty()) throw HostFailure{HostFailure::Kind::NoPathRecord, "SYSPATHS.CFG not found!"};
  File f = openFile(fs, path, OpenMode::Read);
  FileGuard guard{f};
  HostPaths paths = readPathRecord(fs, f);
  closeFile(fs, f);
  return paths;
}

}  // namespace twin
