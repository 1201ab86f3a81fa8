// Mail files the checker must not append to: one that ends in part of a
// record, and one whose next text would lie past what a header can
// address; and twinhost mail --repair, which mends the first kind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "host/mail_base.h"
#include "support/board.h"

namespace twin::test {

namespace {

// Account 2 shares its handle with account 1; the report goes to the
// sysop (local) and to a remote address of the mailing list (SPOOL.NET).
Board tornBoard() {
  Board b = makeBoard("SYSOPMAILONLY=LIST\r\n");
  writeUsers(b, {makeUser({"Alice", "Alice Smith", "555-0001", "", "alice"}, 1),
                 makeUser({"ALICE", "Somebody Else", "555-0002", "", "other"}, 2)});
  writeFileBytes(b.dataDir + "/TWINROLL.REP", "SysOp #1 @1701*1\r\nRemote #7 @2002*1\r\n");
  return b;
}

std::string spoolRecord(uint64_t pos, const std::string& text) {
  MailHeader h;
  h.TextOffset = int32_t(pos + kMailHeaderSize);
  h.TextLength = int32_t(text.size());
  return mailHeaderBytes(h) + text;
}

RunResult twinhost(const Board& b, const std::vector<std::string>& args) {
  return runProgram(TWINHOST_EXE, args, b.root);
}

}  // namespace

TEST(TornMail, CheckerRefusesATornFileAndRepairCutsItsTail) {
  const std::string header = mailHeaderBytes(MailHeader{});
  const std::string chain = spoolRecord(0, "one\r\n") + spoolRecord(587, "two\r\n");
  const struct {
    const char* label;
    const char* file;  // below the board's root
    std::string whole;
    std::string tail;
    std::string found;
  } cases[] = {
      {"EMAIL.DAT of 100 bytes", "MAIL/EMAIL.DAT", "", std::string(100, '\0'),
       "EMAIL.DAT ends in part of a header: 100 bytes after 0 headers"},
      {"22 bytes of a header after 2", "MAIL/EMAIL.DAT", header + header, header.substr(0, 22),
       "EMAIL.DAT ends in part of a header: 22 bytes after 2 headers"},
      {"142 bytes of a spool record", "DATA/SPOOL.NET", chain, spoolRecord(chain.size(), "three\r\n").substr(0, 142),
       "SPOOL.NET ends in part of a header: 142 bytes after 2 messages"},
      {"a spool text cut short", "DATA/SPOOL.NET", chain, spoolRecord(chain.size(), "three\r\n").substr(0, 585),
       "SPOOL.NET ends in part of a message: 585 bytes after 2 messages"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Board b = tornBoard();
    const std::string path = b.root + "/" + c.file;
    writeFileBytes(path, c.whole + c.tail);

    RunResult r = runTwinward(b, {"2"});
    EXPECT_EQ(1, r.exitCode);
    std::string report = "I/O error appending to " + path + ": " + c.found + "; twinhost mail --repair cuts it";
    EXPECT_EQ(report + "\n", r.errors);
    EXPECT_NE(std::string::npos, screenRow(r.screen, 12).find("I/O error appending to")) << r.screen;
    EXPECT_EQ(c.whole + c.tail, readFileBytes(path));

    RunResult look = twinhost(b, {"mail", "--repair", "--dry-run"});
    EXPECT_EQ(0, look.exitCode) << look.errors;
    EXPECT_NE(std::string::npos, look.screen.find(c.found + ", at position " + std::to_string(c.whole.size())))
        << look.screen;
    EXPECT_NE(std::string::npos, look.screen.find("would cut " + std::to_string(c.tail.size()) + " bytes"))
        << look.screen;
    EXPECT_EQ(c.whole + c.tail, readFileBytes(path));
    EXPECT_FALSE(fileExists(path.substr(0, path.size() - 3) + "CUT"));

    RunResult mend = twinhost(b, {"mail", "--repair"});
    EXPECT_EQ(0, mend.exitCode) << mend.errors;
    EXPECT_NE(std::string::npos, mend.screen.find("cut " + std::to_string(c.tail.size()) + " bytes")) << mend.screen;
    EXPECT_EQ(c.whole, readFileBytes(path));
    // Nothing is lost: the cut bytes are kept beside the file.
    std::string keep = path.substr(0, path.size() - 3) + "CUT";
    EXPECT_EQ(c.tail, readFileBytes(keep));
    EXPECT_NE(std::string::npos, mend.screen.find("kept at the end of " + keep)) << mend.screen;

    // Mended, the board takes mail again; a second repair finds nothing.
    RunResult again = runTwinward(b, {"2"});
    EXPECT_EQ(0, again.exitCode) << again.errors;
    std::string after = readFileBytes(path);
    EXPECT_GT(after.size(), c.whole.size());
    EXPECT_EQ(c.whole, after.substr(0, c.whole.size()));
    RunResult none = twinhost(b, {"mail", "--repair"});
    EXPECT_EQ(0, none.exitCode);
    EXPECT_EQ(2u, [&] {
      size_t n = 0;
      for (size_t at = 0; (at = none.screen.find("nothing to cut", at)) != std::string::npos; ++at) ++n;
      return n;
    }()) << none.screen;
    removeBoard(b);
  }
}

TEST(TornMail, PostPastWhatAHeaderCanAddressFailsBeforeAnyWrite) {
  // truncate -s 4294967295 MAIL/EMAIL.BIN: the next text would start at
  // position 4294967296, which a signed 32-bit TextOffset cannot hold.
  Board b = tornBoard();
  writeFileBytes(b.dataDir + "/TWINROLL.REP", "");
  const std::string bin = b.mailDir + "/EMAIL.BIN";
  ASSERT_EQ(0, truncate(bin.c_str(), 4294967295));
  RunResult r = runTwinward(b, {"2"});
  EXPECT_EQ(1, r.exitCode);
  EXPECT_EQ("I/O error 27 (File too large) writing " + bin + "\n", r.errors);
  EXPECT_EQ("", readFileBytes(b.mailDir + "/EMAIL.DAT"));
  struct stat st{};
  ASSERT_EQ(0, stat(bin.c_str(), &st));
  EXPECT_EQ(4294967295, st.st_size);
  removeBoard(b);
}

}  // namespace twin::test
