// A board's folder as twinhost sees it: entering it, reading its path
// record, and making a new empty board.
#pragma once

#include <string>
#include <vector>

#include "host/host_paths.h"
#include "platform/directories.h"
#include "platform/files.h"

namespace twin {

// An orderly refusal of twinhost: the message goes to standard error and
// the exit code is 1.
struct ToolError {
  std::string message;
};

// Reads SYSPATHS.CFG of the current directory (no PATH search: twinhost
// looks at one board); refuses a folder without one.
HostPaths readBoardPaths(FileSystem& fs, const std::string& shownDir);

// The board's USERFILE.DAT, found as the programs find it; refuses a board
// without one, saying where it was looked for.
std::string boardUserFile(FileSystem& fs, const HostPaths& paths);

// What a file made in folder ("" the current one) is given: the creation
// policy of the board whose SYSPATHS.CFG is there (its USERFILE.DAT in the
// folder, else in DataDir), else the folder's owner and the umask's bits.
CreationPolicy folderCreationPolicy(FileSystem& fs, const std::string& folder);

// The 360 bytes of a path record with the four directory fields set and
// every other byte a space.
std::string pathRecordBytes(const std::string& dataDir, const std::string& textDir,
                            const std::string& workDir, const std::string& mailDir);

// Checks a node address for NET.1: 1 to 10 printable characters, none of
// them a space or one of the address marks "#", "@", "*" and ",".
bool validNodeAddress(const std::string& node);

// Creates an empty board in dir (made when absent): SYSPATHS.CFG with the
// relative directories DATA, TEXT, WORK and MAIL, an empty USERFILE.DAT,
// NETWORKS.LST with network 1 of type 1, NET.1 with the node, an empty
// EMAIL.DAT and EMAIL.BIN, an empty RESTRICT.CBV and SPOOL.NET, and the
// sample TWINWARD.CFG.  Refuses when any
// of these files exists already.  Returns the files made, relative to dir.
std::vector<std::string> createBoard(FileSystem& fs, const std::string& dir, const std::string& node);

}  // namespace twin
