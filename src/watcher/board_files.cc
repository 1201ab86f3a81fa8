/*
 * Resolves a board starting from the current directory. The path record comes first, because the
 * folders it names decide where USERFILE.DAT and the shared files are looked for. A missing record
 * or user file is thrown as a BoardProblem with its message ready to show. The paths in the
 * resulting view then serve to look up the shared files and create the missing ones.
 */
#include "watcher/board_files.h"

#include "host/host_failure.h"
#include "host/user_file.h"
#include "platform/dos_path.h"

namespace twin {

HostPaths readBoardPathRecord(FileSystem& fs) {
  try {
    return readPathRecordFile(fs, {});
  } catch (const HostFailure& failure) {
    if (failure.kind == HostFailure::Kind::PathRecordShort)
      throw BoardProblem{failure.path + " is shorter than " + std::to_string(kHostPathsSize) + " bytes"};
    throw BoardProblem{"SYSPATHS.CFG not found in the board folder or on the PATH"};
  }
}

BoardProblem userFileMissing(const HostPaths& paths) {
  const std::string note = unmappedDriveNote(dataDir(paths));
  return BoardProblem{"USERFILE.DAT not found in the board folder or in DataDir \"" + dataDir(paths) + "\"" +
                      (note.empty() ? "" : " (" + note + ")")};
}

BoardView locateBoard(FileSystem& fs) {
  BoardView v;
  v.paths = readBoardPathRecord(fs);
  std::optional<std::string> userFile = lookForUserFile(fs, v.paths);
  if (!userFile) throw userFileMissing(v.paths);
  v.userFile = *userFile;
  // For "/USERFILE.DAT" the last slash is at 0, so the cut leaves an empty string and the root has
  // to be put back.
  v.userDir = v.userFile.substr(0, v.userFile.rfind('/'));
  if (v.userDir.empty()) v.userDir = "/";
  return v;
}

std::vector<SharedFile> sharedFiles(FileSystem& fs, const HostPaths& paths) {
  struct Place {
    const char* name;
    Text dir;
    bool searched;  // also looked for in the current directory
  };
  const Place places[] = {
      {"RESTRICT.CBV", dataDir(paths), true},
      {"EMAIL.DAT", mailDir(paths), true},
      {"EMAIL.BIN", mailDir(paths), false},
      {"SPOOL.NET", dataDir(paths), true},
  };
  std::vector<SharedFile> files;
  for (const Place& p : places) {
    SharedFile f{p.name, {}, false};
    // Both lookups give an empty string for a file not found, which the next step relies on.
    std::string found = p.searched ? findHostFile(fs, p.name, p.dir)
                                   : findRegularFile(fs, joinPath(hostToLocal(p.dir), p.name)).value_or("");
    f.exists = !found.empty();
    f.path = f.exists ? absolutePath(found) : absolutePath(hostCreatePath(fs, p.dir, p.name));
    files.push_back(f);
  }
  return files;
}

std::vector<SharedFile> createMissingSharedFiles(FileSystem& fs, const HostPaths& paths) {
  std::vector<SharedFile> made;
  // Taken by value, so the entry can be marked existing before it is returned. If a creation
  // throws, files made earlier stay on disk but are not reported.
  for (SharedFile f : sharedFiles(fs, paths)) {
    if (f.exists) continue;
    File file = openOrCreateFile(fs, f.path);
    FileGuard guard{file};
    closeFile(fs, file);
    f.exists = true;
    made.push_back(f);
  }
  return made;
}

}  // namespace twin
