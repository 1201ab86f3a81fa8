/*
 * Checks the account listing at two levels. Most tests write records to a temporary board, call
 * the listing code in-process and compare the collected text, or pass one record straight to the
 * flag formatter. The last runs the twinhost program on a board whose user file has a damaged
 * tail.
 */
#include "toolbox/user_listing.h"

#include <gtest/gtest.h>

#include "support/board.h"
#include "support/board_fixture.h"

namespace twin {

using namespace twin::test;

namespace {

// The lines of a listing.
std::vector<std::string> linesOf(const std::string& s) {
  // The text must end in a line feed, because each next start is computed from the line feed just
  // found.
  std::vector<std::string> out;
  size_t start = 0;
  while (start < s.size()) {
    size_t lf = s.find('\n', start);
    out.push_back(s.substr(start, lf - start));
    start = lf + 1;
  }
  return out;
}

// The table of the records as the listing gives it from a board's
// USERFILE.DAT.
std::string userTable(const std::vector<UserRecord>& users) {
  InsideBoard inside;
  writeUsers(inside.board, users);
  std::string out;
  // The listing arrives in pieces through the callback, so they are joined before a test looks at
  // whole lines.
  listUsers(inside.sys.fs, inside.paths, [&](const std::string& piece) { out += piece; });
  return out;
}

}  // namespace

TEST(UserTable, ShowsTheMaskNeverThePassword) {
  // The rows pin down edge cases: a blank password still shows eight stars, and level 0 counts as
  // inactive while -5 does not.
  std::vector<UserRecord> users = {
      makeUser({"Alpha", "Al A", "555-0001", "555-0002", "SECRET1", 20}, 1),
      makeUser({"Beta", "Bo B", "", "", "", 0}, 2),            // blank password, inactive
      makeUser({"Gamma", "Gus G", "", "", "Alpha", -5}, 3),    // a password that is also a handle
  };
  setField(users[0].bytes, userField::Flag('A'), "A");
  setField(users[0].bytes, userField::Flag('T'), "T");
  setInt32(users[2].bytes, userField::Credits, -7);
  std::string out = userTable(users);
  EXPECT_EQ(std::string::npos, out.find("SECRET"));
  std::vector<std::string> lines = linesOf(out);
  ASSERT_EQ(5u, lines.size());
  EXPECT_EQ("User  Handle  Real name  Voice phone  Data phone  Password  SL  Flags  Credits  Status", lines[0]);
  EXPECT_EQ("   1  Alpha   Al A       555-0001     555-0002    ********  20  AT         100", lines[1]);
  EXPECT_EQ("   2  Beta    Bo B                                ********   0  -          100  inactive", lines[2]);
  EXPECT_EQ("   3  Gamma   Gus G                               ********  -5  -           -7", lines[3]);
  EXPECT_EQ("3 accounts, 1 inactive", lines[4]);
  // "Alpha" stands once as a handle and never in the password column.
  EXPECT_EQ(lines[3].find("Alpha"), std::string::npos);
}

TEST(UserTable, HostBytesNeverReachTheOutputAsControlBytes) {
  // The literal is split after \x03 so that the 4 is not read as part of the hex escape; the
  // explicit length 2 keeps the leading NUL.
  UserRecord r = makeUser({"\x1b[2J\x07\x03" "4Evil", "Jos\x82", std::string("\x00\x08", 2), "", "", 10}, 1);
  std::string out = userTable({r});
  // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and fail.
  for (char c : out) EXPECT_TRUE(c == '\n' || uint8_t(c) >= 0x20) << int(c);
  EXPECT_NE(std::string::npos, out.find("\xe2\x86\x90[2J"));  // ESC as its arrow glyph
  EXPECT_NE(std::string::npos, out.find("Jos\xc3\xa9"));      // 0x82 as é
}

TEST(UserTable, FlagLetters) {
  UserRecord r = makeUser({"x", "", "", "", ""}, 1);
  EXPECT_EQ("-", flagLetters(r));
  setField(r.bytes, userField::Flag('Z'), "Z");
  setField(r.bytes, userField::Flag('B'), "B");
  setField(r.bytes, userField::Flag('C'), "x");  // not its letter: shown, but as unknown
  // Letters follow alphabetical slot order, although Z was set first.
  EXPECT_EQ("B?Z", flagLetters(r));
}

TEST(UserListing, NotesATrailingPartialRecord) {
  Board board = makeBoard();
  std::vector<UserRecord> users = {makeUser({"Alpha", "", "", "", "pw"}, 1)};
  writeUsers(board, users);
  std::string bytes = readFileBytes(board.dataDir + "/USERFILE.DAT") + std::string(100, 'x');
  writeFileBytes(board.dataDir + "/USERFILE.DAT", bytes);
  // Started from "/", so the board is found through the argument, not the current folder.
  RunResult r = runProgram(TWINHOST_EXE, {"users", board.root}, "/");
  EXPECT_EQ(0, r.exitCode) << r.errors;
  EXPECT_NE(std::string::npos, r.screen.find("1 account, 0 inactive\n"
                                             "(100 bytes after the last whole record are not an account)\n"));
  removeBoard(board);
}

}  // namespace twin
