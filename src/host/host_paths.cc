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

std::string unmappedDriveNote(const Text& hostDir) {
  char drive = unmappedDrive(hostDir);
  if (drive == 0) return std::string();
  return std::string("TWINWARD_DRIVE_") + drive + " is not set: " + hostDir + " was read as " + hostToLocal(hostDir);
}

namespace {

// Whether path lies in dir, letters compared without regard to ASCII case
// (the lookup may have found another case variant).
bool liesIn(const std::string& path, const std::string& dir) {
  std::string d = dir;
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  if (path.size() <= d.size() || (d != "/" && path[d.size()] != '/')) return false;
  for (size_t i = 0; i < d.size(); ++i) {
    char a = path[i], b = d[i];
    if (a >= 'a' && a <= 'z') a = char(a - 32);
    if (b >= 'a' && b <= 'z') b = char(b - 32);
    if (a != b) return false;
  }
  return true;
}

}  // namespace

std::string unmappedDriveNoteFor(const HostPaths& paths, const std::string& localPath) {
  std::string note;
  size_t longest = 0;
  for (FieldSpec field : {pathField::DataDir, pathField::TextDir, pathField::WorkDir, pathField::MailDir}) {
    const Text dir = directoryValue(paths, field);
    std::string local = hostToLocal(dir);
    if (unmappedDrive(dir) == 0 || local.size() < longest || !liesIn(localPath, local)) continue;
    longest = local.size();
    note = unmappedDriveNote(dir);
  }
  return note;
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
