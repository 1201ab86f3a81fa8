#include "platform/dos_path.h"
#include "platform/directories.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace twin {
namespace {

// Sets an environment variable for one scope and puts the old value back.
struct EnvSetting {
  EnvSetting(const char* name, const char* value) : name(name) {
    if (const char* old = std::getenv(name)) saved = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~EnvSetting() {
    if (saved)
      ::setenv(name, saved->c_str(), 1);
    else
      ::unsetenv(name);
  }
  const char* name;
  std::optional<std::string> saved;
};

TEST(HostToLocal, MapsSeparatorsAndDrives) {
  EnvSetting c("TWINWARD_DRIVE_C", "/srv/bbs/c");
  EnvSetting d("TWINWARD_DRIVE_D", nullptr);
  EnvSetting e("TWINWARD_DRIVE_E", "/srv/e/");
  struct Case {
    const char* dos;
    const char* local;
  };
  const Case cases[] = {
      {"C:\\VBBS\\DATA", "/srv/bbs/c/VBBS/DATA"},
      {"c:\\vbbs", "/srv/bbs/c/vbbs"},  // drive letter in lower case
      {"C:\\", "/srv/bbs/c"},
      {"C:VBBS", "/srv/bbs/c/VBBS"},
      {"E:\\MAIL", "/srv/e/MAIL"},  // no doubled separator
      {"D:\\VBBS\\DATA\\", "/VBBS/DATA/"},  // unset drive starts at the root
      {"D:VBBS", "/VBBS"},
      {"D:", "/"},
      {"\\VBBS\\TEXT", "/VBBS/TEXT"},
      {"DATA\\MAIL", "DATA/MAIL"},
      {"/srv/linux/path", "/srv/linux/path"},
      {"", ""},
      {"1:\\X", "1:/X"},  // not a drive letter
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.dos);
    EXPECT_EQ(hostToLocal(k.dos), k.local);
  }
}

TEST(JoinPath, PutsExactlyOneSeparator) {
  EnvSetting c("TWINWARD_DRIVE_C", nullptr);
  struct Case {
    std::string dir;
    const char* name;
    const char* joined;
  };
  const Case cases[] = {
      {"/bbs/data", "USERFILE.DAT", "/bbs/data/USERFILE.DAT"},
      {"/bbs/data/", "USERFILE.DAT", "/bbs/data/USERFILE.DAT"},
      {"/bbs/data//", "USERFILE.DAT", "/bbs/data/USERFILE.DAT"},
      {hostToLocal("C:\\BBS\\DATA\\"), "USERFILE.DAT", "/BBS/DATA/USERFILE.DAT"},
      {hostToLocal("C:"), "USERFILE.DAT", "/USERFILE.DAT"},
      {"/", "X", "/X"},
      {"data", "X", "data/X"},
      {"", "USERFILE.DAT", "USERFILE.DAT"},  // current directory, never the root
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.dir);
    EXPECT_EQ(joinPath(k.dir, k.name), k.joined);
  }
}

class DosPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/twin_path_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
    oldCwd = std::filesystem::current_path();
  }
  void TearDown() override {
    std::filesystem::current_path(oldCwd);
    std::filesystem::remove_all(dir);
  }

  void touch(const std::string& rel) const {
    std::filesystem::path p = std::filesystem::path(dir) / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << "x";
  }

  std::string at(const std::string& rel) const { return dir + "/" + rel; }

  FileSystem fs;
  std::string dir;
  std::filesystem::path oldCwd;
};

TEST_F(DosPathTest, LookupMatchesNamesIgnoringCase) {
  touch("userfile.dat");
  touch("Data/UserFile.Dat");
  EXPECT_EQ(lookupPath(fs, at("userfile.dat")), at("userfile.dat"));
  EXPECT_EQ(lookupPath(fs, at("USERFILE.DAT")), at("userfile.dat"));
  EXPECT_EQ(lookupPath(fs, at("DATA/USERFILE.DAT")), at("Data/UserFile.Dat"));
  EXPECT_EQ(lookupPath(fs, at("data")), at("Data"));
  EXPECT_EQ(lookupPath(fs, at("./DATA/../USERFILE.DAT")), at("./Data/../userfile.dat"));
  EXPECT_EQ(lookupPath(fs, at("MISSING.DAT")), std::nullopt);
  EXPECT_EQ(lookupPath(fs, at("NODIR/USERFILE.DAT")), std::nullopt);
  EXPECT_EQ(lookupPath(fs, ""), std::nullopt);
}

TEST_F(DosPathTest, SeveralVariantsPickTheFirstInByteOrderUnlessOneIsExact) {
  touch("aBC.txt");
  touch("Abc.txt");
  touch("abc.TXT");
  EXPECT_EQ(lookupPath(fs, at("ABC.TXT")), at("Abc.txt"));
  EXPECT_EQ(lookupPath(fs, at("abc.TXT")), at("abc.TXT"));
}

TEST_F(DosPathTest, RelativePathsAreLookedUpFromTheCurrentDirectory) {
  touch("Data/UserFile.Dat");
  std::filesystem::current_path(dir);
  EXPECT_EQ(lookupPath(fs, "DATA/USERFILE.DAT"), "Data/UserFile.Dat");
  EXPECT_EQ(lookupPath(fs, "./data/userfile.dat"), "./Data/UserFile.Dat");
  std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(absolutePath("Data/UserFile.Dat"), cwd + "/Data/UserFile.Dat");
  EXPECT_EQ(absolutePath("./Data"), cwd + "/Data");
  EXPECT_EQ(absolutePath(".//Data"), cwd + "/Data");
  EXPECT_EQ(absolutePath("/srv/x"), "/srv/x");
}

TEST_F(DosPathTest, FindRegularFileRejectsDirectoriesAndFollowsLinks) {
  touch("Data/UserFile.Dat");
  std::filesystem::create_symlink(at("Data/UserFile.Dat"), at("link.dat"));
  std::filesystem::create_symlink(at("nowhere"), at("dangling.dat"));
  EXPECT_EQ(findRegularFile(fs, at("DATA/USERFILE.DAT")), at("Data/UserFile.Dat"));
  EXPECT_EQ(findRegularFile(fs, at("LINK.DAT")), at("link.dat"));
  EXPECT_EQ(findRegularFile(fs, at("DATA")), std::nullopt);
  EXPECT_EQ(findRegularFile(fs, at("DANGLING.DAT")), std::nullopt);
  EXPECT_EQ(findRegularFile(fs, at("NONE.DAT")), std::nullopt);
}

TEST_F(DosPathTest, CreationPathReusesExistingVariants) {
  touch("Work/s5.dup");
  EXPECT_EQ(creationPath(fs, at("WORK/S5.DUP")), at("Work/s5.dup"));
  EXPECT_EQ(creationPath(fs, at("WORK/S6.DUP")), at("Work/S6.DUP"));
  EXPECT_EQ(creationPath(fs, at("NOWORK/S6.DUP")), at("NOWORK/S6.DUP"));
  std::filesystem::current_path(dir);
  EXPECT_EQ(creationPath(fs, "S5.DUP"), "S5.DUP");
  EXPECT_EQ(creationPath(fs, "work"), "Work");
}

TEST_F(DosPathTest, OnlyANameNotFoundAsWrittenReadsItsDirectory) {
  touch("DATA/userfile.dat");
  std::filesystem::current_path(dir);
  // A name found as written costs one look at it, and no directory read.
  EXPECT_EQ(lookupPath(fs, "DATA"), "DATA");
  EXPECT_EQ(1, fs.faults.count);
  // Each directory read is an operation of the file layer: the fault seam
  // counts it and can make it fail.  Here it comes after the looks at DATA
  // and at USERFILE.DAT.
  fs.faults = {};
  fs.faults.failAt = 3;
  try {
    lookupPath(fs, "DATA/USERFILE.DAT");
    ADD_FAILURE() << "the directory read did not fail";
  } catch (const IoError& e) {
    EXPECT_EQ("reading directory", e.op);
    EXPECT_EQ(at("DATA"), e.path);
  }
  fs.faults = {};
  // Two names not found as written: a look and a directory read each.
  EXPECT_EQ(creationPath(fs, "data/USERFILE.DAT"), "DATA/userfile.dat");
  EXPECT_EQ(4, fs.faults.count);
}

// Every look at a path is counted by the fault seam, so that a failing
// disk is reported there too, naming the path looked at.
TEST_F(DosPathTest, EveryLookAtAPathCanBeMadeToFail) {
  touch("DATA/USERFILE.DAT");
  std::filesystem::current_path(dir);
  struct Case {
    const char* name;
    std::function<void()> step;
    const char* path;  // the path looked at first, below dir
  } cases[] = {
      {"lookupPath", [&] { lookupPath(fs, "DATA/USERFILE.DAT"); }, "DATA"},
      {"findRegularFile", [&] { findRegularFile(fs, "NONE.DAT"); }, "NONE.DAT"},
      {"creationPath", [&] { creationPath(fs, "S5.DUP"); }, "S5.DUP"},
      {"isDirectory", [&] { isDirectory(fs, "DATA"); }, "DATA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs.faults = {};
    fs.faults.failAt = 1;
    try {
      c.step();
      ADD_FAILURE() << "the look did not fail";
    } catch (const IoError& e) {
      EXPECT_EQ("looking up", e.op);
      EXPECT_EQ(at(c.path), e.path);
      EXPECT_EQ(EIO, e.err);
    }
  }
  // The look after a file is found is counted too: the second operation.
  fs.faults = {};
  fs.faults.failAt = 2;
  EXPECT_THROW(findRegularFile(fs, "DATA/USERFILE.DAT"), IoError);
  fs.faults = {};
  EXPECT_EQ(findRegularFile(fs, "DATA/USERFILE.DAT"), "DATA/USERFILE.DAT");
  EXPECT_EQ(3, fs.faults.count);
}

}  // namespace
}  // namespace twin
