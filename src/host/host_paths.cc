#include "host/host_paths.h"

#include "kit/fatal_display.h"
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

// Reads the first 360 bytes of SYSPATHS.CFG; a missing file ends the run
// with three plain lines before the screen is cleared.
HostPaths readHostPaths(Sys& sys) {
  std::string path = findHostFile(sys.fs, "SYSPATHS.CFG", searchListWithPath());
  if (path.empty()) {
    for (std::string_view line :
         {std::string_view("SYSPATHS.CFG not found!"),
          std::string_view("This program must be run from your \\VBBS directory, or your "),
          std::string_view("\\VBBS directory must be in your Path.")}) {
      for (char c : line) putChar(sys.con, uint8_t(c));
      endLine(sys.con);
    }
    endRun("SYSPATHS.CFG not found!");
  }
  HostPaths paths;
  File f = openFile(sys.fs, path, OpenMode::Read);
  FileGuard guard{f};
  readExact(sys.fs, f, paths.bytes.data(), paths.bytes.size());
  closeFile(sys.fs, f);
  return paths;
}

}  // namespace twin
