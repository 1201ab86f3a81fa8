// Working inside a fresh board: the board is the current directory while
// the object lives and its path record is read.  BoardFixture is the same
// as a test fixture.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "host/host_paths.h"
#include "platform/sys.h"
#include "support/board.h"
#include "support/console_rows.h"

namespace twin::test {

struct InsideBoard {
  Board board = makeBoard();
  Sys sys{makeConsole(OutputMode::Plain, -1), {}};
  HostPaths paths;
  std::string oldDir;

  InsideBoard() {
    char buf[4096];
    oldDir = getcwd(buf, sizeof buf) ? buf : "/";
    EXPECT_EQ(0, chdir(board.root.c_str()));
    paths = readHostPaths(sys.fs);
  }
  ~InsideBoard() {
    EXPECT_EQ(0, chdir(oldDir.c_str()));
    removeBoard(board);
  }
  InsideBoard(const InsideBoard&) = delete;
  InsideBoard& operator=(const InsideBoard&) = delete;
  std::string row12() { return trimTrailing(rowBytes(sys.con, 12)); }
};

struct BoardFixture : ::testing::Test, InsideBoard {};

}  // namespace twin::test
