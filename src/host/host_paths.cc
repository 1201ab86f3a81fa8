#include "host/host_paths.h"

#include <cerrno>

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

// A listed directory as a local path, a relative one taken from folder.
static std::string listedDirectory(const std::string& dir, const std::string& folder) {
  std::string local = hostToLocal(dir);
  const bool drive = local.size() > 1 && local[1] == ':' && ((local[0] >= 'A' && local[0] <= 'Z') || (local[0] >= 'a' && local[0] <= 'z'));
  const bool fromRoot = (!local.empty() && local[0] == '/') || drive;
  return folder.empty() || fromRoot ? local : joinPath(folder, local);
}

// Tries the name in the folder, then in each listed directory.
std::string findHostFile(FileSystem& fs, const std::string& name, const std::string& dirList,
                         const std::string& folder) {
  if (auto found = findRegularFile(fs, joinPath(folder, name))) return absolutePath(*found);
  size_t start = 0;
  while (start <= dirList.size()) {
    size_t end = dirList.find(';', start);
    if (end == std::string::npos) end = dirList.size();
    std::string dir = dirList.substr(start, end - start);
    if (auto found = findRegularFile(fs, joinPath(listedDirectory(dir, folder), name))) return absolutePath(*found);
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

namespace {

// The absolute path of SYSPATHS.CFG where the search looks; empty when none.
std::string findPathRecord(FileSystem& fs, const PathRecordSearch& where) {
  const std::string name = "SYSPATHS.CFG";
  if (where.thenPath && where.folder.empty()) return findHostFile(fs, name, searchListWithPath());
  if (auto found = findRegularFile(fs, joinPath(where.folder, name))) return absolutePath(*found);
  if (!where.thenPath) return std::string();
  return findHostFile(fs, name, searchListWithPath());
}

}  // namespace

// Sizes the file first, so that a file too short is told from a read that
// failed.
HostPaths readPathRecordFile(FileSystem& fs, const PathRecordSearch& where) {
  std::string path = findPathRecord(fs, where);
  if (path.empty()) throw HostFailure{HostFailure::Kind::NoPathRecord, "SYSPATHS.CFG not found!"};
  HostPaths paths;
  File f = openFile(fs, path, OpenMode::Read);
  FileGuard guard{f};
  if (fileSize(fs, f) < paths.bytes.size())
    throw HostFailure{HostFailure::Kind::PathRecordShort,
                      "SYSPATHS.CFG is shorter than " + std::to_string(kHostPathsSize) + " bytes", {}, path};
  readExact(fs, f, paths.bytes.data(), paths.bytes.size());
  closeFile(fs, f);
  return paths;
}

HostPaths readHostPaths(FileSystem& fs) {
  try {
    return readPathRecordFile(fs, {});
  } catch (const HostFailure& failure) {
    if (failure.kind == HostFailure::Kind::PathRecordShort) throw IoError{"reading", failure.path, EIO};
    throw;
  }
}

std::string noticeName(int32_t n) { return intToText(n) + ".DUP"; }
std::string reportName(int32_t n) { return "S" + intToText(n) + ".DUP"; }

std::string noticeCreatePath(FileSystem& fs, const HostPaths& paths, int32_t n) {
  return hostCreatePath(fs, workDir(paths), noticeName(n));
}

std::string reportCreatePath(FileSystem& fs, const HostPaths& paths, int32_t n) {
  return hostCreatePath(fs, workDir(paths), reportName(n));
}

}  // namespace twin
