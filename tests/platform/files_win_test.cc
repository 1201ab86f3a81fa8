// The Windows file layer: host files stay open to the board (the emulator
// opens them for reading and writing, denying nothing) while our runs work
// on them; our own lock is no lock on the host file's bytes; positioned
// transfers leave the file position alone; a replacement is one step.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/files.h"
#include "platform/win_system.h"
#include "support/board.h"

namespace twin::test {

namespace {

// Opens the file as a DOS emulator does with fopen(..., "r+b"): reading and
// writing, sharing reading and writing (deny-none), not deleting.
HANDLE openAsEmulator(const std::string& path) {
  return CreateFileW(wideText(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A folder of its own for each test.
struct WinFilesTest : ::testing::Test {
  std::string dir;
  void SetUp() override {
    dir = (std::filesystem::temp_directory_path() / ("twf-" + std::to_string(GetCurrentProcessId()))).generic_string();
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
};

}  // namespace

// While checks run (each reading the user file, posting mail, twitting),
// the emulator holds USERFILE.DAT open the whole time and opens it again
// and again beside them: no open is ever refused and every check ends well.
TEST(EmulatorBeside, OpensOfTheUserFileAreNeverRefusedWhileChecksRun) {
  Board b = makeBoard("TWITALL=1\r\n");
  std::vector<UserRecord> users;
  for (int i = 0; i < 200; ++i)
    users.push_back(makeUser({"Caller " + std::to_string(i % 50), "Real " + std::to_string(i), "555-0100", "", "pw"}, i));
  writeUsers(b, users);
  const std::string userFile = b.dataDir + "/USERFILE.DAT";
  HANDLE held = openAsEmulator(userFile);
  ASSERT_NE(INVALID_HANDLE_VALUE, held) << GetLastError();
  std::atomic<bool> done{false};
  std::atomic<int> opened{0}, refused{0};
  std::thread emulator([&] {
    while (!done) {
      HANDLE h = openAsEmulator(userFile);
      if (h == INVALID_HANDLE_VALUE) {
        ++refused;
      } else {
        char record[1048];
        DWORD n = 0;
        ReadFile(h, record, sizeof record, &n, nullptr);
        CloseHandle(h);
        ++opened;
      }
    }
  });
  for (int k : {200, 150, 100, 50}) {
    RunResult r = runTwinward(b, {std::to_string(k)});
    EXPECT_EQ(0, r.exitCode) << k << ": " << r.errors << r.screen;
  }
  done = true;
  emulator.join();
  CloseHandle(held);
  EXPECT_GT(opened.load(), 0);
  EXPECT_EQ(0, refused.load());
  removeBoard(b);
}

// The near-duplicate passes (twinhost similar, twinward with SIMILAR=) read
// the user file while the emulator holds it open for reading and writing,
// on a board whose folder has spaces and letters beyond ASCII.
TEST(EmulatorBeside, TheNearDuplicatePassesReadTheUserFileItHolds) {
  // The test's helpers take narrow paths in the ANSI code page, where
  // 0xFC is u with diaeresis.
  if (GetACP() != 1252) GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not 1252";
  // SYSPATHS.CFG holds at most 40 bytes a folder: a short one.
  const std::string folder = "C:/tw f\xfc " + std::to_string(GetCurrentProcessId());
  std::filesystem::create_directories(folder);
  Board b = makeBoard("SIMILAR=0.5\r\n", folder);
  std::vector<UserRecord> users;
  for (int i = 0; i < 30; ++i)
    users.push_back(makeUser({"Filler" + std::string(1, char('B' + i % 20)) + char('B' + i / 20),
                              "Ann Abbot" + std::string(1, char('C' + i)), "212-" + std::to_string(300 + i) + "-1000",
                              "", "PW" + std::to_string(i), 20},
                             i));
  users.push_back(makeUser({"DarkKnight", "Robert Smith", "555-123-4567", "", "MARLIN", 20}));   // 31
  users.push_back(makeUser({"D4rk_Kn1ght2", "Bob Smith", "(555)1234567", "", "MARLIN7", 20}));  // 32
  writeUsers(b, users);
  HANDLE held = openAsEmulator(b.dataDir + "/USERFILE.DAT");
  ASSERT_NE(INVALID_HANDLE_VALUE, held) << GetLastError();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"similar", "--json"}, {"similar", "--account", "32"}, {"dupes", "--json"}}) {
    RunResult r = runProgram(TWINHOST_EXE, args, b.root);
    EXPECT_EQ(0, r.exitCode) << args[0] << ": " << r.errors;
    if (args[0] == "similar") {
      EXPECT_NE(std::string::npos, r.screen.find("D4rk_Kn1ght2")) << r.screen;
    }
  }
  RunResult r = runTwinward(b, {"32"});
  EXPECT_EQ(0, r.exitCode) << r.errors << r.screen;
  EXPECT_NE(std::string::npos, readFileBytes(b.workDir + "/S32.DUP").find("Likely Dupe"));
  CloseHandle(held);
  removeBoard(b);
  std::filesystem::remove_all(folder);
}

// Our lock between two open files of one path (in any case) holds back the
// second, yet the emulator still reads and writes every byte of the file.
TEST_F(WinFilesTest, OurLockIsNoLockOnTheFilesBytes) {
  const std::string path = dir + "/EMAIL.DAT";
  writeFileBytes(path, std::string(64, 'a'));
  FileSystem fs;
  File first = openFile(fs, path, OpenMode::ReadWrite);
  File second = openFile(fs, dir + "/email.dat", OpenMode::ReadWrite);
  lockFile(fs, first);
  EXPECT_FALSE(tryLockFile(fs, second));
  HANDLE h = openAsEmulator(path);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  OVERLAPPED at{};
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(h, "BB", 2, &n, &at)) << GetLastError();
  char back[64];
  EXPECT_TRUE(ReadFile(h, back, sizeof back, &n, &at)) << GetLastError();
  CloseHandle(h);
  unlockFile(fs, first);
  EXPECT_TRUE(tryLockFile(fs, second));
  closeFile(fs, second);  // closing releases the lock too
  EXPECT_TRUE(tryLockFile(fs, first));
  closeFile(fs, first);
  EXPECT_EQ("BB" + std::string(62, 'a'), readFileBytes(path));
}

// readAt and writeAt leave the position where reads and writes go on.
TEST_F(WinFilesTest, PositionedTransfersKeepTheFilePosition) {
  const std::string path = dir + "/USERFILE.DAT";
  writeFileBytes(path, "0123456789");
  FileSystem fs;
  File f = openFile(fs, path, OpenMode::ReadWrite);
  char two[2];
  readExact(fs, f, two, 2);
  char at[3];
  EXPECT_EQ(3u, readAt(fs, f, 6, at, 3));
  EXPECT_EQ("678", std::string(at, 3));
  writeAt(fs, f, 8, "xy", 2);
  readExact(fs, f, two, 2);
  EXPECT_EQ("23", std::string(two, 2));
  EXPECT_EQ(0u, readAt(fs, f, 10, at, 3));
  closeFile(fs, f);
  EXPECT_EQ("01234567xy", readFileBytes(path));
}

// Appends land at the end another writer left, and say where.
TEST_F(WinFilesTest, AppendsLandAtTheEndAnotherWriterLeft) {
  const std::string path = dir + "/EMAIL.BIN";
  writeFileBytes(path, "abc");
  FileSystem fs;
  File f = openForAppend(fs, path);
  EXPECT_EQ(3u, appendBytes(fs, f, "de", 2));
  HANDLE h = openAsEmulator(path);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  OVERLAPPED end{};
  end.Offset = 5;
  DWORD n = 0;
  WriteFile(h, "XYZ", 3, &n, &end);
  CloseHandle(h);
  EXPECT_EQ(8u, appendBytes(fs, f, "f", 1));
  closeFile(fs, f);
  EXPECT_EQ("abcdeXYZf", readFileBytes(path));
}

// A replacement takes the old file's place in one step.  While another
// program holds the old file open, Windows refuses the rename: that is an
// input/output failure, and the old file stays whole.
TEST_F(WinFilesTest, ReplacementTakesThePlaceOrFailsLeavingTheOldFileWhole) {
  const std::string path = dir + "/RESTRICT.CBV";
  writeFileBytes(path, "old");
  FileSystem fs;
  File original = openFile(fs, path, OpenMode::Read);
  File repl = createReplacement(fs, original, dir + "/RESTRICT.$$$");
  writeAll(fs, repl, "new!", 4);
  syncFile(fs, repl);
  closeFile(fs, repl);
  HANDLE board = openAsEmulator(path);
  ASSERT_NE(INVALID_HANDLE_VALUE, board);
  EXPECT_THROW(renameFile(fs, dir + "/RESTRICT.$$$", path), IoError);
  CloseHandle(board);
  EXPECT_EQ("old", readFileBytes(path));
  closeFile(fs, original);
  renameFile(fs, dir + "/RESTRICT.$$$", path);
  EXPECT_EQ("new!", readFileBytes(path));
  EXPECT_FALSE(fileExists(dir + "/RESTRICT.$$$"));
}

// A private file is gone once it is closed; an existing name is refused to
// an exclusive creation and left as it was.
TEST_F(WinFilesTest, PrivateFileGoesWithItsCloseAndExclusiveCreationRefusesAName) {
  FileSystem fs;
  File priv = createPrivateFile(fs, dir + "/S1.DUP");
  ASSERT_GE(priv.fd, 0);
  writeAll(fs, priv, "spooled", 7);
  EXPECT_EQ(7u, fileSize(fs, priv));
  closeFile(fs, priv);
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  writeFileBytes(dir + "/1.DUP", "keep");
  try {
    createExclusive(fs, dir + "/1.dup");
    ADD_FAILURE() << "an existing file was created again";
  } catch (const IoError& e) {
    EXPECT_EQ(EEXIST, e.err);
  }
  EXPECT_EQ("keep", readFileBytes(dir + "/1.DUP"));
}

}  // namespace twin::test
