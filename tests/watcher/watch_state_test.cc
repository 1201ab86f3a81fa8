// The state file: its name per board, its default place, its text, and
// that a failed save leaves the old state whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "support/board.h"
#include "watcher/watch_state.h"

namespace twin {

namespace {

TEST(WatchState, FileNameIsTheBoardsPathWithItsSeparatorsAndOddBytesEscaped) {
  // The leading slash is dropped, the other slashes become "-", and a real "-" becomes %2D. So
  // /srv/bbs-1 gives srv-bbs%2D1 and /srv/bbs/1 gives srv-bbs-1, and the two boards do not share a
  // state. Other bytes are escaped one at a time, which makes two escapes of a two-byte UTF-8
  // letter.
  struct Case {
    const char* board;
    const char* name;
  } cases[] = {
      {"/srv/bbs", "srv-bbs.state"},
      {"/srv/bbs-1", "srv-bbs%2D1.state"},  // not the board /srv/bbs/1
      {"/srv/bbs/1", "srv-bbs-1.state"},
      {"/home/sys op/.bbs", "home-sys%20op-.bbs.state"},
      {"/x/../y", "x-..-y.state"},
      {"/", "-.state"},
      {"/b\xc3\xa4r", "b%C3%A4r.state"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.name, stateFileName(c.board)) << c.board;
}

// A path that escapes to more than a file name holds keeps a readable
// prefix and a hash of the whole path: bounded, and distinct per board.
TEST(WatchState, FileNameOfALongPathIsBoundedAndDistinct) {
  std::string wide = "/srv/";
  // 45 letters of two bytes, each byte escaped to three characters, make 270. With "srv-" and
  // ".state" the plain name would have 280 characters, although the path itself has just 95 bytes.
  for (int i = 0; i < 45; ++i) wide += "\xc3\xa9";
  std::set<std::string> names;
  // The first three paths share their long beginning and differ at the end, which the cut removes,
  // so the hash alone must tell them apart.
  for (const std::string& board : {wide, wide + "x", wide + "/1", std::string("/") + std::string(300, 'a')}) {
    std::string name = stateFileName(board);
    EXPECT_LE(name.size(), kStateNameMax) << board;
    EXPECT_EQ(0u, name.find(board[1] == 's' ? "srv-%C3%A9" : "aaaa")) << name;
    EXPECT_EQ(".state", name.substr(name.size() - 6));
    // Never cut inside an escape.
    size_t tilde = name.rfind('~');
    // The tilde divides the readable prefix from the hash.
    ASSERT_NE(std::string::npos, tilde);
    // A cut inside %C3 would leave "%" or "%C" before the tilde, so the two characters before it
    // must not be "%". A whole escape has its "%" three places before. The test for tilde < 3
    // keeps the indexes within the name.
    EXPECT_TRUE(tilde < 3 || (name[tilde - 1] != '%' && name[tilde - 2] != '%')) << name;
    names.insert(name);
  }
  EXPECT_EQ(4u, names.size());
}

TEST(WatchState, DefaultPlaceFollowsSystemdThenXdgThenHome) {
  // The environment is passed in as a map, so the cases do not depend on the machine.
  // STATE_DIRECTORY is used as it stands, and the first entry of a list with colons counts; the
  // other places get a twinward folder added. An empty variable counts as not set, and with no
  // place at all the result is empty.
  struct Case {
    std::map<std::string, std::string> env;
    const char* path;
  } cases[] = {
      {{{"STATE_DIRECTORY", "/var/lib/twinward"}, {"HOME", "/root"}}, "/var/lib/twinward/srv-bbs.state"},
      {{{"STATE_DIRECTORY", "/var/lib/a:/var/lib/b"}}, "/var/lib/a/srv-bbs.state"},
      {{{"XDG_STATE_HOME", "/h/st"}, {"HOME", "/h"}}, "/h/st/twinward/srv-bbs.state"},
      {{{"HOME", "/home/sysop"}}, "/home/sysop/.local/state/twinward/srv-bbs.state"},
      {{{"LOCALAPPDATA", "C:/Users/sysop/AppData/Local"}, {"HOME", "/h"}},
       "C:/Users/sysop/AppData/Local/twinward/srv-bbs.state"},
      {{{"STATE_DIRECTORY", ""}, {"HOME", "/h"}}, "/h/.local/state/twinward/srv-bbs.state"},
      {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.path, defaultStatePath("/srv/bbs", c.env));
}

TEST(WatchState, TextReadsBackAndOnlyWholeStatesParse) {
  for (WatchState s : {WatchState{0, 0, {}}, WatchState{56, 0, {}}, WatchState{56, 57, {}},
                       WatchState{2147483647, 3, {}}, WatchState{56, 0, {9}}, WatchState{56, 57, {3, 12, 40}}})
    EXPECT_EQ(s, parseStateText(stateText(s, "/srv/bbs")));
  // A board folder whose name holds a line end still gives a state that reads back.
  const WatchState odd{56, 0, {}};
  // Written as it is, the line end in the folder name would put "last 9" on a line of its own,
  // where it could be read as state.
  EXPECT_EQ(odd, parseStateText(stateText(odd, "/srv/bbs\nlast 9")));
  // The waiting users come out in rising order, 3 before 12, though they were given the other way
  // round.
  EXPECT_EQ("# twinwatch state of /srv/bbs\nlast 56\nchecking 57\nwaiting 3 12\n",
            stateText(WatchState{56, 57, {12, 3}}, "/srv/bbs"));
  // The second file number is the largest a 64-bit unsigned value holds, and the digest starts
  // with a zero digit that must be kept. The zero for the user being checked leaves out the
  // "checking" line.
  WatchState known{56, 0, {3}, 2049, 18446744073709551615ull, 0x0123456789abcdefull};
  EXPECT_EQ("# twinwatch state of /srv/bbs\nlast 56\nwaiting 3\nfile 2049 18446744073709551615\ndigest 0123456789abcdef\n",
            stateText(known, "/srv/bbs"));
  EXPECT_EQ(known, parseStateText(stateText(known, "/srv/bbs")));
  // A text without its last line end is refused because it may be cut: "last 56" cut after the 5
  // would otherwise pass as user 5. The file numbers and the digest are accepted just as a pair.
  const char* damaged[] = {"", "\n", "last\n", "last 5", "last 5\nchecking 6", "last +5\n", "last 0x5\n",
                           "last 5 \n", "last 2147483648\n", "checking 3\n", "last 1\nfoo 2\n", "LAST 5\n",
                           "last 5\nwaiting \n", "last 5\nwaiting 3  4\n", "last 5\nwaiting 0\n",
                           "last 5\nwaiting 3 \n", "last 5\nwaiting 3\nwaiting 4\n",
                           "last 5\nfile 1 2\n", "last 5\ndigest 0123456789abcdef\n",
                           "last 5\nfile 1\ndigest 0123456789abcdef\n", "last 5\nfile 1 2\ndigest 12\n",
                           "last 5\nfile 1 -2\ndigest 0123456789abcdef\n"};
  for (const char* text : damaged) EXPECT_FALSE(parseStateText(text)) << text;
}

struct StateFolder : ::testing::Test {
  std::string dir = test::makeBoard().root;
  // Neither deep nor er exists yet, so a save has to make both folders.
  std::string path = dir + "/deep/er/board.state";
  ~StateFolder() override { std::filesystem::remove_all(dir); }
};

TEST_F(StateFolder, SaveMakesTheFolderAndLoadReadsItBack) {
  FileSystem fs;
  // No state file yet is a normal first start: the result is empty and nothing is thrown.
  EXPECT_FALSE(loadState(fs, path));
  saveState(fs, path, WatchState{7, 8, {}}, "/srv/bbs");
  EXPECT_EQ((WatchState{7, 8, {}}), loadState(fs, path));
  // A finished save must leave no .new file beside the state.
  EXPECT_FALSE(std::filesystem::exists(path + ".new"));
}

// Every file operation of a save in turn fails: the file holds the old
// state or the new one, never a part or nothing.
TEST_F(StateFolder, FailedSaveLeavesTheOldStateWhole) {
  FileSystem fs;
  saveState(fs, path, WatchState{7, 0, {}}, "/srv/bbs");
  // k is the number of the operation that fails. The loop has no upper limit of its own: it ends
  // at the first k beyond the last operation of a save, when the save succeeds.
  for (long k = 1;; ++k) {
    FileSystem faulty;
    faulty.faults.failAt = k;
    faulty.faults.shortIo = false;
    bool failed = false;
    try {
      saveState(faulty, path, WatchState{8, 9, {}}, "/srv/bbs");
    } catch (const IoError&) {
      failed = true;
    }
    // The result is read through the file system without faults, so a failure here can only come
    // from what the save left on disk.
    std::optional<WatchState> s = loadState(fs, path);
    ASSERT_TRUE(s) << "operation " << k;
    if (!failed) {
      EXPECT_EQ((WatchState{8, 9, {}}), *s);
      break;
    }
    // Both states are right after an error, since the operation that failed may come before or
    // after the new state has taken the old one's place.
    EXPECT_TRUE(*s == (WatchState{7, 0, {}}) || *s == (WatchState{8, 9, {}})) << "operation " << k;
    // Puts the old state back, as a failed save may already have stored the new one and the next
    // round could then not tell the two apart.
    saveState(fs, path, WatchState{7, 0, {}}, "/srv/bbs");
  }
}

}  // namespace

}  // namespace twin
