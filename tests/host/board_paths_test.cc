// The one reader of SYSPATHS.CFG and the one finder of USERFILE.DAT: where
// each looks, in which order, and the typed failures the programs turn into
// their own messages.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "host/host_failure.h"
#include "host/host_paths.h"
#include "host/user_file.h"
#include "platform/dos_path.h"
#include "support/board.h"

namespace twin {

using namespace twin::test;

namespace {

// An empty folder that is the current directory while the object lives,
// with PATH naming only its subfolder "onpath".
struct ScratchFolder {
  std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::path dir;
  std::optional<std::string> oldPath;
  std::string here;  // the folder as the file layer names it

  ScratchFolder() {
    char tmpl[] = "/tmp/twbp-XXXXXX";
    dir = mkdtemp(tmpl);
    std::filesystem::current_path(dir);
    std::filesystem::create_directories("onpath");
    if (const char* p = std::getenv("PATH")) oldPath = p;
    setenv("PATH", (dir / "onpath").string().c_str(), 1);
    here = absolutePath("");
  }
  ~ScratchFolder() {
    if (oldPath) setenv("PATH", oldPath->c_str(), 1);
    else unsetenv("PATH");
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // Writes a file below the folder, making its folders.
  void put(const std::string& rel, const std::string& bytes) {
    std::filesystem::path p = dir / rel;
    std::filesystem::create_directories(p.parent_path());
    writeFileBytes(p.string(), bytes);
  }
  std::string at(const std::string& rel) const { return here + "/" + rel; }
};

// A path record whose DataDir is data and whose TextDir tells the records
// apart.
std::string record(const std::string& data, const std::string& mark) {
  return sysPathsBytes(data, mark, "", "");
}

struct ReaderCase {
  const char* name;
  std::function<void(ScratchFolder&)> setUp;
  PathRecordSearch where;
  const char* textDir;  // the record read; nullptr when it fails
  std::optional<HostFailure::Kind> failure = std::nullopt;
  const char* failedPath = "";  // below the folder, for a record too short
  bool usesPath = false;        // the case needs PATH as a search list
};

const ReaderCase kReaderCases[] = {
    {"in the current directory", [](ScratchFolder& s) { s.put("SYSPATHS.CFG", record("DATA", "here")); }, {}, "here"},
    {"the current directory before the PATH",
     [](ScratchFolder& s) {
       s.put("SYSPATHS.CFG", record("DATA", "here"));
       s.put("onpath/SYSPATHS.CFG", record("DATA", "path"));
     },
     {}, "here", std::nullopt, "", true},
    {"on the PATH", [](ScratchFolder& s) { s.put("onpath/SYSPATHS.CFG", record("DATA", "path")); }, {}, "path",
     std::nullopt, "", true},
    {"on the PATH only, the folder alone searched",
     [](ScratchFolder& s) { s.put("onpath/SYSPATHS.CFG", record("DATA", "path")); }, {.thenPath = false}, nullptr,
     HostFailure::Kind::NoPathRecord},
    {"nowhere", [](ScratchFolder&) {}, {}, nullptr, HostFailure::Kind::NoPathRecord},
    {"a folder of that name", [](ScratchFolder& s) { std::filesystem::create_directories(s.dir / "SYSPATHS.CFG"); },
     {.thenPath = false}, nullptr, HostFailure::Kind::NoPathRecord},
    {"in a named folder",
     [](ScratchFolder& s) {
       s.put("SYSPATHS.CFG", record("DATA", "here"));
       s.put("board/SYSPATHS.CFG", record("DATA", "board"));
     },
     {.folder = "board/", .thenPath = false}, "board"},
    {"the named folder before the PATH",
     [](ScratchFolder& s) {
       s.put("board/SYSPATHS.CFG", record("DATA", "board"));
       s.put("onpath/SYSPATHS.CFG", record("DATA", "path"));
     },
     {.folder = "board", .thenPath = true}, "board", std::nullopt, "", true},
    {"a lower-case name", [](ScratchFolder& s) { s.put("syspaths.cfg", record("DATA", "lower")); },
     {.thenPath = false}, "lower"},
    {"bytes after the record are left", [](ScratchFolder& s) { s.put("SYSPATHS.CFG", record("DATA", "long") + "xyz"); },
     {}, "long"},
    {"one byte short", [](ScratchFolder& s) { s.put("SYSPATHS.CFG", std::string(kHostPathsSize - 1, ' ')); }, {},
     nullptr, HostFailure::Kind::PathRecordShort, "SYSPATHS.CFG"},
    {"empty, on the PATH",
     [](ScratchFolder& s) { s.put("onpath/SYSPATHS.CFG", ""); }, {}, nullptr, HostFailure::Kind::PathRecordShort,
     "onpath/SYSPATHS.CFG", true},
};

TEST(PathRecordReader, FindsReadsAndRefusesAsTheTableSays) {
  for (const ReaderCase& c : kReaderCases) {
    SCOPED_TRACE(c.name);
#ifdef _WIN32
    if (c.usesPath) continue;  // PATH's separators and drives differ there
#endif
    ScratchFolder s;
    c.setUp(s);
    FileSystem fs;
    try {
      HostPaths paths = readPathRecordFile(fs, c.where);
      ASSERT_FALSE(c.failure) << "read a record";
      EXPECT_EQ(c.textDir, textDir(paths));
      EXPECT_EQ("DATA", dataDir(paths));
    } catch (const HostFailure& f) {
      ASSERT_TRUE(c.failure) << "failed: " << f.message;
      EXPECT_EQ(int(*c.failure), int(f.kind));
      if (f.kind == HostFailure::Kind::NoPathRecord) {
        EXPECT_EQ("SYSPATHS.CFG not found!", f.message);
      }
      EXPECT_EQ(*c.failedPath ? s.at(c.failedPath) : "", f.path);
    }
  }
}

// The checker and the lister stop on a record too short as on the read
// that fails: an input/output error naming the file.
TEST(PathRecordReader, TheProgramsFormTurnsAShortRecordIntoAFailedRead) {
  ScratchFolder s;
  s.put("SYSPATHS.CFG", std::string(100, ' '));
  FileSystem fs;
  try {
    readHostPaths(fs);
    ADD_FAILURE() << "read a short record";
  } catch (const IoError& e) {
    EXPECT_EQ("reading", e.op);
    EXPECT_EQ(s.at("SYSPATHS.CFG"), e.path);
    EXPECT_EQ(EIO, e.err);
  }
}

struct FinderCase {
  const char* name;
  std::function<void(ScratchFolder&)> setUp;
  const char* dataDir;
  const char* folder;
  const char* found;  // below the scratch folder; nullptr: none
  bool namedAsOnDisk = false;  // Windows names a found file as it was asked for
};

const FinderCase kFinderCases[] = {
    {"in the current directory before DataDir",
     [](ScratchFolder& s) {
       s.put("USERFILE.DAT", "");
       s.put("DATA/USERFILE.DAT", "");
     },
     "DATA", "", "USERFILE.DAT"},
    {"in a relative DataDir", [](ScratchFolder& s) { s.put("DATA/USERFILE.DAT", ""); }, "DATA", "", "DATA/USERFILE.DAT"},
    {"in a DOS DataDir", [](ScratchFolder& s) { s.put("DATA/SUB/USERFILE.DAT", ""); }, "DATA\\SUB", "",
     "DATA/SUB/USERFILE.DAT"},
    {"a lower-case name in DataDir", [](ScratchFolder& s) { s.put("DATA/userfile.dat", ""); }, "DATA", "",
     "DATA/userfile.dat", true},
    {"nowhere", [](ScratchFolder& s) { s.put("OTHER/USERFILE.DAT", ""); }, "DATA", "", nullptr},
    {"a folder of that name is none",
     [](ScratchFolder& s) { std::filesystem::create_directories(s.dir / "DATA/USERFILE.DAT"); }, "DATA", "",
     nullptr},
    {"in the named folder before its DataDir",
     [](ScratchFolder& s) {
       s.put("board/USERFILE.DAT", "");
       s.put("board/DATA/USERFILE.DAT", "");
     },
     "DATA", "board/", "board/USERFILE.DAT"},
    {"a relative DataDir taken from the named folder",
     [](ScratchFolder& s) {
       s.put("DATA/USERFILE.DAT", "");
       s.put("board/DATA/USERFILE.DAT", "");
     },
     "DATA", "board/", "board/DATA/USERFILE.DAT"},
    {"the named folder's DataDir missing is none, whatever the current directory holds",
     [](ScratchFolder& s) {
       s.put("USERFILE.DAT", "");
       s.put("DATA/USERFILE.DAT", "");
       std::filesystem::create_directories(s.dir / "board");
     },
     "DATA", "board", nullptr},
};

TEST(UserFileFinder, LooksWhereTheTableSays) {
  for (const FinderCase& c : kFinderCases) {
    SCOPED_TRACE(c.name);
#ifdef _WIN32
    if (c.namedAsOnDisk) continue;
#endif
    ScratchFolder s;
    c.setUp(s);
    FileSystem fs;
    HostPaths paths;
    const std::string bytes = record(c.dataDir, "");
    std::copy(bytes.begin(), bytes.end(), paths.bytes.begin());
    std::optional<std::string> found = lookForUserFile(fs, paths, c.folder);
    EXPECT_EQ(c.found ? std::optional<std::string>(s.at(c.found)) : std::nullopt, found);
    if (*c.folder) continue;
    // The failing form finds the same file, or fails with the host's words.
    try {
      EXPECT_EQ(found.value_or("(none)"), findUserFile(fs, paths));
    } catch (const HostFailure& f) {
      EXPECT_FALSE(found);
      EXPECT_EQ(int(HostFailure::Kind::NoUserFile), int(f.kind));
      EXPECT_EQ("USERFILE.DAT missing!", f.message);
    }
  }
}

// An absolute DataDir is used as it is, not taken from the named folder.
TEST(UserFileFinder, AnAbsoluteDataDirIsNotTakenFromTheFolder) {
  ScratchFolder s;
  s.put("DATA/USERFILE.DAT", "");
  std::filesystem::create_directories(s.dir / "board");
  FileSystem fs;
  HostPaths paths;
  const std::string bytes = record(s.at("DATA"), "");
  std::copy(bytes.begin(), bytes.end(), paths.bytes.begin());
  EXPECT_EQ(s.at("DATA/USERFILE.DAT"), lookForUserFile(fs, paths, "board"));
}

}  // namespace
}  // namespace twin
