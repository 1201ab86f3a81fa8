// A small board in a temporary folder for the tests: path record, user file,
// settings, network files; and a way to run the real programs on it.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/user_file.h"
#include "scan/match_list.h"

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

struct RunResult {
  int exitCode = -1;
  std::string screen;  // the plain dump of standard output
  std::string errors;  // standard error
};

// In a forked child: sets the fixed test clock, clears the fault plan,
// applies the extra environment (an empty value unsets the variable) and
// execs exe with args; exits 127 when the exec fails.
[[noreturn]] void execTestProgram(const std::string& exe, const std::vector<std::string>& args,
                                  const std::map<std::string, std::string>& env = {});

// Runs an executable in dir with the fixed test clock and the extra
// environment (an empty value unsets the variable); standard output is a
// pipe, so the screen comes as a dump.
RunResult runProgram(const std::string& exe, const std::vector<std::string>& args,
                     const std::string& dir, const std::map<std::string, std::string>& env = {});

// Runs an executable in dir with standard output on the file outPath
// (such as /dev/full or /dev/null; the screen stays empty) after inChild
// has run in the child, for example to set a resource limit.
RunResult runProgramWithOutput(const std::string& exe, const std::vector<std::string>& args, const std::string& dir,
                               const std::string& outPath, const std::function<void()>& inChild = {});

RunResult runTwinward(const Board& b, const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env = {});
RunResult runTwinroll(const Board& b, const std::map<std::string, std::string>& env = {});

// What a run sent to a real terminal, and its exit code.
struct TerminalRun {
  int exitCode = -1;
  std::string bytes;   // the terminal of standard output
  std::string errors;  // standard error's own terminal, with errorsApart
};

struct TerminalSetup {
  int rows = 25;
  int cols = 80;
  bool errorsApart = false;  // standard error on a second terminal
};

// Runs a program in dir on a pseudo-terminal (TERM=xterm, NO_COLOR unset)
// and collects every byte it sends; standard error goes to the same
// terminal, or with errorsApart to a terminal of its own.  A run that is
// still going after two minutes is killed and counts as a failure.
TerminalRun runOnTerminal(const std::string& exe, const std::vector<std::string>& args, const std::string& dir,
                          const std::map<std::string, std::string>& env = {}, TerminalSetup setup = {});

// Line r (1-based) of a plain screen dump, empty when absent.
std::string screenRow(const std::string& screen, int r);

// Turns "^C" into the 0x03 byte, for readable expected texts.
std::string coded(const std::string& s);

}  // namespace twin::test
