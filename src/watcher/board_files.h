// The board as the checker finds it from the board's folder, and the
// shared files the checker may create there.
#pragma once

#include <string>
#include <vector>

#include "host/host_paths.h"
#include "platform/files.h"

namespace twin {

// Something about the board that keeps the watcher from following it; it
// tries again later.
struct BoardProblem {
  std::string message;
};

// The board's path record and the USERFILE.DAT it leads to.
struct BoardView {
  HostPaths paths;
  std::string userFile;  // absolute
  std::string userDir;   // its folder
};

// The problem of a USERFILE.DAT that is not there.
BoardProblem userFileMissing(const HostPaths& paths);

// Finds SYSPATHS.CFG and USERFILE.DAT from the current directory as the
// checker does; throws BoardProblem when either is missing.
BoardView locateBoard(FileSystem& fs);

// Reads SYSPATHS.CFG found from the current directory (then the PATH).
HostPaths readBoardPathRecord(FileSystem& fs);

// A file that a check appends to and creates when it is missing.
struct SharedFile {
  std::string name;  // its DOS name, as the programs create it
  std::string path;  // where it is, or where a check would create it
  bool exists = false;
};

// RESTRICT.CBV, EMAIL.DAT, EMAIL.BIN and SPOOL.NET, each looked for where
// the checker looks for it (the current directory, then DataDir or
// MailDir; EMAIL.BIN only in MailDir).
std::vector<SharedFile> sharedFiles(FileSystem& fs, const HostPaths& paths);

// Creates the missing ones empty where the checker would; returns them.
std::vector<SharedFile> createMissingSharedFiles(FileSystem& fs, const HostPaths& paths);

}  // namespace twin
