#include "toolbox/board_folder.h"

#include "frame/terminal_text.h"
#include "host/host_failure.h"
#include "host/user_file.h"
#include "platform/dos_path.h"
#include "platform/terminal_codes.h"
#include "platform/text_file.h"
#include "toolbox/sample_config.h"

namespace twin {

// Reads the path record of the folder's SYSPATHS.CFG, refusing a folder
// without one and a file too short to hold one.
HostPaths readBoardPaths(FileSystem& fs, const std::string& shownDir) {
  try {
    return readPathRecordFile(fs, {.folder = "", .thenPath = false});
  } catch (const HostFailure& failure) {
    if (failure.kind == HostFailure::Kind::PathRecordShort)
      throw ToolError{shownDir + "/SYSPATHS.CFG is shorter than " + std::to_string(kHostPathsSize) + " bytes"};
    throw ToolError{"no SYSPATHS.CFG in " + shownDir + ": not a board folder"};
  }
}

std::string boardUserFile(FileSystem& fs, const HostPaths& paths) {
  try {
    return findUserFile(fs, paths);
  } catch (const HostFailure&) {
    throw ToolError{"no USERFILE.DAT: " + whereLookedFor("USERFILE.DAT", "DataDir", dataDir(paths))};
  }
}

// A folder without a path record, or with one too short to hold DataDir,
// names no user file.
CreationPolicy folderCreationPolicy(FileSystem& fs, const std::string& folder) {
  std::optional<std::string> userFile;
  try {
    userFile = lookForUserFile(fs, readPathRecordFile(fs, {.folder = folder, .thenPath = false}), folder);
  } catch (const HostFailure&) {
  }
  return creationPolicyFor(userFile.value_or(""));
}

// Fills a record with spaces and sets the four directory fields.
std::string pathRecordBytes(const std::string& dataDir, const std::string& textDir,
                            const std::string& workDir, const std::string& mailDir) {
  std::array<uint8_t, kHostPathsSize> rec;
  rec.fill(' ');
  setField(rec, pathField::DataDir, dataDir);
  setField(rec, pathField::TextDir, textDir);
  setField(rec, pathField::WorkDir, workDir);
  setField(rec, pathField::MailDir, mailDir);
  return std::string(reinterpret_cast<const char*>(rec.data()), rec.size());
}

// Accepts printable ASCII without spaces and address marks.
bool validNodeAddress(const std::string& node) {
  if (node.empty() || node.size() > 10) return false;
  for (char c : node)
    if (c <= ' ' || c > '~' || c == '#' || c == '@' || c == '*' || c == ',') return false;
  return true;
}

// Checks first that nothing would be overwritten, then makes the folders
// and writes every file.
std::vector<std::string> createBoard(FileSystem& fs, const std::string& dir, const std::string& node) {
  struct NewFile {
    std::string path;  // relative to dir
    std::string bytes;
  };
  const std::vector<NewFile> files = {
      {"SYSPATHS.CFG", pathRecordBytes("DATA", "TEXT", "WORK", "MAIL")},
      {"TWINWARD.CFG", sampleConfigText()},
      {"DATA/USERFILE.DAT", ""},
      {"DATA/NETWORKS.LST", "1,1,VNET\r\n"},
      {"DATA/NET.1", "NODE ID: " + node + "\r\n"},
      {"MAIL/EMAIL.DAT", ""},
      {"MAIL/EMAIL.BIN", ""},
      // Empty, so that a DOS emulator started on the board already lists
      // them: it does not see files that appear while it runs.
      {"DATA/RESTRICT.CBV", ""},
      {"DATA/SPOOL.NET", ""},
  };
  for (const NewFile& f : files)
    if (lookupPath(fs, joinPath(dir, f.path)))
      throw ToolError{joinPath(dir, f.path) + " exists already; twinhost new makes a board only " +
                      "where there is none"};
  makeDirectory(fs, dir);
  for (const char* sub : {"DATA", "TEXT", "WORK", "MAIL"}) makeDirectory(fs, joinPath(dir, sub));
  std::vector<std::string> made;
  for (const NewFile& f : files) {
    writeNewFile(fs, joinPath(dir, f.path), f.bytes);
    made.push_back(f.path);
  }
  return made;
}

}  // namespace twin
