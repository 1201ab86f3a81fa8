// A test fixture that works inside a fresh board: the board is the current
// directory for the test's duration and its path record is read.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "host/host_paths.h"
#include "platform/sys.h"
#include "support/board.h"

namespace twin::test {

struct BoardFixture : ::testing::Test {
  Board board = makeBoard();
  Sys sys{makeConsole(OutputMode::Plain, -1), {}};
  HostPaths paths;
  std::string oldDir;

  BoardFixture() {
    char buf[4096];
    oldDir = getcwd(buf, sizeof buf) ? buf : "/";
    EXPECT_EQ(0, chdir(board.root.c_str()));
    paths = readHostPaths(sys);
  }
  ~BoardFixture() override {
    EXPECT_EQ(0, chdir(oldDir.c_str()));
    removeBoard(board);
  }
  std::string row12() { return trimTrailing(rowBytes(sys.con, 12)); }
};

}  // namespace twin::test
