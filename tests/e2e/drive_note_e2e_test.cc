// A board whose path record names DOS drives: when the drive's
// TWINWARD_DRIVE_<L> is not set, every stop about a file in such a folder
// says so on a second line (row 13 and standard error), the first line as
// it always was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "support/board.h"
#include "support/board_fixture.h"
#include "watcher/board_files.h"

namespace twin::test {

namespace {

// "C:" and the folder with backslashes, as a DOS board writes it.
std::string onDriveC(std::string dir) {
  std::replace(dir.begin(), dir.end(), '/', '\\');
  return "C:" + dir;
}

struct DriveCase {
  const char* name;
  bool lister;
  bool underRoot;  // the folders as C:\DATA..., else C: and their full paths
  std::function<void(const Board&)> mutate;
  int exitCode;
  std::string first;  // standard error's first line; DIR stands for the data folder as read
  std::string below = {};  // under the root: the data folder below C:\DATA
};

}  // namespace

TEST(DriveNote, StopsAboutAFolderOfAnUnmappedDriveNameTheVariable) {
  if (access("/DATA", F_OK) == 0) GTEST_SKIP() << "/DATA exists here";
  const auto none = [](const Board&) {};
  const DriveCase cases[] = {
      {"the checker's network list", false, true, none, 1,
       "I/O error 2 (No such file or directory) opening /DATA/NETWORKS.LST"},
      {"the lister's report", true, true, none, 1, "I/O error 2 (No such file or directory) creating /DATA/TWINROLL.TXT"},
      {"a report that wraps on the screen", false, true, none, 1,
       "I/O error 2 (No such file or directory) opening /DATA/" + std::string(32, 'D') + "/NETWORKS.LST",
       std::string(32, 'D')},
      {"the checker without a user file", false, false,
       [](const Board& b) { unlink((b.dataDir + "/USERFILE.DAT").c_str()); }, 2, "twinward: USERFILE.DAT missing!"},
      {"the lister without a user file", true, false,
       [](const Board& b) { unlink((b.dataDir + "/USERFILE.DAT").c_str()); }, 2, "twinroll: USERFILE.DAT missing!"},
      {"a network not listed", false, false,
       [](const Board& b) { writeFileBytes(b.dataDir + "/NETWORKS.LST", "2,1,OTHER\r\n"); }, 2,
       "twinward: Network #1 Not Found in C:DIR\\NETWORKS.LST"},
      {"a network not installed", false, false, [](const Board& b) { unlink((b.dataDir + "/NET.1").c_str()); }, 2,
       "twinward: Network #1 is not installed!"},
  };
  for (const DriveCase& c : cases) {
    SCOPED_TRACE(c.name);
    Board b = makeBoard();
    writeUsers(b, {makeUser({"Alice", "Alice Smith", "555-0100", "", "pw1"}, 1)});
    const std::string data = c.underRoot ? "C:\\DATA" + (c.below.empty() ? "" : "\\" + c.below) : onDriveC(b.dataDir);
    writeFileBytes(b.root + "/SYSPATHS.CFG",
                   c.underRoot ? sysPathsBytes(data, "C:\\TEXT", "C:\\WORK", "C:\\MAIL")
                               : sysPathsBytes(data, onDriveC(b.textDir), onDriveC(b.workDir), onDriveC(b.mailDir)));
    c.mutate(b);
    const std::string exe = c.lister ? TWINROLL_EXE : TWINWARD_EXE;
    const std::vector<std::string> args = c.lister ? std::vector<std::string>{} : std::vector<std::string>{"1"};
    const std::map<std::string, std::string> unset = {{"TWINWARD_DRIVE_C", ""}, {"PATH", "/nonexistent"}};

    RunResult r = runProgram(exe, args, b.root, unset);
    EXPECT_EQ(c.exitCode, r.exitCode) << r.errors;
    std::string first = c.first;
    if (size_t at = first.find("C:DIR"); at != std::string::npos) first.replace(at, 5, data);
    const std::string note = std::string("TWINWARD_DRIVE_C is not set: ") + data + " was read as " +
                             (c.underRoot ? "/DATA" + (c.below.empty() ? "" : "/" + c.below) : b.dataDir);
    const std::string prefix = c.exitCode == 1 ? "" : c.lister ? "twinroll: " : "twinward: ";
    EXPECT_EQ(first + "\n" + prefix + note + "\n", r.errors);
    // On the line below the message, which may wrap, as may the note.
    const size_t shown = 11 + first.size() - prefix.size();  // "*** Error: " and the message
    const int below = 12 + int((shown + 79) / 80);
    EXPECT_EQ(note, (screenRow(r.screen, below) + screenRow(r.screen, below + 1)).substr(0, note.size())) << r.screen;

    // With the variable set, the same board runs (or stops without a note).
    r = runProgram(exe, args, b.root, {{"TWINWARD_DRIVE_C", c.underRoot ? b.root : "/"}, {"PATH", "/nonexistent"}});
    EXPECT_EQ(std::string::npos, r.errors.find("TWINWARD_DRIVE_C")) << r.errors;
    if (c.underRoot && c.below.empty()) {
      EXPECT_EQ(0, r.exitCode) << r.errors;
    }
    removeBoard(b);
  }
}

// The watcher's own message about a user file it cannot find says it too.
TEST(DriveNote, TheWatcherSaysWhyItFindsNoUserFile) {
  InsideBoard inside;
  const std::string data = "C:\\NOWHERE\\DATA";
  writeFileBytes(inside.board.root + "/SYSPATHS.CFG", sysPathsBytes(data, "C:\\TEXT", "C:\\WORK", "C:\\MAIL"));
  ASSERT_EQ(0, unsetenv("TWINWARD_DRIVE_C"));
  try {
    locateBoard(inside.sys.fs);
    ADD_FAILURE() << "found a user file";
  } catch (const BoardProblem& p) {
    EXPECT_EQ("USERFILE.DAT not found in the board folder or in DataDir \"C:\\NOWHERE\\DATA\" "
              "(TWINWARD_DRIVE_C is not set: C:\\NOWHERE\\DATA was read as /NOWHERE/DATA)",
              p.message);
  }
}

}  // namespace twin::test
