/*
 * Writes network lists and node files into a test board and checks what lookupNetwork makes of
 * them. Most tests go through lookupMessage, which catches a HostFailure, lets stopForHostFailure
 * draw it and returns console row 12, so a single string tells success from each kind of failure.
 * A missing list is tested apart, because it ends in an IoError, which lookupMessage lets through.
 * The last test runs the whole checker and compares its screen, error output and exit code.
 */
#include "host/network_lookup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "frame/host_stop.h"
#include "kit/fatal_display.h"
#include "support/board.h"
#include "support/board_fixture.h"
#include "support/console_rows.h"

namespace twin {

using namespace twin::test;

namespace {

struct NetworkFixture : BoardFixture {
  void networks(const std::string& bytes) { writeFileBytes(board.dataDir + "/NETWORKS.LST", bytes); }
  // The lookup's fatal message as the checker's screen shows it, or "" when
  // it passed.  The lookup itself only throws: the screen stays empty.
  std::string lookupMessage(int16_t n, NetworkInfo* out = nullptr) {
    // Each call gets a new console, so row 12 cannot still hold the message of an earlier lookup
    // in the same test.
    sys.con = makeConsole(OutputMode::Plain, -1);
    try {
      NetworkInfo info = lookupNetwork(sys.fs, paths, n);
      // Set on success only: after a failure the caller's NetworkInfo keeps what it held before.
      if (out) *out = info;
      return "";
    } catch (const HostFailure& failure) {
      EXPECT_EQ(int(HostFailure::Kind::NetworkUnusable), int(failure.kind));
      EXPECT_EQ("", trimTrailing(rowBytes(sys.con, 12)));
      try {
        // The message is drawn before RunStop is thrown, so the row can be read once the exception
        // is caught.
        stopForHostFailure(sys.con, failure);
      } catch (const RunStop& stop) {
        EXPECT_EQ(2, stop.exitCode);
      }
      return trimTrailing(rowBytes(sys.con, 12));
    }
  }
};

}  // namespace

// Uses the files the fixture provides. Both nodes are 1701 because network 1 is its own primary
// network: HomeNode and PrimaryNode come from the same NET.1.
TEST_F(NetworkFixture, DefaultBoardGivesNetworkOneAndItsNode) {
  NetworkInfo info;
  EXPECT_EQ("", lookupMessage(1, &info));
  EXPECT_EQ(1, info.NetNumber);
  EXPECT_EQ(1, info.NetType);
  EXPECT_EQ("1701", info.HomeNode);
  EXPECT_EQ("1701", info.PrimaryNode);
}

// NETWORKS.LST contents and what looking up network 1 makes of them.
enum class Lookup { Vnet, NotVnet, NotFound };  // type 1, another type, no network 1

struct ListCase {
  const char* name;
  std::string bytes;
  Lookup ends;
};

TEST_F(NetworkFixture, NetworkListLines) {
  // 65537 is 0x10001, whose low 16 bits are 1; type 257 is 0x101, whose low 8 bits are 1. In the
  // two padded cases the second comma is character 18, which is not seen, and character 17, which
  // still is. A literal split after \x1a keeps the following 1 out of the hex escape, and the
  // garbage case gives its length because its first byte is NUL.
  const ListCase cases[] = {
      {"second line carries it", "2,1,SECONDNET\r\n1,1,VNET\r\n", Lookup::Vnet},
      {"wrong type", "1,2,OTHERNET\r\n", Lookup::NotVnet},
      {"empty file", "", Lookup::NotFound},
      {"lines after it are not read", "1,1,VNET\r\n\xff\x01\x1b[2J,,,\r\n", Lookup::Vnet},
      {"only one comma gives type 0", "1,1\r\n", Lookup::NotVnet},
      {"no comma: whole line is the number", "1\r\n", Lookup::NotVnet},
      {"leading spaces are allowed", "  1, 1,VNET\r\n", Lookup::Vnet},
      {"a space after the number gives 0", "1 ,1,VNET\r\n", Lookup::NotFound},
      {"hexadecimal numbers", "$1,$01,VNET\r\n", Lookup::Vnet},
      {"network number keeps its low 16 bits", "65537,1,VNET\r\n", Lookup::Vnet},
      {"type keeps its low 8 bits", "1,257,VNET\r\n", Lookup::Vnet},
      {"second comma beyond 17 characters", "1,000000000000001,VNET\r\n", Lookup::NotVnet},
      {"type ending at character 16", "1,00000000000001,VNET\r\n", Lookup::Vnet},
      {"no line end", "1,1,VNET", Lookup::Vnet},
      {"LF line ends", "3,1,X\n1,1,VNET\n", Lookup::Vnet},
      {"Ctrl-Z ends the file", "\x1a" "1,1,VNET\r\n", Lookup::NotFound},
      {"binary garbage", std::string("\x00\x01\xff,\x03,\x80\r\n\xfe", 10), Lookup::NotFound},
      {"number too large gives 0", "99999999999999,1,VNET\r\n", Lookup::NotFound},
      {"other networks only", "2,1,TWO\r\n3,1,THREE\r\n", Lookup::NotFound},
  };
  // The message joins the name with a DOS backslash even when the directory is a Linux path.
  const std::string notFound = "*** Error: Network #1 Not Found in " + board.dataDir + "\\NETWORKS.LST";
  const std::string notVnet = "*** Error: Network #1 is not a VNET (Type 1) Network!";
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    networks(c.bytes);
    sys.con = makeConsole(OutputMode::Plain, -1);
    NetworkInfo info;
    std::string msg = lookupMessage(1, &info);
    if (c.ends == Lookup::NotFound) {
      EXPECT_EQ(notFound, msg);
    } else if (c.ends == Lookup::NotVnet) {
      EXPECT_EQ(notVnet, msg);
    } else {
      EXPECT_EQ("", msg);
      EXPECT_EQ(1, info.NetNumber);
      EXPECT_EQ("1701", info.HomeNode);
    }
  }
}

TEST_F(NetworkFixture, NotFoundNamesTheListAsSysPathsWritesIt) {
  // A DOS path with trailing spaces: the message shows it as written, less
  // the spaces, not the Linux path it maps to.
  writeFileBytes(board.root + "/SYSPATHS.CFG",
                 sysPathsBytes("C:\\DATA   ", board.textDir, board.workDir, board.mailDir));
  // With C: mapped to board.root, C:\DATA has to lead to board.dataDir, where networks() writes.
  // The second lookup below passes only if it does.
  setenv("TWINWARD_DRIVE_C", board.root.c_str(), 1);
  // The SYSPATHS.CFG just written counts only once paths is read again.
  paths = readHostPaths(sys.fs);
  networks("2,1,TWO\r\n");
  EXPECT_EQ("*** Error: Network #1 Not Found in C:\\DATA\\NETWORKS.LST", lookupMessage(1));
  networks("1,1,VNET\r\n");
  EXPECT_EQ("", lookupMessage(1));
  // The environment belongs to the process, so the mapping would otherwise reach later tests.
  unsetenv("TWINWARD_DRIVE_C");
}

TEST_F(NetworkFixture, ListIsNotSearchedForInTheCurrentDirectory) {
  std::remove((board.dataDir + "/NETWORKS.LST").c_str());
  // A list that would satisfy the lookup, so the IoError shows that this directory was not tried.
  // NET.1 differs: a copy here is taken first.
  writeFileBytes(board.root + "/NETWORKS.LST", "1,1,VNET\r\n");
  try {
    lookupNetwork(sys.fs, paths, 1);
    FAIL() << "a missing NETWORKS.LST must be an input/output failure";
  } catch (const IoError& e) {
    EXPECT_EQ("opening", e.op);
    EXPECT_EQ(board.dataDir + "/NETWORKS.LST", e.path);
    EXPECT_EQ(ENOENT, e.err);
  }
}

TEST_F(NetworkFixture, ListNameMatchesWithoutRegardToCase) {
  std::rename((board.dataDir + "/NETWORKS.LST").c_str(), (board.dataDir + "/networks.lst").c_str());
  EXPECT_EQ("", lookupMessage(1));
}

// First lines of NET.1 and the node they give.
TEST_F(NetworkFixture, NodeIsTheFirstLineAfterNineCharactersCutToTen) {
  // Nine characters are dropped whatever they are: "NODE ID: " is nine long, and "123456789A"
  // leaves "A". Of the rest at most ten are kept, trailing spaces and control bytes included. A
  // line of nine characters or fewer, or an empty file, gives an empty node and is no failure.
  const struct {
    std::string bytes;
    std::string node;
  } cases[] = {
      {"NODE ID: 1701\r\n", "1701"},
      {"NODE ID: 12345678901234\r\n", "1234567890"},
      {"NODE ID: 1701  \r\nNODE ID: 9999\r\n", "1701  "},
      {"NODE ID: \r\n", ""},
      {"NODE\r\n", ""},
      {"", ""},
      {"123456789A", "A"},
      {"NODE ID: 17\x03" "01\n", "17\x03" "01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    writeFileBytes(board.dataDir + "/NET.1", c.bytes);
    NetworkInfo info;
    EXPECT_EQ("", lookupMessage(1, &info));
    EXPECT_EQ(c.node, info.HomeNode);
    EXPECT_EQ(c.node, info.PrimaryNode);
  }
}

// An absent NET.1 is a failure, unlike an empty one, which gives an empty node.
TEST_F(NetworkFixture, MissingNodeFileIsNotInstalled) {
  std::remove((board.dataDir + "/NET.1").c_str());
  EXPECT_EQ("*** Error: Network #1 is not installed!", lookupMessage(1));
}

TEST_F(NetworkFixture, NodeFileInTheCurrentDirectoryIsPreferred) {
  writeFileBytes(board.root + "/NET.1", "NODE ID: HERE\r\n");
  NetworkInfo info;
  EXPECT_EQ("", lookupMessage(1, &info));
  EXPECT_EQ("HERE", info.HomeNode);
}

TEST_F(NetworkFixture, OtherNetworkTakesPrimaryNodeFromNetOne) {
  networks("1,1,VNET\r\n2,1,TWO\r\n");
  writeFileBytes(board.dataDir + "/NET.2", "NODE ID: 2222\r\n");
  NetworkInfo info;
  EXPECT_EQ("", lookupMessage(2, &info));
  EXPECT_EQ(2, info.NetNumber);
  EXPECT_EQ("2222", info.HomeNode);
  EXPECT_EQ("1701", info.PrimaryNode);

  // Only the network's own node file is required. Without NET.1 the lookup of network 2 still
  // succeeds, and PrimaryNode falls back to "0".
  std::remove((board.dataDir + "/NET.1").c_str());
  EXPECT_EQ("", lookupMessage(2, &info));
  EXPECT_EQ("2222", info.HomeNode);
  EXPECT_EQ("0", info.PrimaryNode);

  std::remove((board.dataDir + "/NET.2").c_str());
  EXPECT_EQ("*** Error: Network #2 is not installed!", lookupMessage(2));
  // NET.2 is still absent here, yet the message is about the type: the type is checked before the
  // node file.
  networks("2,3,TWO\r\n");
  EXPECT_EQ("*** Error: Network #2 is not a VNET (Type 1) Network!", lookupMessage(2));
}

TEST_F(NetworkFixture, CheckerStopsOnAnUnsuitableNetwork) {
  networks("1,2,OTHERNET\r\n");
  RunResult r = runTwinward(board, {"1"});
  EXPECT_EQ(2, r.exitCode);
  EXPECT_EQ("*** Error: Network #1 is not a VNET (Type 1) Network!", screenRow(r.screen, 12));
  // Standard error carries the program name in place of the "*** Error: " shown on the screen.
  EXPECT_EQ("twinward: Network #1 is not a VNET (Type 1) Network!\n", r.errors);

  // An unusable network ends the run with exit code 2, an input/output failure with 1.
  std::remove((board.dataDir + "/NETWORKS.LST").c_str());
  r = runTwinward(board, {"1"});
  EXPECT_EQ(1, r.exitCode);
  EXPECT_NE(std::string::npos, r.errors.find("opening " + board.dataDir + "/NETWORKS.LST"));
}

}  // namespace twin
