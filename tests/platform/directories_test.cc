/*
 * Checks making, entering and listing directories against real folders on disk, and environment
 * lookup by exact and by case-blind name. Each DirectoriesTest case gets a new FileSystem and its
 * own temporary folder, removed with its contents afterwards. Expected failures pass through
 * failureOf, which returns the thrown IoError for its fields to be compared. The current directory
 * and the environment belong to the whole process, so changes to them are undone within the case.
 */
#include "platform/directories.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/environment.h"

namespace twin {
namespace {

class DirectoriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char tmpl[] = "/tmp/twin_dirs_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // The IoError that f throws.
  template <typename F>
  IoError failureOf(F f) {
    try {
      f();
    } catch (const IoError& e) {
      return e;
    }
    ADD_FAILURE() << "no IoError";
    return {};
  }

  FileSystem fs;
  std::string dir;
};

TEST_F(DirectoriesTest, MakeDirectoryAcceptsAnExistingDirectoryButNoFile) {
  makeDirectory(fs, dir + "/DATA");
  makeDirectory(fs, dir + "/DATA");
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/DATA"));

  std::ofstream(dir + "/WORK") << "x";
  IoError e = failureOf([&] { makeDirectory(fs, dir + "/WORK"); });
  EXPECT_EQ("creating directory", e.op);
  // ENOTDIR tells a file in the way from a directory already there, which is accepted.
  EXPECT_EQ(ENOTDIR, e.err);
  e = failureOf([&] { makeDirectory(fs, dir + "/none/DATA"); });
  EXPECT_EQ(ENOENT, e.err);
}

TEST_F(DirectoriesTest, EnterDirectoryNamesTheFolderAsGiven) {
  std::string old = std::filesystem::current_path();
  enterDirectory(fs, dir);
  EXPECT_EQ(std::filesystem::canonical(dir), std::filesystem::current_path());
  // Leave the folder before TearDown removes it, or later cases would have no valid current
  // directory.
  std::filesystem::current_path(old);

  IoError e = failureOf([&] { enterDirectory(fs, "no-such-board"); });
  EXPECT_EQ("entering", e.op);
  EXPECT_EQ("no-such-board", e.path);
  EXPECT_EQ(ENOENT, e.err);
}

TEST_F(DirectoriesTest, DirectoryNamesLeaveOutDotsAndMissingFolders) {
  std::ofstream(dir + "/userfile.dat") << "";
  makeDirectory(fs, dir + "/DATA");
  std::vector<std::string> names = directoryNames(fs, dir);
  // The listing's order is not relied on.
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"DATA", "userfile.dat"}), names);
  // Not there, or not a directory: nothing to match, not a failure.
  EXPECT_TRUE(directoryNames(fs, dir + "/none").empty());
  EXPECT_TRUE(directoryNames(fs, dir + "/userfile.dat").empty());
}

TEST_F(DirectoriesTest, EveryDirectoryCallIsCountedByTheFaultSeam) {
  // Counted like the other operations: the third call of the three fails.
  fs.faults.failAt = 3;
  fs.faults.err = EIO;
  makeDirectory(fs, dir + "/DATA");
  // Entering the current directory uses up the second count without moving the process.
  enterDirectory(fs, std::filesystem::current_path());
  IoError e = failureOf([&] { directoryNames(fs, dir); });
  EXPECT_EQ("reading directory", e.op);
  EXPECT_EQ(dir, e.path);
  EXPECT_EQ(EIO, e.err);
  EXPECT_EQ(3, fs.faults.count);
}

TEST(EnvironmentTest, AnyCaseMatchesTheWholeNameOnly) {
  // The value holds an equals sign itself, so only the first one in the entry may end the name.
  ASSERT_EQ(0, ::setenv("TwinWard_Test_Var", "C:\\VBBS;D:\\=x", 1));
  EXPECT_EQ("C:\\VBBS;D:\\=x", environmentValueAnyCase("TWINWARD_TEST_VAR"));
  EXPECT_EQ(std::nullopt, environmentValue("TWINWARD_TEST_VAR"));
  EXPECT_EQ("C:\\VBBS;D:\\=x", environmentValue("TwinWard_Test_Var"));
  // One letter short, then one too long: neither prefix may match.
  EXPECT_EQ(std::nullopt, environmentValueAnyCase("TWINWARD_TEST_VA"));
  EXPECT_EQ(std::nullopt, environmentValueAnyCase("TWINWARD_TEST_VARS"));
  ::unsetenv("TwinWard_Test_Var");
}

}  // namespace
}  // namespace twin
