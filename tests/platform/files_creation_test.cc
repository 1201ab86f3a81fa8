// What the files and folders a run creates are given, and the names that
// are never written through: run as root on a folder another account owns,
// as a run of a root service on a board is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/directories.h"
#include "platform/files.h"
#include "platform/text_file.h"

namespace twin {
namespace {

constexpr uid_t kBoardUid = 12345;
constexpr gid_t kBoardGid = 12346;

struct Owned {
  uid_t uid;
  gid_t gid;
  mode_t bits;
  bool operator==(const Owned&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Owned& o) {
  return os << o.uid << ":" << o.gid << " " << std::oct << o.bits << std::dec;
}

// The owner, group and permission bits of a name (a link not followed).
Owned ownedOf(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(0, ::lstat(path.c_str(), &st)) << path;
  return Owned{st.st_uid, st.st_gid, mode_t(st.st_mode & 07777)};
}

bool isLinkAt(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

class CreationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "giving files away needs root";
    char tmpl[] = "/tmp/twin_create_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    top = tmpl;
    board = top + "/board";
    outside = top + "/outside";
    ASSERT_EQ(0, ::mkdir(board.c_str(), 0755));
    ASSERT_EQ(0, ::chown(board.c_str(), kBoardUid, kBoardGid));
    ASSERT_EQ(0, ::mkdir(outside.c_str(), 0700));
    put(outside + "/secret", "root's own bytes\n");
  }
  void TearDown() override {
    if (!top.empty()) std::filesystem::remove_all(top);
  }

  static void put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The policy of a board whose USERFILE.DAT has the given bits.
  CreationPolicy policyWithBits(mode_t bits) {
    const std::string userFile = board + "/USERFILE.DAT";
    put(userFile, "");
    EXPECT_EQ(0, ::chmod(userFile.c_str(), bits));
    CreationPolicy p = creationPolicyFor(userFile);
    ::unlink(userFile.c_str());
    return p;
  }

  std::string top, board, outside;
  FileSystem fs;
};

// One way of creating a file, and what it leaves in the file.
struct Creation {
  const char* name;
  std::function<void(FileSystem&, const std::string&)> create;
};

void writeThrough(FileSystem& fs, File f, const std::string& bytes) {
  FileGuard guard{f};
  writeAll(fs, f, bytes.data(), bytes.size());
  closeFile(fs, f);
}

const Creation kCreations[] = {
    {"createFile", [](FileSystem& fs, const std::string& p) { writeThrough(fs, createFile(fs, p), "x"); }},
    {"openOrCreateFile", [](FileSystem& fs, const std::string& p) { writeThrough(fs, openOrCreateFile(fs, p), "x"); }},
    {"openForAppend", [](FileSystem& fs, const std::string& p) { writeThrough(fs, openForAppend(fs, p), "x"); }},
    {"createExclusive", [](FileSystem& fs, const std::string& p) { writeThrough(fs, createExclusive(fs, p), "x"); }},
    {"openOwnFile", [](FileSystem& fs, const std::string& p) { writeThrough(fs, openOwnFile(fs, p), "x"); }},
    {"writeFreshFile", [](FileSystem& fs, const std::string& p) { writeFreshFile(fs, p, std::string("x")); }},
};

// A board kept private and a board its emulator's group shares: every way
// of creating a file gives the folder's owner and group and the user
// file's read and write bits, whatever the umask.
TEST_F(CreationTest, EveryNewFileTakesTheFoldersOwnerAndTheUserFilesBits) {
  const mode_t oldMask = ::umask(077);
  for (mode_t bits : {mode_t(0600), mode_t(0660), mode_t(0640)}) {
    fs.creation = policyWithBits(bits | 0100);  // an execute bit on the user file is not copied
    EXPECT_TRUE(fs.creation.folderOwner);
    EXPECT_EQ(bits, fs.creation.bits);
    for (const Creation& c : kCreations) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(bits));
      const std::string path = board + "/NEW.DAT";
      c.create(fs, path);
      EXPECT_EQ((Owned{kBoardUid, kBoardGid, bits}), ownedOf(path));
      EXPECT_EQ("x", get(path));
      ::unlink(path.c_str());
    }
  }
  ::umask(oldMask);
}

// The owner comes from the folder the file is made in, not from the board.
TEST_F(CreationTest, OwnerComesFromTheFilesOwnFolder) {
  const std::string sub = board + "/WORK";
  ASSERT_EQ(0, ::mkdir(sub.c_str(), 0755));
  ASSERT_EQ(0, ::chown(sub.c_str(), 4242, 4343));
  fs.creation = policyWithBits(0660);
  writeFreshFile(fs, sub + "/S1.DUP", std::string("report"));
  EXPECT_EQ((Owned{4242, 4343, 0660}), ownedOf(sub + "/S1.DUP"));
}

// Opening a shared host file that exists changes neither its owner nor
// its bits; only the run's own output (below) is made anew.
TEST_F(CreationTest, ExistingFilesKeepOwnerAndBits) {
  fs.creation = policyWithBits(0600);
  const std::string path = board + "/RESTRICT.CBV";
  for (const Creation& c : kCreations) {
    const std::string name = c.name;
    if (name == "createExclusive" || name == "writeFreshFile" || name == "openOwnFile") continue;
    SCOPED_TRACE(c.name);
    put(path, "555\r\n");
    ASSERT_EQ(0, ::chown(path.c_str(), 777, 778));
    ASSERT_EQ(0, ::chmod(path.c_str(), 0664));
    c.create(fs, path);
    EXPECT_EQ((Owned{777, 778, 0664}), ownedOf(path));
    ::unlink(path.c_str());
  }
}

// Without a user file (a board being made) a new file keeps the umask's
// bits and still takes the folder's owner; the default policy gives
// nothing away.
TEST_F(CreationTest, WithoutAUserFileTheUmaskDecides) {
  const mode_t oldMask = ::umask(027);
  fs.creation = creationPolicyFor(board + "/USERFILE.DAT");
  EXPECT_FALSE(fs.creation.boardBits);
  writeFreshFile(fs, board + "/A.TXT", std::string("a"));
  writeThrough(fs, createFile(fs, board + "/B.TXT"), "b");
  EXPECT_EQ((Owned{kBoardUid, kBoardGid, 0640}), ownedOf(board + "/A.TXT"));
  EXPECT_EQ((Owned{kBoardUid, kBoardGid, 0640}), ownedOf(board + "/B.TXT"));
  FileSystem plain;
  writeThrough(plain, createFile(plain, board + "/C.TXT"), "c");
  EXPECT_EQ((Owned{0, 0, 0640}), ownedOf(board + "/C.TXT"));
  ::umask(oldMask);
}

// A folder the run makes takes its parent's owner, the board's bits with
// execute where read is, and keeps a set-group-ID bit handed down.
TEST_F(CreationTest, NewFoldersTakeTheParentsOwnerAndSearchBits) {
  fs.creation = policyWithBits(0660);
  makeDirectory(fs, board + "/DATA");
  EXPECT_EQ((Owned{kBoardUid, kBoardGid, 0770}), ownedOf(board + "/DATA"));
  makeDirectories(fs, board + "/STATE/deep");
  EXPECT_EQ((Owned{kBoardUid, kBoardGid, 0770}), ownedOf(board + "/STATE"));
  EXPECT_EQ((Owned{kBoardUid, kBoardGid, 0770}), ownedOf(board + "/STATE/deep"));
  ASSERT_EQ(0, ::chmod(board.c_str(), 02775));
  fs.creation = policyWithBits(0640);
  makeDirectory(fs, board + "/SHARED");
  EXPECT_EQ((Owned{kBoardUid, kBoardGid, 02750}), ownedOf(board + "/SHARED"));
}

// A link planted at a report's name (another account may write in
// WorkDir) points at a file outside: the report replaces the link, and the
// file behind it keeps its bytes.  The same for a second name of that file
// and for a link that points nowhere.
TEST_F(CreationTest, AFreshFileReplacesALinkOrASecondNameNeverWritingThrough) {
  fs.creation = policyWithBits(0600);
  const std::string secret = outside + "/secret";
  const std::string before = get(secret);
  struct Planted {
    const char* name;
    std::function<void(const std::string&)> plant;
  };
  const Planted planted[] = {
      {"link", [&](const std::string& at) { ASSERT_EQ(0, ::symlink(secret.c_str(), at.c_str())); }},
      {"dangling link", [&](const std::string& at) { ASSERT_EQ(0, ::symlink((outside + "/new").c_str(), at.c_str())); }},
      {"second name", [&](const std::string& at) { ASSERT_EQ(0, ::link(secret.c_str(), at.c_str())); }},
  };
  for (const Planted& p : planted) {
    SCOPED_TRACE(p.name);
    const std::string report = board + "/S12.DUP";
    p.plant(report);
    writeFreshFile(fs, report, std::string("names and phones\r\n"));
    EXPECT_FALSE(isLinkAt(report));
    EXPECT_EQ("names and phones\r\n", get(report));
    EXPECT_EQ((Owned{kBoardUid, kBoardGid, 0600}), ownedOf(report));
    EXPECT_EQ(before, get(secret));
    EXPECT_EQ((Owned{0, 0, 0644}), ownedOf(secret));
    EXPECT_FALSE(std::filesystem::exists(outside + "/new"));
    ::unlink(report.c_str());
  }
  // Nothing is left beside the reports.
  EXPECT_TRUE(std::filesystem::is_empty(board));
}

// The lister's own file: a link at its name is replaced by a new empty
// file, whose descriptor the run writes; a file that is there is opened as
// it is (the lister empties it only once it holds the lock).
TEST_F(CreationTest, OwnFileReplacesALinkAndKeepsAFile) {
  fs.creation = policyWithBits(0660);
  const std::string secret = outside + "/secret";
  const std::string before = get(secret);
  const std::string list = board + "/TWINROLL.TXT";
  ASSERT_EQ(0, ::symlink(secret.c_str(), list.c_str()));
  writeThrough(fs, openOwnFile(fs, list), "list");
  EXPECT_FALSE(isLinkAt(list));
  EXPECT_EQ("list", get(list));
  EXPECT_EQ((Owned{kBoardUid, kBoardGid, 0660}), ownedOf(list));
  EXPECT_EQ(before, get(secret));
  File again = openOwnFile(fs, list);
  EXPECT_EQ(4u, fileSize(fs, again));
  closeFile(fs, again);
  EXPECT_EQ(std::vector<std::string>{"TWINROLL.TXT"}, directoryNames(fs, board));
}

// A list file there that the policy would not have made (an older run's
// world-readable one, one another account planted and may hold open, a
// second name of another file)
// is replaced by the run's own, so the names and phones it gets are never
// wider open than the board's user file.
TEST_F(CreationTest, OwnFileReplacesAFileWiderOpenOrAnotherAccounts) {
  fs.creation = policyWithBits(0660);
  const std::string list = board + "/TWINROLL.TXT";
  const Owned found[] = {{kBoardUid, kBoardGid, 0644}, {777, kBoardGid, 0600}, {kBoardUid, 778, 0600},
                         {kBoardUid, kBoardGid, 0666}};
  for (const Owned& o : found) {
    SCOPED_TRACE(::testing::PrintToString(o));
    put(list, "old list");
    ASSERT_EQ(0, ::chown(list.c_str(), o.uid, o.gid));
    ASSERT_EQ(0, ::chmod(list.c_str(), o.bits));
    int held = ::open(list.c_str(), O_RDONLY);
    writeThrough(fs, openOwnFile(fs, list), "new");
    EXPECT_EQ((Owned{kBoardUid, kBoardGid, 0660}), ownedOf(list));
    EXPECT_EQ("new", get(list));
    char buf[16] = {};
    EXPECT_EQ(8, ::pread(held, buf, sizeof buf, 0));  // the one held open never sees the new list
    ::close(held);
    ::unlink(list.c_str());
  }
  // A second name of a file outside: the file keeps its bytes.
  const std::string secret = outside + "/secret";
  const std::string before = get(secret);
  ASSERT_EQ(0, ::link(secret.c_str(), list.c_str()));
  writeThrough(fs, openOwnFile(fs, list), "new");
  EXPECT_EQ("new", get(list));
  EXPECT_EQ(before, get(secret));
}

// A write that fails leaves the name as it was and nothing beside it.
TEST_F(CreationTest, AFailedFreshFileLeavesTheOldFile) {
#ifndef TWIN_FAULTS
  GTEST_SKIP() << "needs the fault seam";
#else
  const std::string report = board + "/S12.DUP";
  put(report, "old report");
  for (long k = 1; k <= 4; ++k) {
    SCOPED_TRACE(k);
    FileSystem faulty;
    faulty.faults.failAt = k;
    EXPECT_THROW(writeFreshFile(faulty, report, std::string("new report")), IoError);
    EXPECT_EQ("old report", get(report));
    EXPECT_EQ(std::vector<std::string>{"S12.DUP"}, directoryNames(fs, board));
  }
#endif
}

// A dry run creates nothing: not the new file, not the one that would
// replace a link; its overlay holds what the real run would write.
TEST_F(CreationTest, ADryRunCreatesNothing) {
  fs.creation = policyWithBits(0600);
  const std::string secret = outside + "/secret";
  const std::string before = get(secret);
  ASSERT_EQ(0, ::symlink(secret.c_str(), (board + "/S12.DUP").c_str()));
  ASSERT_EQ(0, ::symlink(secret.c_str(), (board + "/TWINROLL.TXT").c_str()));
  startDryRun(fs);
  writeFreshFile(fs, board + "/S12.DUP", std::string("report"));
  writeFreshFile(fs, board + "/3.DUP", std::string("notice"));
  writeThrough(fs, openOwnFile(fs, board + "/TWINROLL.TXT"), "list");
  makeDirectory(fs, board + "/WORK");
  EXPECT_TRUE(isLinkAt(board + "/S12.DUP"));
  EXPECT_TRUE(isLinkAt(board + "/TWINROLL.TXT"));
  EXPECT_FALSE(std::filesystem::exists(board + "/3.DUP"));
  EXPECT_FALSE(std::filesystem::exists(board + "/WORK"));
  EXPECT_EQ(before, get(secret));
  std::map<std::string, std::string> written;
  for (const OverlayFile* f : overlayFiles(fs)) {
    EXPECT_FALSE(f->existed) << f->path;  // the link's target is not the file written
    written[f->path] = f->bytes;
  }
  EXPECT_EQ((std::map<std::string, std::string>{{board + "/S12.DUP", "report"},
                                                {board + "/3.DUP", "notice"},
                                                {board + "/TWINROLL.TXT", "list"}}),
            written);
}

}  // namespace
}  // namespace twin
