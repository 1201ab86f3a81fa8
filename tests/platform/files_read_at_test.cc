// The two file operations the lister's view of the user file uses: reading
// at an offset and the stamp of an open file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/board.h"

namespace twin {

using namespace twin::test;

namespace {

struct ReadAtTest : ::testing::Test {
  std::string dir;
  FileSystem fs;
  void SetUp() override {
    char tmpl[] = "/tmp/twin_readat_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    dir = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
};

}  // namespace

TEST_F(ReadAtTest, ReadsAtOffsetsWithoutMovingThePosition) {
  writeFileBytes(dir + "/F", "0123456789");
  File f = openFile(fs, dir + "/F", OpenMode::ReadWrite);
  char buf[8] = {};
  EXPECT_EQ(3u, readAt(fs, f, 4, buf, 3));
  EXPECT_EQ("456", std::string(buf, 3));
  EXPECT_EQ(2u, readAt(fs, f, 8, buf, 8));  // short only at the end
  EXPECT_EQ("89", std::string(buf, 2));
  EXPECT_EQ(0u, readAt(fs, f, 20, buf, 8));
  EXPECT_EQ(2u, readSome(fs, f, buf, 2));  // the position is still at the start
  EXPECT_EQ("01", std::string(buf, 2));
  closeFile(fs, f);
}

TEST_F(ReadAtTest, FaultsAreCountedLikeEveryRead) {
#ifdef TWIN_FAULTS
  writeFileBytes(dir + "/F", "0123456789");
  File f = openFile(fs, dir + "/F", OpenMode::ReadWrite);
  FileGuard guard{f};
  char buf[8];
  fs.faults = FaultPlan{.failAt = fs.faults.count + 1, .count = fs.faults.count};
  try {
    readAt(fs, f, 0, buf, 4);
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ("reading", e.op);
    EXPECT_EQ(5, e.err);
  }
  fs.faults = FaultPlan{.failAt = fs.faults.count + 1, .shortIo = true, .count = fs.faults.count};
  EXPECT_EQ(2u, readAt(fs, f, 0, buf, 4));
#else
  GTEST_SKIP() << "built without the fault seam";
#endif
}

// Pieces read on several threads arrive whole, each with its own bytes,
// short only past the end of the file; the whole read is one counted
// operation, and a short read shortens the first piece alone.
TEST_F(ReadAtTest, PiecesArriveWithTheirOwnBytes) {
  std::string bytes;
  for (int i = 0; i < 4000; ++i) bytes += char('a' + i % 23);
  writeFileBytes(dir + "/F", bytes);
  File f = openFile(fs, dir + "/F", OpenMode::Read);
  FileGuard guard{f};
  std::vector<FilePiece> pieces;
  for (uint64_t at = 0; at < 3900; at += 37) pieces.push_back({at, size_t(40 + at % 300)});
  pieces.push_back({3990, 50});  // past the end: the last 10 bytes
  pieces.push_back({5000, 8});   // wholly past it
  for (size_t parts : {size_t(1), size_t(3), size_t(200)}) {
    std::vector<std::string> got(pieces.size(), "unread");
    readPiecesInParts(fs, f, pieces, parts,
                      [&](size_t piece, const char* data, size_t n) { got[piece] = std::string(data, n); });
    for (size_t i = 0; i < pieces.size(); ++i)
      EXPECT_EQ(pieces[i].offset < bytes.size() ? bytes.substr(pieces[i].offset, pieces[i].size) : "", got[i])
          << "piece " << i << " of " << parts << " parts";
  }
#ifdef TWIN_FAULTS
  const long before = fs.faults.count;
  readPiecesInParts(fs, f, pieces, 4, [](size_t, const char*, size_t) {});
  EXPECT_EQ(before + 1, fs.faults.count);
  fs.faults = FaultPlan{.failAt = fs.faults.count + 1, .count = fs.faults.count};
  bool called = false;
  EXPECT_THROW(readPiecesInParts(fs, f, pieces, 4, [&](size_t, const char*, size_t) { called = true; }), IoError);
  EXPECT_FALSE(called);
  fs.faults = FaultPlan{.failAt = fs.faults.count + 1, .shortIo = true, .count = fs.faults.count};
  std::vector<size_t> sizes(pieces.size());
  readPiecesInParts(fs, f, pieces, 4, [&](size_t piece, const char*, size_t n) { sizes[piece] = n; });
  EXPECT_EQ(pieces[0].size / 2, sizes[0]);
  EXPECT_EQ(pieces[1].size, sizes[1]);
#endif
}

// The stamp tells another size, another time and another file apart.
TEST_F(ReadAtTest, StampChangesWithSizeTimeAndIdentity) {
  const std::string path = dir + "/F";
  writeFileBytes(path, "abc");
  File f = openFile(fs, path, OpenMode::ReadWrite);
  FileStamp first = fileStamp(fs, f);
  EXPECT_EQ(3u, first.size);
  EXPECT_EQ(first, fileStamp(fs, f));
  timespec times[2] = {{100, 5}, {100, 5}};
  ASSERT_EQ(0, futimens(f.fd, times));
  FileStamp dated = fileStamp(fs, f);
  EXPECT_EQ(100 * 1000000000LL + 5, dated.modifiedNs);
  EXPECT_NE(first, dated);
  // f stays open, so that the new file cannot take over its inode number.
  writeFileBytes(dir + "/G", "abc");
  ASSERT_EQ(0, std::rename((dir + "/G").c_str(), path.c_str()));
  File g = openFile(fs, path, OpenMode::ReadWrite);
  closeFile(fs, f);
  ASSERT_EQ(0, futimens(g.fd, times));
  FileStamp other = fileStamp(fs, g);
  EXPECT_EQ(dated.size, other.size);
  EXPECT_EQ(dated.modifiedNs, other.modifiedNs);
  EXPECT_NE(dated.inode, other.inode);
  closeFile(fs, g);
}

}  // namespace twin
