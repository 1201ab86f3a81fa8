// A small board in a temporary folder for the tests: path record, user file,
// settings, network files; and a way to run the real programs on it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "host/user_file.h"
#include "scan/match_list.h"
#include "support/program_run.h"

namespace twin::test {

// The reasons two accounts match, named: {.handle = true, .phone = true}.
struct Reasons {
  bool handle = false, name = false, phone = false, password = false;
  bool any() const { return handle || name || phone || password; }
};

// The same reasons as the mask a match keeps.
inline ReasonMask maskOf(const Reasons& r) {
  return ReasonMask((r.handle ? kSameHandle : 0) | (r.name ? kSameName : 0) | (r.phone ? kSamePhone : 0) |
                    (r.password ? kSamePassword : 0));
}

struct TestUser {
  std::string handle;
  std::string realName;
  std::string voicePhone;
  std::string dataPhone;
  std::string password;
  int16_t securityLevel = 10;
};

// A record whose host bytes hold a pattern, so that a rewrite that loses
// them shows; the named fields set from u.
UserRecord makeUser(const TestUser& u, int seed = 1);

struct Board {
  std::string root;  // the board's folder; programs run with it as current directory
  std::string dataDir;
  std::string textDir;
  std::string workDir;
  std::string mailDir;
};

// A board with DATA, TEXT, WORK and MAIL folders, SYSPATHS.CFG naming them
// (absolute paths), NETWORKS.LST "1,1,VNET", NET.1 with node "1701", an
// empty EMAIL.DAT and EMAIL.BIN and a TWINWARD.CFG holding config.
Board makeBoard(const std::string& config = "", const std::string& parent = "/tmp");
void removeBoard(const Board& b);

void writeUsers(const Board& b, const std::vector<UserRecord>& users);
std::vector<UserRecord> readUsers(const Board& b);

void writeFileBytes(const std::string& path, const std::string& bytes);
std::string readFileBytes(const std::string& path);
bool fileExists(const std::string& path);

// A file's bytes and modification time, and every file under a folder by
// its path below it.
struct FileState {
  std::string bytes;
  int64_t modifiedNs = 0;
  bool operator==(const FileState&) const = default;
};
using FileTree = std::map<std::string, FileState>;
FileTree snapshotTree(const std::string& dir);

// The SYSPATHS.CFG bytes for the given directory values.
std::string sysPathsBytes(const std::string& dataDir, const std::string& textDir,
                          const std::string& workDir, const std::string& mailDir);

RunResult runTwinward(const Board& b, const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env = {});
RunResult runTwinroll(const Board& b, const std::map<std::string, std::string>& env = {});

// Line r (1-based) of a plain screen dump, empty when absent.
std::string screenRow(const std::string& screen, int r);

// Turns "^C" into the 0x03 byte, for readable expected texts.
std::string coded(const std::string& s);

}  // namespace twin::test
