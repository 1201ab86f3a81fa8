// Names on Windows come whole from the system's UTF-16 forms, the command
// line and the environment: a board folder named with letters the ANSI code
// page lacks is found, not turned into a folder of look-alike letters.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/win_system.h"
#include "support/board.h"

namespace twin::test {

namespace {

TEST(TwinhostArguments, AFolderNamedBeyondTheAnsiCodePageIsFound) {
  Board b = makeBoard();
  writeUsers(b, {makeUser({"DarkKnight", "Robert Smith", "555-123-4567", "", "MARLIN", 20}),
                 makeUser({"D4rk_Kn1ght2", "Bob Smith", "(555)1234567", "", "MARLIN7", 20})});
  // Folders relative to the board, which then moves to a name with an omega.
  writeFileBytes(b.root + "/SYSPATHS.CFG", sysPathsBytes("DATA", "TEXT", "WORK", "MAIL"));
  const std::string named = b.root + " \xce\xa9";  // UTF-8
  ASSERT_TRUE(MoveFileW(wideText(b.root).c_str(), wideText(named).c_str())) << GetLastError();
  const std::string parent = b.root.substr(0, b.root.find_last_of('/'));
  RunResult similar = runProgram(TWINHOST_EXE, {"similar", named, "--json"}, parent);
  EXPECT_EQ(0, similar.exitCode) << similar.errors;
  EXPECT_NE(std::string::npos, similar.screen.find("D4rk_Kn1ght2")) << similar.screen;
  RunResult dupes = runProgram(TWINHOST_EXE, {"dupes", named}, parent);
  EXPECT_EQ(0, dupes.exitCode) << dupes.errors;
  MoveFileW(wideText(named).c_str(), wideText(b.root).c_str());
  removeBoard(b);
}

TEST(DriveVariable, AFolderNamedBeyondTheAnsiCodePageIsTheDrive) {
  Board b = makeBoard();
  writeUsers(b, {makeUser({"DarkKnight", "Robert Smith", "555-123-4567", "", "MARLIN", 20}),
                 makeUser({"D4rk_Kn1ght2", "Bob Smith", "(555)1234567", "", "MARLIN7", 20})});
  // The board's folders on drive Q:, which the variable makes a folder with
  // an omega in its name.
  writeFileBytes(b.root + "/SYSPATHS.CFG", sysPathsBytes("Q:\\DATA", "Q:\\TEXT", "Q:\\WORK", "Q:\\MAIL"));
  const std::string named = b.root + " \xce\xa9";  // UTF-8
  ASSERT_TRUE(MoveFileW(wideText(b.root).c_str(), wideText(named).c_str())) << GetLastError();
  RunResult r = runProgram(TWINHOST_EXE, {"similar", "--json"}, named, {{"TWINWARD_DRIVE_Q", named}});
  EXPECT_EQ(0, r.exitCode) << r.errors;
  EXPECT_NE(std::string::npos, r.screen.find("D4rk_Kn1ght2")) << r.screen;
  MoveFileW(wideText(named).c_str(), wideText(b.root).c_str());
  removeBoard(b);
}

TEST(PathVariable, AFolderNamedBeyondTheAnsiCodePageIsSearched) {
  Board b = makeBoard();
  writeUsers(b, {makeUser({"DarkKnight", "Robert Smith", "555-123-4567", "", "MARLIN", 20})});
  writeFileBytes(b.root + "/SYSPATHS.CFG", sysPathsBytes("Q:\\DATA", "Q:\\TEXT", "Q:\\WORK", "Q:\\MAIL"));
  const std::string named = b.root + " \xce\xa9";  // UTF-8
  ASSERT_TRUE(MoveFileW(wideText(b.root).c_str(), wideText(named).c_str())) << GetLastError();
  // Run from a folder of its own: SYSPATHS.CFG and TWINWARD.CFG are found
  // only through PATH.
  const std::string elsewhere = named + "/elsewhere";
  ASSERT_TRUE(CreateDirectoryW(wideText(elsewhere).c_str(), nullptr)) << GetLastError();
  RunResult r = runProgram(TWINWARD_EXE, {"1"}, elsewhere, {{"PATH", named}, {"TWINWARD_DRIVE_Q", named}});
  EXPECT_NE(std::string::npos, screenRow(r.screen, 9).find("User #1 Loaded")) << r.screen << r.errors;
  RemoveDirectoryW(wideText(elsewhere).c_str());
  MoveFileW(wideText(named).c_str(), wideText(b.root).c_str());
  removeBoard(b);
}

}  // namespace

}  // namespace twin::test
