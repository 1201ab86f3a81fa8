/*
 * Posts mail into a temporary board and compares the resulting files byte for byte: a local
 * recipient's header goes into EMAIL.DAT and the text into EMAIL.BIN, while mail for another node
 * goes into SPOOL.NET as header and text together. MailFixture fixes the clock, the home node and
 * the sender, so that expected() can build the exact header a post must leave. Later tests make
 * posts fail through injected faults, files near the size limit, partial records and a full disk,
 * and check that the mail files keep their earlier content. Others fork processes that write to
 * the same files at the same time.
 */
#include "checker/mail_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>
#include <utility>
#include <vector>

#include "support/board.h"
#include "support/board_fixture.h"
#include "support/mail_headers.h"

namespace twin {

using namespace twin::test;
using namespace std::string_literals;

namespace {

// A record of SPOOL.NET: the header of a text right behind it, and the text.
std::string spoolRecord(uint64_t pos, const std::string& text) {
  // The offset is absolute and counted from 0, so pos must be where the record will really start:
  // a record at 587 has its text at 587 + 582 = 1169.
  MailHeader h;
  h.TextOffset = int32_t(pos + kMailHeaderSize);
  h.TextLength = int32_t(text.size());
  return mailHeaderBytes(h) + text;
}

// Makes a file of the given size without writing its bytes (sparse).
void sizeFile(const std::string& path, off_t size) {
  // There is no O_TRUNC, so bytes already in the file stay and only a hole is added behind them;
  // the SPOOL.NET case near 2 GiB relies on this to keep its header.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(0, ::ftruncate(fd, size));
  ::close(fd);
}

off_t sizeOf(const std::string& path) {
  // A missing file gives -1 and an empty one 0, so a before-and-after comparison also notices a
  // file that was created or removed.
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

uint32_t readLittle(const std::string& b, size_t at) {
  uint32_t v = 0;
  // The cast to uint8_t keeps a byte above 127 from being sign-extended over the higher bytes. The
  // caller must make sure that four bytes exist from the position on.
  for (size_t i = 0; i < 4; ++i) v |= uint32_t(uint8_t(b[at + i])) << (8 * i);
  return v;
}

LocalTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int hh = 0) {
  // The weekday is computed from the date, so a test cannot pass one that contradicts it.
  return LocalTime{y, mo, d, weekdayOf(y, mo, d), h, mi, s, hh};
}

// The fixed test clock and what it stamps: 1994-09-06 19:00:00.00.
constexpr const char* kFakeNow = "1994-09-06 19:00:00.00";
// This value and kPostedOn go into every header that expected() builds, so they have to change
// together with kFakeNow and with the date that post() and postSpooled() pass.
constexpr int32_t kStampNow = 777423100;
const std::string kPostedOn = "Tue Sept 6, 1994";

const MailAddress kSender{"TwinWard v4.23", 1, "1701", 1};

// Shared ground of the posting tests. The home node is 1701, so a recipient at 1701 is local and
// one at 9999 goes to the spool. The fake time is an environment variable of the whole process:
// forked children inherit it, and the destructor removes it so that it does not leak into other
// tests.
struct MailFixture : BoardFixture {
  NetworkInfo network{1, 1, "1701", "1701"};
  MailFixture() { setenv("TWINWARD_FAKE_TIME", kFakeNow, 1); }
  ~MailFixture() override { unsetenv("TWINWARD_FAKE_TIME"); }
  void post(const MailAddress& to, const std::string& text, const std::string& subject = "Dupe Check") {
    postMail(sys, MailContext{paths, network, at(1994, 9, 6)}, to, kSender, subject, text);
  }
  // Posts the text from a private file in WORK that holds all of it but
  // its last byte (which stays in memory).
  void postSpooled(const MailAddress& to, const std::string& text) {
    // The text must not be empty: size() - 1 would wrap round and the second substr would throw,
    // which is why the caller skips its empty case.
    SpooledText spooled;
    FileGuard guard{spooled.file};
    spoolToPrivateFile(sys.fs, spooled, board.workDir + "/S1.DUP");
    ASSERT_GE(spooled.file.fd, 0) << "no unnamed files in " << board.workDir;
    spooled.pending = text.substr(0, text.size() - 1);
    spillPending(sys.fs, spooled, 0);
    // For a text ending in CR LF the split falls between the two, CR in the file and LF in memory,
    // so the post has to join both pieces before it can see the line's end.
    spooled.pending = text.substr(text.size() - 1);
    postMail(sys, MailContext{paths, network, at(1994, 9, 6)}, to, kSender, "Dupe Check", spooled);
    closeFile(sys.fs, spooled.file);
  }
  // Empties the mail base and removes the spool.
  void freshMail() {
    // The mail base is emptied rather than removed, because a missing EMAIL.BIN makes a post fail.
    // The spool is removed, because the local tests check that no spool file appears.
    writeFileBytes(board.mailDir + "/EMAIL.DAT", "");
    writeFileBytes(board.mailDir + "/EMAIL.BIN", "");
    std::remove(spoolPath().c_str());
  }
  std::string emailDat() { return readFileBytes(board.mailDir + "/EMAIL.DAT"); }
  std::string emailBin() { return readFileBytes(board.mailDir + "/EMAIL.BIN"); }
  std::string spoolPath() { return board.dataDir + "/SPOOL.NET"; }
  // The header this fixture's sender writes to the recipient.
  static std::string expected(const MailAddress& to, int32_t offset, int32_t length,
                              const std::string& subject = "Dupe Check") {
    // The offset counts differently in the two places: in EMAIL.BIN the first byte is 1, in
    // SPOOL.NET it is the distance from the start of the file, so a first text has offset 1 or
    // 582.
    return storedHeader(to, kSender, subject, kStampNow, kPostedOn, offset, length);
  }
};

}  // namespace

TEST(MailHeader, FilledFromBothAddresses) {
  // Each field gets a value of its own, so that sender and recipient swapped in one of them would
  // show. The numbers include the largest 32-bit and 16-bit values and negative ones, which must
  // pass through unchanged. The text's offset and length stay at their defaults.
  MailAddress to{"To", -2, "node", -3};
  MailAddress from{"From", 2147483647, "", 32767};
  MailHeader h = buildMailHeader(to, from, "Subject", -5, kPostedOn);
  MailHeader want;
  want.FromUser = 2147483647;
  want.ToUser = -2;
  want.FromName = "From";
  want.ToName = "To";
  want.FromNode = "";
  want.ToNode = "node";
  want.FromNet = 32767;
  want.ToNet = -3;
  want.PostedAt = -5;
  want.Subject = "Subject";
  want.PostedOn = kPostedOn;
  EXPECT_EQ(want, h);
}

// A number may have spaces around it, a sign or a "$" for hexadecimal; anything else, such as "7
// x" or a lone "$", gives 0. The user number must fit 32 bits, so 2147483648 gives 0, while
// $FFFFFFFF is taken as a bit pattern and gives -1. The network number is cut to 16 bits: 65535
// becomes -1 and 70000 becomes 70000 - 65536 = 4464.
TEST(MailAddressParse, PiecesAndNumbers) {
  // The name ends at the first "#", and the node lies between the "@" and the "*" behind it; later
  // markers belong to the piece they stand in, so "b@c" is a node and "2*3" an invalid number. The
  // last row needs the s suffix, since a plain literal would end at its zero byte.
  const struct {
    std::string text;
    std::string name;
    int32_t user;
    std::string node;
    int16_t net;
  } cases[] = {
      {"SysOp #1 @node*1", "SysOp ", 1, "node", 1},
      {"TwinWard v4.23#1@1701*1", "TwinWard v4.23", 1, "1701", 1},
      {"John #5", "John ", 0, "", 0},  // the whole text is read as the network number
      {"5", "", 0, "", 5},
      {"", "", 0, "", 0},
      {"No markers", "", 0, "", 0},
      {"#@*", "", 0, "", 0},
      {"Bob#  12  @ 1701 * 2   ", "Bob", 12, " 1701 ", 2},
      {"Bob#1 @node*", "Bob", 1, "node", 0},
      {"Bob#7 x@node*1 x", "Bob", 0, "node", 0},
      {"A#$1F@n*$10", "A", 31, "n", 16},
      {"A#-3@n*-1", "A", -3, "n", -1},
      {"A#+4@n*+2", "A", 4, "n", 2},
      {"A#$FFFFFFFF@n*$FFFF", "A", -1, "n", -1},
      {"A#2147483647@n*65535", "A", 2147483647, "n", -1},
      {"A#2147483648@n*70000", "A", 0, "n", 4464},
      {"A#99999999999999999999@n*99999999999999999999", "A", 0, "n", 0},
      {"A#$@n*$", "A", 0, "n", 0},
      {"A*1@n#7", "A*1@n", 0, "", 0},  // markers out of order
      {"x@y", "", 0, "", 0},
      {"a#1@b@c*2*3", "a", 1, "b@c", 0},
      {"\x03\xff#\x00\x01@\x1b[2J*\x80"s, "\x03\xff", 0, "\x1b[2J", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    MailAddress a = parseMailAddress(c.text);
    EXPECT_EQ(c.name, a.name);
    EXPECT_EQ(c.user, a.userNumber);
    EXPECT_EQ(c.node, a.node);
    EXPECT_EQ(c.net, a.netNumber);
  }
}

TEST(PostedOn, DayMonthDateYear) {
  // September is the month shown here with four letters, and the day of the month has no padding.
  // 2000 is a leap year although it is divisible by 100.
  EXPECT_EQ("Sun Jan 9, 1994", postedOnText(at(1994, 1, 9)));
  EXPECT_EQ("Tue Sept 6, 1994", postedOnText(at(1994, 9, 6)));
  EXPECT_EQ("Tue Feb 29, 2000", postedOnText(at(2000, 2, 29)));
  EXPECT_EQ("Sun Dec 31, 2023", postedOnText(at(2023, 12, 31)));
}

TEST_F(MailFixture, SysopReportGoesIntoTheMailBase) {
  // The 100 bytes already in EMAIL.BIN show that the text is appended and that offsets count from
  // 1: the new text starts at 101.
  writeFileBytes(board.mailDir + "/EMAIL.BIN", std::string(100, 'z'));
  MailAddress sysop = parseMailAddress("SysOp #1 @1701*1");
  post(sysop, "Line one\r\nLine two\r\n");
  std::string dat = emailDat();
  EXPECT_EQ(expected(sysop, 101, 20), dat);
  // These two checks read raw positions, so they hold the layout in place apart from the helper
  // that builds the expected header. The parsed name is "SysOp " with its space, which disappears
  // in the padding to 40 characters.
  EXPECT_EQ("SysOp" + std::string(35, ' '), dat.substr(48, 40));
  EXPECT_EQ(1u, readLittle(dat, 4));
  EXPECT_EQ(std::string(100, 'z') + "Line one\r\nLine two\r\n", emailBin());

  MailAddress bob{"Bob", 7, "1701", 1};
  post(bob, "x\r\n", "Second");
  // The second text starts at 101 + 20 = 121, and the first header must still be there unchanged.
  EXPECT_EQ(expected(sysop, 101, 20) + expected(bob, 121, 3, "Second"), emailDat());
  EXPECT_EQ(std::string(100, 'z') + "Line one\r\nLine two\r\nx\r\n", emailBin());
  EXPECT_FALSE(fileExists(spoolPath()));
}

TEST_F(MailFixture, LocalOrNetworkByTheRecipientsNode) {
  // Trailing spaces do not count on either side, but leading spaces and letter case do, and the
  // network number plays no part. An empty node is local only when HomeNode is empty too. In the
  // last row the handle looks like an address of user 2, yet the header must carry user 57: the
  // name is not parsed again.
  const struct {
    const char* label;
    std::string homeNode;
    MailAddress to;
    bool local;
  } cases[] = {
      {"same node", "1701", {"SysOp ", 1, "1701", 1}, true},
      {"trailing spaces on the recipient", "1701", {"SysOp ", 1, "1701   ", 1}, true},
      {"trailing spaces on HomeNode", "1701  ", {"SysOp ", 1, "1701", 1}, true},
      {"network 2 on HomeNode", "1701", {"SysOp ", 1, "1701", 2}, true},
      {"letter case differs", "Node", {"SysOp ", 1, "NODE", 1}, false},
      {"space after the marker", "1701", {"SysOp ", 1, " 1701", 1}, false},
      {"other node", "1701", {"SysOp ", 1, "1702", 1}, false},
      {"no node, HomeNode set", "1701", {"John ", 0, "", 0}, false},
      {"no node, HomeNode empty", "", {"John ", 0, "", 0}, true},
      {"address longer than the cut HomeNode", "1234567890", {"A", 2, "12345678901234", 1}, false},
      // A record built from an account: its handle is only a name.
      {"handle holding markers", "1701", {"Bob#2@1701*1", 57, "1701", 1}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    freshMail();
    // post() reads the fixture's network at the time of the call, so setting it here is enough for
    // this case.
    network.HomeNode = c.homeNode;
    post(c.to, "Hi\r\n");
    if (c.local) {
      EXPECT_EQ(expected(c.to, 1, 4), emailDat());
      EXPECT_EQ("Hi\r\n", emailBin());
      EXPECT_FALSE(fileExists(spoolPath()));
    } else {
      EXPECT_EQ(expected(c.to, 582, 4) + "Hi\r\n", readFileBytes(spoolPath()));
      EXPECT_EQ("", emailDat());
      EXPECT_EQ("", emailBin());
    }
  }
}

TEST_F(MailFixture, SpoolIsCreatedInDataDirAndEachTextFollowsItsHeader) {
  MailAddress far{"SysOp ", 1, "9999", 1};
  post(far, "First\r\n");
  post(far, "Second text\r\n");
  // The first record takes 582 + 7 = 589 bytes, so the second text lies at 589 + 582 = 1171.
  EXPECT_EQ(expected(far, 582, 7) + "First\r\n" + expected(far, 582 + 7 + 582, 13) + "Second text\r\n",
            readFileBytes(spoolPath()));
  // The board's root is checked because an EMAIL.DAT there takes precedence; a new spool must go
  // to the data folder all the same.
  EXPECT_FALSE(fileExists(board.root + "/SPOOL.NET"));
  EXPECT_EQ("", emailDat());
}

TEST_F(MailFixture, MissingMailBaseIsCreatedInMailDir) {
  std::remove((board.mailDir + "/EMAIL.DAT").c_str());
  MailAddress sysop{"SysOp ", 1, "1701", 1};
  post(sysop, "Hi\r\n");
  EXPECT_EQ(expected(sysop, 1, 4), emailDat());
  // The lookup that prefers an EMAIL.DAT in the root must not decide where a missing one is
  // created.
  EXPECT_FALSE(fileExists(board.root + "/EMAIL.DAT"));
}

TEST_F(MailFixture, MainFileInTheCurrentDirectoryComesFirst) {
  writeFileBytes(board.root + "/EMAIL.DAT", "");
  MailAddress sysop{"SysOp ", 1, "1701", 1};
  post(sysop, "Hi\r\n");
  EXPECT_EQ(expected(sysop, 1, 4), readFileBytes(board.root + "/EMAIL.DAT"));
  EXPECT_EQ("", emailDat());
  // Only the header follows the file found in the root; the text still goes into the mail folder's
  // EMAIL.BIN.
  EXPECT_EQ("Hi\r\n", emailBin());
}

TEST_F(MailFixture, TextIsCopiedLineByLineWithCrLf) {
  // A line ends at LF and loses one CR before it, so "a\r\r\n" keeps its other CR. Every line is
  // written back with CR LF, and what lies beyond 255 bytes is dropped. Ctrl-Z ends the text: at
  // the start of a line it adds nothing, behind "b" that line is still finished. The colour codes
  // are split into several literals because a hex escape would otherwise swallow the digit behind
  // it.
  const struct {
    const char* label;
    std::string file;
    std::string appended;
  } cases[] = {
      {"empty file", "", ""},
      {"CR LF lines", "a\r\nb\r\n", "a\r\nb\r\n"},
      {"last line without CR LF", "abc\r\nxyz", "abc\r\nxyz\r\n"},
      {"LF lines", "a\nb\n", "a\r\nb\r\n"},
      {"empty lines", "\r\n\r\n", "\r\n\r\n"},
      {"Ctrl-Z ends the text", "a\r\n\x1ajunk\r\n", "a\r\n"},
      {"long line cut at 255", std::string(300, 'x') + "\r\n", std::string(255, 'x') + "\r\n"},
      {"line of 255 kept", "a\r\n" + std::string(255, 'x') + "\r\n", "a\r\n" + std::string(255, 'x') + "\r\n"},
      {"line of 256 cut", "a\r\n" + std::string(256, 'x') + "\r\n", "a\r\n" + std::string(255, 'x') + "\r\n"},
      {"one LF line among CR LF lines", "a\r\nb\nc\r\n", "a\r\nb\r\nc\r\n"},
      {"CR kept before the line's CR LF", "a\r\r\nb\r\n", "a\r\r\nb\r\n"},
      {"Ctrl-Z in the last line", "a\r\nb\x1a\r\n", "a\r\nb\r\n"},
      {"colour codes unchanged", "\x03" "1Hi \x03" "0there\xb0\r\n", "\x03" "1Hi \x03" "0there\xb0\r\n"},
  };
  MailAddress sysop{"SysOp ", 1, "1701", 1};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    freshMail();
    post(sysop, c.file);
    // TextLength counts the bytes appended.
    EXPECT_EQ(expected(sysop, 1, int32_t(c.appended.size())), emailDat());
    EXPECT_EQ(c.appended, emailBin());
    // The same text from a private file, its lines and its pieces apart.
    if (c.file.empty()) continue;
    // The second pass must give the same bytes as the first, so the mail base starts empty again
    // and the offset is 1 once more.
    freshMail();
    postSpooled(sysop, c.file);
    EXPECT_EQ(expected(sysop, 1, int32_t(c.appended.size())), emailDat());
    EXPECT_EQ(c.appended, emailBin());
  }
}

TEST_F(MailFixture, MissingEmailBinFailsAndTheCreatedBaseStays) {
  // With both files missing the outcome shows the order of work: EMAIL.DAT is created before
  // EMAIL.BIN is opened, and no header is written until the text has a place to go.
  std::remove((board.mailDir + "/EMAIL.DAT").c_str());
  std::remove((board.mailDir + "/EMAIL.BIN").c_str());
  try {
    post(MailAddress{"SysOp ", 1, "1701", 1}, "Hi\r\n");
    FAIL() << "a missing EMAIL.BIN must be an input/output failure";
  } catch (const IoError& e) {
    EXPECT_EQ("opening", e.op);
    EXPECT_EQ(board.mailDir + "/EMAIL.BIN", e.path);
    EXPECT_EQ(ENOENT, e.err);
  }
  EXPECT_TRUE(fileExists(board.mailDir + "/EMAIL.DAT"));
  EXPECT_EQ("", emailDat());
  // Unlike EMAIL.DAT, a missing EMAIL.BIN is not created by a post.
  EXPECT_FALSE(fileExists(board.mailDir + "/EMAIL.BIN"));
}

#ifdef TWIN_FAULTS
TEST_F(MailFixture, FailedPostLeavesTheMailFilesAsTheyWere) {
  // Fails each file operation of a post in turn, local and network: a post
  // either completes or leaves every mail file as it found it (a text
  // already written is cut off again when its header fails).  The large
  // text goes into the spool apart from its header.
  std::string large;
  while (large.size() <= (size_t(1) << 20)) large += std::string(78, 'x') + "\r\n";
  struct Case {
    std::string text;
    const char* node;
    bool spooled;  // posted from a private file
  };
  // Two texts, two nodes and two ways of posting make 8 cases. The large text is 13108 lines of 80
  // bytes, 1048640 in all, just over 1 MiB.
  std::vector<Case> cases;
  for (const std::string& text : {std::string("Line one\r\nLine two\r\n"), large})
    for (const char* node : {"1701", "9999"})
      for (bool spooled : {false, true}) cases.push_back({text, node, spooled});
  for (const auto& [text, node, spooled] : cases) {
    SCOPED_TRACE(node);
    SCOPED_TRACE(text.size());
    SCOPED_TRACE(spooled ? "from a private file" : "from memory");
    const int32_t length = int32_t(text.size());
    bool completed = false;
    // k is the number of the operation that fails. It grows until it lies beyond the last
    // operation and the post completes. A post that needs 50 or more operations would leave the
    // loop incomplete and fail the check behind it, so the limit may have to grow with the code.
    for (long k = 1; !completed && k < 50; ++k) {
      SCOPED_TRACE(k);
      freshMail();
      // With "old" in place a cut-back has to stop at 3 bytes; emptying the file would be noticed.
      writeFileBytes(board.mailDir + "/EMAIL.BIN", "old");
      sys.fs.faults = FaultPlan{};
      // The fault is armed after the files have been prepared and cleared before they are read
      // back. A post from a private file also has the operations on that file counted, since they
      // run through the same sys.fs.
      sys.fs.faults.failAt = k;
      try {
        if (spooled)
          postSpooled(MailAddress{"SysOp ", 1, node, 1}, text);
        else
          post(MailAddress{"SysOp ", 1, node, 1}, text);
        completed = true;
      } catch (const IoError& e) {
        // 5 is EIO on Linux, the error an injected fault is expected to carry.
        EXPECT_EQ(5, e.err);
      }
      sys.fs.faults = FaultPlan{};
      // A missing spool and an empty one count as the same, so a post that created the file and
      // then failed passes as unchanged.
      std::string spool = fileExists(spoolPath()) ? readFileBytes(spoolPath()) : "";
      MailAddress to{"SysOp ", 1, node, 1};
      bool local = node == std::string("1701");
      bool asBefore = emailDat().empty() && emailBin() == "old" && spool.empty();
      // The text starts behind the three bytes of "old", at position 4. In the spool, header and
      // text must both be whole.
      bool posted = local ? emailDat() == expected(to, 4, length) && emailBin() == "old" + text && spool.empty()
                          : emailDat().empty() && emailBin() == "old" && spool == expected(to, 582, length) + text;
      // A failure after the last write (unlocking, closing) is reported,
      // but the message is whole.
      EXPECT_TRUE(completed ? posted : asBefore || posted);
    }
    EXPECT_TRUE(completed);
  }
}
#endif

TEST_F(MailFixture, ConcurrentPostersKeepEveryTextWithItsHeader) {
  constexpr int kPosters = 4;
  constexpr int kPosts = 20;
  // SPOOL.NET does not exist yet: runs that each find it missing must not
  // empty what another one has just posted.
  unlink(spoolPath().c_str());
  std::set<std::string> texts;
  for (int p = 0; p < kPosters; ++p)
    for (int i = 0; i < kPosts; ++i) {
      // The varying run of dots gives neighbouring posts different lengths, 59 dots for i = 7 and
      // 96 for i = 8, so a header paired with another post's text would cut it wrongly. The
      // children build their texts by the same formula, and the two must stay alike.
      std::string text = "poster " + std::to_string(p) + " post " + std::to_string(i) +
                         std::string(size_t(i * 37 % 200), '.') + "\r\n";
      texts.insert(text);
    }
  std::vector<pid_t> children;
  for (int p = 0; p < kPosters; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The parent cannot see a check that fails in a child, so a failure travels as the exit
      // code.
      int code = 0;
      try {
        for (int i = 0; i < kPosts; ++i) {
          // Even posts are local and odd ones go to the spool, so each of the two places gets 4 *
          // 10 = 40 records.
          MailAddress to{"SysOp ", 1, i % 2 ? "9999" : "1701", 1};
          post(to, "poster " + std::to_string(p) + " post " + std::to_string(i) +
                       std::string(size_t(i * 37 % 200), '.') + "\r\n");
        }
      } catch (...) {
        code = 1;
      }
      // _exit skips the destructors and exit handlers; a normal return would run the rest of the
      // test and the fixture's clean-up in the child while the others are still posting.
      _exit(code);
    }
    children.push_back(pid);
  }
  // All children must have ended before the files are read, or the counts below would be taken too
  // early.
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  std::set<std::string> seen;
  std::string dat = emailDat();
  std::string bin = emailBin();
  // 40 headers of 582 bytes are 23280 bytes.
  ASSERT_EQ(size_t(kPosters * kPosts / 2 * 582), dat.size());
  uint32_t expectOffset = 1;
  for (size_t at = 0; at < dat.size(); at += 582) {
    uint32_t offset = readLittle(dat, at + 478);
    uint32_t length = readLittle(dat, at + 482);
    // Headers must stand in the order of their texts and the texts must touch: each offset is the
    // one before plus its length. That holds only if a post's text and header go in without
    // another post between them.
    EXPECT_EQ(expectOffset, offset);
    std::string text = bin.substr(offset - 1, length);
    EXPECT_TRUE(texts.count(text)) << text;
    seen.insert(text);
    expectOffset = offset + length;
  }
  // Offsets count from 1, so the position behind the last text is the size plus 1; a larger file
  // would hold text that no header claims.
  EXPECT_EQ(bin.size() + 1, expectOffset);

  std::string spool = readFileBytes(spoolPath());
  size_t pos = 0;
  int records = 0;
  while (pos + 582 <= spool.size()) {
    uint32_t offset = readLittle(spool, pos + 478);
    uint32_t length = readLittle(spool, pos + 482);
    // An assertion, not an expectation: pos moves on by these values, and a wrong offset would
    // make the rest of the walk meaningless.
    ASSERT_EQ(pos + 582, offset);
    std::string text = spool.substr(offset, length);
    EXPECT_TRUE(texts.count(text)) << text;
    seen.insert(text);
    pos = offset + length;
    ++records;
  }
  EXPECT_EQ(spool.size(), pos);
  EXPECT_EQ(kPosters * kPosts / 2, records);
  // The two files hold 80 records and there are 80 different texts, so equal sets mean that none
  // was lost and none posted twice.
  EXPECT_EQ(texts, seen);
}


TEST_F(MailFixture, PostThatCannotBeAddressedFailsBeforeAnyWrite) {
  // TextOffset and TextLength are signed 32-bit: the last byte of a text
  // must lie at a position below 2 GiB.
  const std::string spool = spoolPath();
  // A file of 4294967295 bytes would put the next text at 2 to the power of 32, which 32-bit
  // arithmetic turns into 0. With 2147483644 bytes in EMAIL.BIN the offset 2147483645 still fits,
  // but the 4 bytes of "Hi" and CR LF would end at 2147483648.
  const struct {
    const char* label;
    const char* node;
    std::function<void()> setUp;
    std::string failing;
  } cases[] = {
      {"EMAIL.BIN of 4 GiB - 1", "1701", [&] { sizeFile(board.mailDir + "/EMAIL.BIN", 4294967295); },
       board.mailDir + "/EMAIL.BIN"},
      {"EMAIL.BIN at 2 GiB", "1701", [&] { sizeFile(board.mailDir + "/EMAIL.BIN", 2147483648); },
       board.mailDir + "/EMAIL.BIN"},
      {"EMAIL.BIN at 2 GiB by a relative MailDir: named whole", "1701",
       [&] {
         // The relative MailDir is not set back, so the cases after this one and the post that
         // succeeds at the end run with it too.
         setField(paths.bytes, pathField::MailDir, "MAIL");
         sizeFile(board.mailDir + "/EMAIL.BIN", 2147483648);
       },
       board.mailDir + "/EMAIL.BIN"},
      {"a text that would end one byte past it", "1701",
       [&] { sizeFile(board.mailDir + "/EMAIL.BIN", 2147483647 - 3); }, board.mailDir + "/EMAIL.BIN"},
      {"SPOOL.NET near 2 GiB", "9999",
       [&] {
         // A whole chain whose next text would end one byte past the limit.
         MailHeader h;
         // The chain has to be whole, or the post would stop at the partial record instead. The
         // file is 2147483062 bytes long; a header of 582 and a text of 4 would bring it to
         // 2147483648, more than a signed 32-bit number holds.
         h.TextOffset = 582;
         h.TextLength = 2147483647 - 582 - 582 - 3;
         writeFileBytes(spool, mailHeaderBytes(h));
         sizeFile(spool, 582 + h.TextLength);
       },
       spool},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    freshMail();
    c.setUp();
    // Sizes are compared instead of contents, since reading files of several GiB would take far
    // too long.
    off_t dat = sizeOf(board.mailDir + "/EMAIL.DAT");
    off_t bin = sizeOf(board.mailDir + "/EMAIL.BIN");
    off_t net = sizeOf(spool);
    try {
      post(MailAddress{"SysOp ", 1, c.node, 1}, "Hi\r\n");
      ADD_FAILURE() << "posted";
    } catch (const IoError& e) {
      EXPECT_EQ(EFBIG, e.err);
      EXPECT_EQ("writing", e.op);
      EXPECT_EQ(c.failing, e.path);
    }
    EXPECT_EQ(dat, sizeOf(board.mailDir + "/EMAIL.DAT"));
    EXPECT_EQ(bin, sizeOf(board.mailDir + "/EMAIL.BIN"));
    EXPECT_EQ(net, sizeOf(spool));
  }
  freshMail();
  // A text that ends exactly on the last position still goes in.
  sizeFile(board.mailDir + "/EMAIL.BIN", 2147483647 - 4);
  MailAddress sysop{"SysOp ", 1, "1701", 1};
  post(sysop, "Hi\r\n");
  EXPECT_EQ(expected(sysop, 2147483647 - 3, 4), emailDat());
  freshMail();
}

TEST_F(MailFixture, FileEndingInPartOfARecordIsNotAppendedTo) {
  // Each record is 582 + 5 = 587 bytes long, so the second one starts at 587.
  const std::string two = spoolRecord(0, "one\r\n") + spoolRecord(587, "two\r\n");
  // The message depends on where the cut falls: 142 bytes are less than a header, while 586 are a
  // whole header and 4 of the 7 text bytes. Whole records before the cut are counted, which proves
  // that the post walked the chain up to there.
  const struct {
    const char* label;
    const char* node;
    std::string dat;
    std::string spool;
    std::string path;
    std::string found;
  } cases[] = {
      {"EMAIL.DAT of 100 bytes", "1701", std::string(100, '\0'), "", board.mailDir + "/EMAIL.DAT",
       "EMAIL.DAT ends in part of a header: 100 bytes after 0 headers"},
      {"22 bytes of a header behind 2", "1701", expected(kSender, 1, 0) + expected(kSender, 1, 0) + "x" +
       std::string(21, ' '), "", board.mailDir + "/EMAIL.DAT",
       "EMAIL.DAT ends in part of a header: 22 bytes after 2 headers"},
      {"142 bytes of a spool record", "9999", "", two + spoolRecord(two.size(), "three\r\n").substr(0, 142),
       spoolPath(), "SPOOL.NET ends in part of a header: 142 bytes after 2 messages"},
      {"a spool text cut short", "9999", "", two + spoolRecord(two.size(), "three\r\n").substr(0, 586),
       spoolPath(), "SPOOL.NET ends in part of a message: 586 bytes after 2 messages"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    freshMail();
    writeFileBytes(board.mailDir + "/EMAIL.DAT", c.dat);
    writeFileBytes(board.mailDir + "/EMAIL.BIN", "text");
    writeFileBytes(spoolPath(), c.spool);
    // The steady clock is used because the fake time must not affect the measurement. There is
    // only a lower bound, so a slow machine cannot make the test fail.
    auto start = std::chrono::steady_clock::now();
    try {
      post(MailAddress{"SysOp ", 1, c.node, 1}, "Hi\r\n");
      ADD_FAILURE() << "posted";
    } catch (const IoError& e) {
      EXPECT_EQ(c.path, e.path);
      EXPECT_EQ("I/O error appending to " + c.path + ": " + c.found + "; twinhost mail --repair cuts it",
                ioErrorText(e));
    }
    // It looked again after a pause before giving up.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
    // The partial record stays as it is: the post neither completes it nor cuts it off.
    EXPECT_EQ(c.dat, emailDat());
    EXPECT_EQ("text", emailBin());
    EXPECT_EQ(c.spool, readFileBytes(spoolPath()));
  }
}

TEST_F(MailFixture, RecordThatTheHostCompletesMeanwhileIsWaitedFor) {
  // Another process has written half a header and writes the rest 50 ms
  // later, while the post looks again.
  MailAddress sysop{"SysOp ", 1, "1701", 1};
  freshMail();
  std::string host = expected(sysop, 1, 0);
  // 300 of 582 bytes are there at first, so the post meets the same state as in the test before.
  writeFileBytes(board.mailDir + "/EMAIL.DAT", host.substr(0, 300));
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // 50 ms is well within the 150 ms that a post waits at least before giving up.
    usleep(50000);
    int fd = ::open((board.mailDir + "/EMAIL.DAT").c_str(), O_WRONLY | O_APPEND);
    bool ok = fd >= 0 && ::write(fd, host.data() + 300, host.size() - 300) == ssize_t(host.size() - 300);
    // As in the test with several posters, _exit keeps the child out of the fixture's clean-up.
    _exit(ok ? 0 : 1);
  }
  post(sysop, "Hi\r\n");
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The new header must follow the completed one. Both have offset 1 because the host's text has
  // length 0.
  EXPECT_EQ(host + expected(sysop, 1, 4), emailDat());
  EXPECT_EQ("Hi\r\n", emailBin());
}

// A real full disk: a small tmpfs over the mail or data folder, filled up
// so that the post's write stops part-way.
TEST_F(MailFixture, WriteStoppedByAFullDiskIsCutBack) {
  const std::string text = "Line one\r\nLine two\r\n";
  const std::string seven = [] {
    std::string s;
    for (int i = 0; i < 7; ++i) s += expected(MailAddress{"Old ", 2, "1701", 1}, 1, 0);
    return s;
  }();  // 4074 bytes: 22 bytes left in its last page
  const std::string chain = spoolRecord(0, std::string(3372, 't'));  // 3954 bytes: 142 left
  // In the first row the text still fits behind "old", and the header then finds only 22 bytes, so
  // both files have to be cut back. In the second row 4096 - 4090 = 6 of the text's 20 bytes fit,
  // and no header may appear. In the third, header and text share one file.
  const struct {
    const char* label;
    bool spool;
    std::string dat;
    std::string bin;
    std::string failing;
  } cases[] = {
      {"22 bytes of a header", false, seven, "old", "EMAIL.DAT"},
      {"part of a text", false, "", std::string(4090, 'b'), "EMAIL.BIN"},
      {"142 bytes of a spool record", true, chain, "", "SPOOL.NET"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    freshMail();
    std::string dir = c.spool ? board.dataDir : board.mailDir;
    // Mounting needs privileges that a test run may lack, so the test is skipped rather than
    // failed.
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here (errno " << errno << "); the fault seam tests the cut-back";
    struct Unmount {
      std::string dir;
      // The destructor runs at the end of each round and also when an assertion returns early.
      // MNT_DETACH takes the mount away even while a file in it is still open.
      ~Unmount() { EXPECT_EQ(0, ::umount2(dir.c_str(), MNT_DETACH)); }
    } unmount{dir};
    // The mount hides the files that freshMail() made, so they are written again inside it. This
    // must come before the filling, while pages are still free.
    if (c.spool) {
      writeFileBytes(spoolPath(), c.dat);
    } else {
      writeFileBytes(board.mailDir + "/EMAIL.DAT", c.dat);
      writeFileBytes(board.mailDir + "/EMAIL.BIN", c.bin);
    }
    // Fills every free page.
    int fd = ::open((dir + "/FILL").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    std::string page(4096, 'f');
    // Whole pages are written until the disk has none left. The unused end of the mail files' last
    // pages stays writable, which is what lets the post begin its write and then stop part-way.
    while (::write(fd, page.data(), page.size()) > 0) {
    }
    ::close(fd);
    try {
      post(MailAddress{"SysOp ", 1, c.spool ? "9999" : "1701", 1}, text);
      ADD_FAILURE() << "posted on a full disk";
    } catch (const IoError& e) {
      EXPECT_EQ(ENOSPC, e.err);
      EXPECT_EQ(dir + "/" + c.failing, e.path);
    }
    // The files are read while the tmpfs is still mounted; once it is gone, the folder's own files
    // would show instead.
    if (c.spool) {
      EXPECT_EQ(c.dat, readFileBytes(spoolPath()));
    } else {
      EXPECT_EQ(c.dat, emailDat());
      EXPECT_EQ(c.bin, emailBin());
    }
  }
  freshMail();
}

}  // namespace twin
