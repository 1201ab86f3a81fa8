// Names on Windows come whole from the system's UTF-16 forms, the command
// line and the environment: a board folder named with letters the ANSI code
// page lacks is found, not turned into a folder of look-alike letters.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/win_system.h"
#include "support/board.h"

namespace twin::test {

namespace {

// A board of a likely pair whose folder moves to a name with an omega once
// SYSPATHS.CFG names its folders as given (relative, or on a drive), and
// back when the test ends.
struct OmegaBoard {
  Board b = makeBoard();
  std::string named = b.root + " \xce\xa9";  // UTF-8
  explicit OmegaBoard(const char* drive) {
    writeUsers(b, {makeUser({"DarkKnight", "Robert Smith", "555-123-4567", "", "MARLIN", 20}),
                   makeUser({"D4rk_Kn1ght2", "Bob Smith", "(555)1234567", "", "MARLIN7", 20})});
    const std::string d = drive;
    writeFileBytes(b.root + "/SYSPATHS.CFG", sysPathsBytes(d + "DATA", d + "TEXT", d + "WORK", d + "MAIL"));
    moved = MoveFileW(wideText(b.root).c_str(), wideText(named).c_str());
    EXPECT_TRUE(moved) << GetLastError();
  }
  ~OmegaBoard() {
    if (moved) MoveFileW(wideText(named).c_str(), wideText(b.root).c_str());
    removeBoard(b);
  }
  bool moved = false;
};

TEST(TwinhostArguments, AFolderNamedBeyondTheAnsiCodePageIsFound) {
  OmegaBoard o("");
  ASSERT_TRUE(o.moved);
  const std::string parent = o.b.root.substr(0, o.b.root.find_last_of('/'));
  RunResult similar = runProgram(TWINHOST_EXE, {"similar", o.named, "--json"}, parent);
  EXPECT_EQ(0, similar.exitCode) << similar.errors;
  EXPECT_NE(std::string::npos, similar.screen.find("D4rk_Kn1ght2")) << similar.screen;
  RunResult dupes = runProgram(TWINHOST_EXE, {"dupes", o.named}, parent);
  EXPECT_EQ(0, dupes.exitCode) << dupes.errors;
}

// Drive Q:, which the variable makes the folder with the omega.
TEST(DriveVariable, AFolderNamedBeyondTheAnsiCodePageIsTheDrive) {
  OmegaBoard o("Q:\\");
  ASSERT_TRUE(o.moved);
  RunResult r = runProgram(TWINHOST_EXE, {"similar", "--json"}, o.named, {{"TWINWARD_DRIVE_Q", o.named}});
  EXPECT_EQ(0, r.exitCode) << r.errors;
  EXPECT_NE(std::string::npos, r.screen.find("D4rk_Kn1ght2")) << r.screen;
}

// Run from a folder of its own: SYSPATHS.CFG and TWINWARD.CFG are found only
// through PATH.
TEST(PathVariable, AFolderNamedBeyondTheAnsiCodePageIsSearched) {
  OmegaBoard o("Q:\\");
  ASSERT_TRUE(o.moved);
  const std::string elsewhere = o.named + "/elsewhere";
  ASSERT_TRUE(CreateDirectoryW(wideText(elsewhere).c_str(), nullptr)) << GetLastError();
  RunResult r = runProgram(TWINWARD_EXE, {"1"}, elsewhere, {{"PATH", o.named}, {"TWINWARD_DRIVE_Q", o.named}});
  EXPECT_NE(std::string::npos, screenRow(r.screen, 9).find("User #1 Loaded")) << r.screen << r.errors;
  RemoveDirectoryW(wideText(elsewhere).c_str());
}

}  // namespace

}  // namespace twin::test
