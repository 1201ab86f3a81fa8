// Host files as callers and careless editors leave them: control bytes in
// accounts, truncated and oversized records, directories that do not exist,
// garbage where text is expected, huge settings and mailing lists.  Each
// case ends as specified or with a clear message; never with a crash, a
// hang or a sanitizer report, and never with a control byte on a terminal.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "host/mail_base.h"
#include "support/board.h"

namespace twin::test {

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Runs a program in dir; a run still going after two minutes counts as
// hung and is killed.
RunResult runBounded(const std::string& exe, const std::vector<std::string>& args, const std::string& dir) {
  return runProgram({.exe = exe, .args = args, .dir = dir, .limit = std::chrono::minutes(2)});
}

// Shows bytes around a position, escaped, for a failure message.
std::string around(const std::string& s, size_t at) {
  std::string out;
  size_t from = at > 16 ? at - 16 : 0;
  for (size_t i = from; i < s.size() && i < at + 16; ++i) {
    char hex[8];
    uint8_t c = uint8_t(s[i]);
    if (c >= 0x20 && c < 0x7F) out += char(c);
    else {
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

// Describes the first thing in the bytes that a terminal would take as a
// control: a C0 byte other than CR and LF, an ESC that does not start one
// of the renderer's CSI sequences (ESC [ params final), DEL, a C1 code
// point, or bytes that are not UTF-8.  Empty when there is none.
std::string firstControl(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const uint8_t c = uint8_t(s[i]);
    if (c == '\r' || c == '\n' || (c >= 0x20 && c < 0x7F)) {
      ++i;
      continue;
    }
    if (c == 0x1B) {
      size_t j = i + 2;
      if (i + 1 < s.size() && s[i + 1] == '[') {
        while (j < s.size() && (std::isdigit(uint8_t(s[j])) || s[j] == ';' || s[j] == '?')) ++j;
        if (j < s.size() && s[j] != '\0' && std::strchr("HJKmGABCDfl", s[j])) {
          i = j + 1;
          continue;
        }
      }
      return "ESC outside a CSI sequence of the renderer: " + around(s, i);
    }
    if (c < 0x80) return "control byte: " + around(s, i);
    size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (len == 0 || c > 0xF4 || i + len > s.size()) return "not UTF-8: " + around(s, i);
    uint32_t cp = c & (0x7Fu >> len);
    for (size_t k = 1; k < len; ++k) {
      uint8_t b = uint8_t(s[i + k]);
      if ((b & 0xC0) != 0x80) return "not UTF-8: " + around(s, i);
      cp = cp << 6 | (b & 0x3Fu);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) return "not UTF-8: " + around(s, i);
    if (cp >= 0x80 && cp < 0xA0) return "C1 control: " + around(s, i);
    i += len;
  }
  return "";
}

// Checks that every EMAIL.DAT header's text lies in EMAIL.BIN and that the
// texts tile EMAIL.BIN exactly, and that SPOOL.NET is a chain of headers
// each followed by its own text; returns the mail base's headers.
std::vector<MailHeader> checkMailWhole(const Board& b) {
  std::string dat = readFileBytes(b.mailDir + "/EMAIL.DAT");
  std::string bin = readFileBytes(b.mailDir + "/EMAIL.BIN");
  EXPECT_EQ(0u, dat.size() % kMailHeaderSize);
  std::vector<MailHeader> headers;
  int64_t next = 1;
  for (size_t at = 0; at + kMailHeaderSize <= dat.size(); at += kMailHeaderSize) {
    MailHeader h = decodeMailHeader(std::string_view(dat).substr(at));
    EXPECT_EQ(next, h.TextOffset) << "message " << at / kMailHeaderSize;
    next = int64_t(h.TextOffset) + h.TextLength;
    headers.push_back(h);
  }
  EXPECT_EQ(int64_t(bin.size()) + 1, next);
  std::string spool = readFileBytes(b.dataDir + "/SPOOL.NET");
  size_t pos = 0;
  while (pos + kMailHeaderSize <= spool.size()) {
    MailHeader h = decodeMailHeader(std::string_view(spool).substr(pos));
    EXPECT_EQ(int64_t(pos + kMailHeaderSize), h.TextOffset);
    pos += kMailHeaderSize + size_t(h.TextLength);
  }
  EXPECT_EQ(spool.size(), pos);
  return headers;
}

// A small fixed pattern of every byte value, the same on every run.
std::string garbage(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (auto& c : s) {
    seed = seed * 1103515245u + 12345u;
    c = char(seed >> 16);
  }
  return s;
}

std::string repeated(const std::string& line, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += line;
  return s;
}

enum class Program { Checker, Lister };

// How one program's run on a case ends.
struct Outcome {
  int exitCode = 0;
  std::string row12 = {};  // the start of row 12; empty: the run completes
  std::function<void(const Board&, const RunResult&)> check = {};
};

// One hostile input and how each program that reads it ends; a program
// without an outcome is not run on it.
struct Case {
  const char* name;
  std::function<void(Board&)> mutate;
  std::vector<std::string> args = {"2"};  // the checker's
  std::optional<Outcome> checker = {};
  std::optional<Outcome> lister = {};
};

// Accounts 1 and 2 share a handle (by case) and a voice phone; 3 is alone.
std::vector<UserRecord> plainUsers() {
  return {makeUser({"Alice", "Alice Smith", "555-0100", "555-0101", "apple"}, 1),
          makeUser({"ALICE", "Alice Jones", "555-0100", "", "pear"}, 2),
          makeUser({"Bob", "Bob King", "555-0300", "", "plum"}, 3)};
}

// Accounts whose fields hold control bytes, escape sequences, C1 bytes and
// a colour mark as their last byte; 1 and 2 are duplicates by handle.
std::vector<UserRecord> hostileUsers() {
  return {makeUser({"Esc\x1b[2J\x1b]0;t\x07\x9b" "31m\x1a\n", "Nul\0Bel\x07Bs\x08\x08" "Cr\rLf\nEnd"s,
                    "555\x1b[H", "\x03", "pw"},
                   1),
          makeUser({"ESC\x1b[2J\x1b]0;T\x07\x9b" "31M\x1a\n", "Name\x03", "\x1a\x1a\x1a", "\n\r\n\r", "pw2"}, 2),
          makeUser({std::string(39, 'z') + "\x03", std::string(40, '\x1b'), "\x9b\x9b", "\x7f", "p3"}, 3),
          makeUser({std::string(40, '\n'), std::string(40, '\x08'), "\x07\x07", "\x03\x03", "p4"}, 4)};
}

// Replaces one 40-byte directory field of SYSPATHS.CFG.
void setDirField(const Board& b, size_t offset, const std::string& value) {
  std::string rec = readFileBytes(b.root + "/SYSPATHS.CFG");
  rec.replace(offset, 40, (value + std::string(40, ' ')).substr(0, 40));
  writeFileBytes(b.root + "/SYSPATHS.CFG", rec);
}

constexpr size_t kDataDir = 80, kTextDir = 160, kWorkDir = 240, kMailDir = 280;

std::string config(const Board& b) { return b.root + "/TWINWARD.CFG"; }
std::string userFile(const Board& b) { return b.dataDir + "/USERFILE.DAT"; }

const std::string kListHead = "TwinRoll v1.01 Report for Tue Sept 6, 1994\r\n" + std::string(80, '\xc4') + "\r\n";

// Checks the mail base and the number of messages in it.
void expectPosts(const Board& b, int count) { EXPECT_EQ(count, int(checkMailWhole(b).size())); }

// Checks that standard error is the one line of an input/output error
// naming the file at path(b).
std::function<void(const Board&, const RunResult&)> errorNaming(const std::string& error,
                                                                std::string (*path)(const Board&)) {
  return [error, path](const Board& b, const RunResult& r) { EXPECT_EQ(error + path(b) + "\n", r.errors); };
}

std::string networks(const Board& b) { return b.dataDir + "/NETWORKS.LST"; }
std::string node1(const Board& b) { return b.dataDir + "/NET.1"; }
std::string pathRecord(const Board& b) { return b.root + "/SYSPATHS.CFG"; }
std::string emailBin(const Board& b) { return b.mailDir + "/EMAIL.BIN"; }
std::string listReport(const Board& b) { return b.dataDir + "/TWINROLL.TXT"; }

// Puts a FIFO, or a link to target, where the file at path(b) was.
std::function<void(Board&)> notAFile(std::string (*path)(const Board&), const char* target = nullptr) {
  return [path, target](Board& b) {
    fs::remove(path(b));
    if (target) fs::create_symlink(target, path(b));
    else ASSERT_EQ(0, mkfifo(path(b).c_str(), 0644));
  };
}

const std::string kNotRegular = "I/O error 22 (Invalid argument) opening ";

const std::vector<Case>& cases() {
  const Outcome complete;
  const Outcome listHeadOnly{.check = [](const Board& b, const RunResult&) {
    EXPECT_EQ(kListHead, readFileBytes(listReport(b)));
  }};
  const Outcome twoPosts{.check = [](const Board& b, const RunResult&) { expectPosts(b, 2); }};
  const Outcome partialRecord{
      .exitCode = 1,
      .row12 = "*** Error: USERFILE.DAT ends in part of a record: 500 bytes after 3 records (/",
      .check = [](const Board& b, const RunResult& r) {
        EXPECT_EQ("USERFILE.DAT ends in part of a record: 500 bytes after 3 records (" + userFile(b) + ")\n",
                  r.errors);
      }};
  const Outcome shortPathRecord{
      .exitCode = 1,
      .row12 = "*** Error: I/O error 5 (Input/output error) reading /",
      .check = [](const Board&, const RunResult& r) {
        EXPECT_NE(std::string::npos, r.errors.find("/SYSPATHS.CFG"));
      }};
  const Outcome nothingToDo{.exitCode = 2, .row12 = "*** Error: Nothing to do!"};
  auto notRegular = [](std::string (*path)(const Board&)) {
    return Outcome{.exitCode = 1,
                   .row12 = "*** Error: " + kNotRegular + "/",
                   .check = errorNaming(kNotRegular, path)};
  };

  static const std::vector<Case> all = {
      // The user file.
      {.name = "empty user file",
       .mutate = [](Board& b) { writeFileBytes(userFile(b), ""); },
       .args = {"1"},
       .checker = Outcome{.exitCode = 2, .row12 = "*** Error: User Number Invalid"},
       .lister = Outcome{.exitCode = 2, .row12 = "*** Error: User Number Invalid", .check = listHeadOnly.check}},
      {.name = "partial last record",
       .mutate = [](Board& b) { writeFileBytes(userFile(b), readFileBytes(userFile(b)) + std::string(500, 'x')); },
       .checker = partialRecord,
       .lister = partialRecord},
      {.name = "one account",
       .mutate = [](Board& b) { writeUsers(b, {plainUsers()[0]}); },
       .args = {"1"},
       .checker = Outcome{.check = [](const Board& b, const RunResult&) { expectPosts(b, 0); }},
       .lister = listHeadOnly},

      // The path record.
      {.name = "SYSPATHS.CFG of 359 bytes",
       .mutate = [](Board& b) { writeFileBytes(pathRecord(b), readFileBytes(pathRecord(b)).substr(0, 359)); },
       .checker = shortPathRecord,
       .lister = shortPathRecord},
      {.name = "SYSPATHS.CFG of 10 MB",
       .mutate = [](Board& b) { writeFileBytes(pathRecord(b), readFileBytes(pathRecord(b)) + garbage(10 << 20, 7)); },
       .checker = twoPosts,
       .lister = complete},

      // Directory fields of 40 bytes that name nothing, and of spaces only.
      {.name = "DataDir of 40 bytes",
       .mutate = [](Board& b) { setDirField(b, kDataDir, std::string(40, 'D')); },
       .checker = Outcome{.exitCode = 1,
                          .row12 = "*** Error: I/O error 2 (No such file or directory) opening /",
                          .check = [](const Board&, const RunResult& r) {
                            EXPECT_NE(std::string::npos, r.errors.find("/" + std::string(40, 'D') + "/NETWORKS.LST"));
                          }},
       .lister = Outcome{.exitCode = 1,
                         .row12 = "*** Error: I/O error 2 (No such file or directory) creating /",
                         .check = [](const Board&, const RunResult& r) {
                           EXPECT_NE(std::string::npos, r.errors.find("/TWINROLL.TXT"));
                         }}},
      {.name = "TextDir of 40 bytes: built-in texts",
       .mutate = [](Board& b) { setDirField(b, kTextDir, std::string(40, 'T')); },
       .checker = twoPosts},
      {.name = "WorkDir of 40 bytes",
       .mutate = [](Board& b) { setDirField(b, kWorkDir, "\\" + std::string(39, 'W')); },
       .checker = Outcome{.exitCode = 1,
                          .row12 = "*** Error: I/O error 2 (No such file or directory) creating /",
                          .check = [](const Board&, const RunResult& r) {
                            EXPECT_NE(std::string::npos, r.errors.find("/" + std::string(39, 'W') + "/S2.DUP"));
                          }}},
      {.name = "a path of UTF-8 and control bytes in the error line",
       .mutate = [](Board& b) { setDirField(b, kWorkDir, "/nowhere/j\xc3\xbcrgen\x9b\x1b[2J\x84\xc3"); },
       .checker = Outcome{.exitCode = 1,
                          .row12 = "*** Error: I/O error 2 (No such file or directory) creating /nowhere/j",
                          .check = [](const Board&, const RunResult& r) {
                            EXPECT_EQ("I/O error 2 (No such file or directory) creating /nowhere/j\xc3\xbcrgen??[2J?"
                                      "?/S2.DUP\n",
                                      r.errors);
                          }}},
      {.name = "MailDir of 40 bytes",
       .mutate = [](Board& b) { setDirField(b, kMailDir, "C:" + std::string(38, 'M')); },
       .checker = Outcome{.exitCode = 1,
                          .row12 = "*** Error: I/O error 2 (No such file or directory) creating /",
                          .check = [](const Board&, const RunResult& r) {
                            EXPECT_NE(std::string::npos, r.errors.find("M/EMAIL.DAT"));
                          }}},
      {.name = "directories of spaces only: the current directory",
       .mutate =
           [](Board& b) {
             for (size_t f : {kDataDir, kTextDir, kWorkDir, kMailDir}) setDirField(b, f, "");
             for (const char* n : {"USERFILE.DAT", "NETWORKS.LST", "NET.1"})
               fs::rename(b.dataDir + "/" + n, b.root + "/" + n);
             for (const char* n : {"EMAIL.DAT", "EMAIL.BIN"}) fs::rename(b.mailDir + "/" + n, b.root + "/" + n);
           },
       .checker = Outcome{.check =
                              [](const Board& b, const RunResult&) {
                                EXPECT_EQ(2 * 582u, readFileBytes(b.root + "/EMAIL.DAT").size());
                                EXPECT_TRUE(fileExists(b.root + "/S2.DUP"));
                                EXPECT_TRUE(fileExists(b.root + "/2.DUP"));
                              }},
       .lister = Outcome{.check =
                             [](const Board& b, const RunResult&) {
                               EXPECT_NE(std::string::npos,
                                         readFileBytes(b.root + "/TWINROLL.TXT").find("Name:  #1 Alice"));
                             }}},

      // Network files.
      {.name = "NETWORKS.LST of garbage",
       .mutate = [](Board& b) { writeFileBytes(networks(b), garbage(4096, 1)); },
       .checker = Outcome{.exitCode = 2, .row12 = "*** Error: Network #1 Not Found in /"}},
      {.name = "NETWORKS.LST without a line end",
       .mutate = [](Board& b) { writeFileBytes(networks(b), "1,1,VNET" + std::string(100000, 'x')); },
       .checker = twoPosts},
      {.name = "NET.1 of garbage",
       .mutate = [](Board& b) { writeFileBytes(node1(b), garbage(4096, 2)); },
       .checker = Outcome{.check = [](const Board& b, const RunResult&) { checkMailWhole(b); }}},
      {.name = "NET.1 without a line end",
       .mutate = [](Board& b) { writeFileBytes(node1(b), "NODE ID: 1701"); },
       .checker = twoPosts},

      // Host files that are not files: refused at once, nothing written.
      // A searched-for file that is there but is not a regular file is not
      // taken for a missing one: the run names it as an input/output failure.
      {.name = "NETWORKS.LST a FIFO", .mutate = notAFile(networks), .checker = notRegular(networks)},
      {.name = "NETWORKS.LST a link to /dev/zero",
       .mutate = notAFile(networks, "/dev/zero"),
       .checker = notRegular(networks)},
      {.name = "EMAIL.BIN a link to /dev/null: no header without its text",
       .mutate = notAFile(emailBin, "/dev/null"),
       .checker = Outcome{.exitCode = 1,
                          .row12 = "*** Error: " + kNotRegular + "/",
                          .check =
                              [](const Board& b, const RunResult& r) {
                                errorNaming(kNotRegular, emailBin)(b, r);
                                EXPECT_EQ("", readFileBytes(b.mailDir + "/EMAIL.DAT"));
                              }}},
      {.name = "USERFILE.DAT a FIFO",
       .mutate = notAFile(userFile),
       .checker = notRegular(userFile),
       .lister = notRegular(userFile)},
      {.name = "TWINWARD.CFG a FIFO",
       .mutate = notAFile(config),
       .checker = notRegular(config),
       .lister = notRegular(config)},
      {.name = "SYSPATHS.CFG a link to /dev/zero",
       .mutate = notAFile(pathRecord, "/dev/zero"),
       .checker = notRegular(pathRecord),
       .lister = notRegular(pathRecord)},
      {.name = "NET.1 a FIFO", .mutate = notAFile(node1), .checker = notRegular(node1)},
      {.name = "TWINROLL.TXT a FIFO",
       .mutate = [](Board& b) { ASSERT_EQ(0, mkfifo(listReport(b).c_str(), 0644)); },
       .lister = Outcome{.exitCode = 1,
                         .row12 = "*** Error: I/O error 22 (Invalid argument) creating /",
                         .check = errorNaming("I/O error 22 (Invalid argument) creating ", listReport)}},

      // The settings file: 30,000 lines of comments and of settings no
      // program knows, the last line without its end.
      {.name = "TWINWARD.CFG of 1.2 MB",
       .mutate =
           [](Board& b) {
             writeFileBytes(config(b), repeated("; a comment line of the sysop's settings\r\n", 15000) +
                                           repeated("UNKNOWN=a setting no program knows\r\n", 15000) +
                                           "HANDLES=NO\r\nNAMES=NO\r\nPHONE=NO\r\nPASSWORDS=NO");
           },
       .checker = nothingToDo,
       .lister = nothingToDo},
      {.name = "TWINWARD.CFG with NUL bytes",
       .mutate =
           [](Board& b) {
             writeFileBytes(config(b), "\0\0\r\nHANDLES=N\0O\r\nPHONE=NO\0\r\nNAMES=NO\r\nPASSWORDS=NO\r\n\0\0"s);
           },
       .checker = Outcome{.check =
                              [](const Board& b, const RunResult&) {
                                std::string report = readFileBytes(b.workDir + "/S2.DUP");
                                EXPECT_NE(std::string::npos, report.find("Same Handle"));
                                EXPECT_NE(std::string::npos, report.find("Same Phone Number(s)"));
                                EXPECT_EQ(std::string::npos, report.find("Real Name"));
                              }}},
      {.name = "TWINWARD.CFG with 10,000 ALLOWPHONE= lines: the first 25 count",
       .mutate =
           [](Board& b) {
             writeFileBytes(config(b), "HANDLES=NO\r\n" + repeated("ALLOWPHONE=555-9999\r\n", 25) +
                                           repeated("ALLOWPHONE=555-0100\r\n", 9975));
           },
       .checker = Outcome{.check =
                              [](const Board& b, const RunResult&) {
                                EXPECT_NE(std::string::npos,
                                          readFileBytes(b.workDir + "/S2.DUP").find("Same Phone Number(s)"));
                              }}},
      {.name = "a number of 400 digits",
       .mutate = [](Board& b) { writeFileBytes(config(b), "TWITHANDLES=" + std::string(400, '9') + "\r\n"); },
       .checker = Outcome{.exitCode = 2, .row12 = "*** Error: Numeric Format Incorrect at position 10 (999999999"}},
      // The lister reads no twitting settings: only RESTRICT= stops it.
      {.name = "a hexadecimal number of 400 digits",
       .mutate =
           [](Board& b) {
             writeFileBytes(config(b), "TWITHANDLES=x\r\nRESTRICT=$" + std::string(400, 'F') + "\r\n");
           },
       .lister = Outcome{.exitCode = 2, .row12 = "*** Error: Numeric Format Incorrect at position 10 ($FFFFFFFF"}},

      // Message files.
      {.name = "message files of garbage",
       .mutate =
           [](Board& b) {
             writeFileBytes(b.textDir + "/DUPENTRO.MSG", garbage(20000, 3));
             writeFileBytes(b.textDir + "/TWINWARD.TAG", garbage(3000, 4));
           },
       .checker = twoPosts},
      {.name = "message lines of 10,000 bytes are cut at 255",
       .mutate =
           [](Board& b) {
             writeFileBytes(b.textDir + "/DUPEHNDL.MSG", std::string(10000, 'h') + "\r\nsecond\r\n");
             writeFileBytes(b.textDir + "/TWINWARD.TAG", std::string(10000, 't'));
           },
       .checker = Outcome{.check =
                              [](const Board& b, const RunResult&) {
                                std::string notice = readFileBytes(b.workDir + "/2.DUP");
                                EXPECT_NE(std::string::npos,
                                          notice.find("\r\n" + std::string(255, 'h') + "\r\nsecond\r\n"));
                                EXPECT_EQ(notice.size() - 257, notice.find("\r\n" + std::string(255, 't') + "\r\n") + 2);
                                expectPosts(b, 2);
                              }}},

      // The mailing list.
      {.name = "TWINROLL.REP with 1,000 addresses",
       .mutate =
           [](Board& b) {
             std::string list;
             for (int i = 1; i <= 1000; ++i)
               list += "Member" + std::to_string(i) + " #" + std::to_string(i) + " @1701*1\r\n";
             writeFileBytes(b.dataDir + "/TWINROLL.REP", list);
             writeFileBytes(config(b), "SYSOPMAILONLY=LIST\r\n");
           },
       .checker = Outcome{.check =
                              [](const Board& b, const RunResult&) {
                                std::vector<MailHeader> h = checkMailWhole(b);
                                ASSERT_EQ(1001u, h.size());
                                EXPECT_EQ("SysOp", h[0].ToName);
                                for (int i = 1; i <= 1000; ++i) {
                                  EXPECT_EQ("Member" + std::to_string(i), h[size_t(i)].ToName);
                                  EXPECT_EQ(i, h[size_t(i)].ToUser);
                                }
                              }}},

      // Accounts.
      {.name = "handles holding the address marks # @ *",
       .mutate =
           [](Board& b) {
             writeUsers(b, {makeUser({"Al#9@bad*7", "Al One", "", "", "a"}, 1),
                            makeUser({"AL#9@BAD*7", "Al Two", "", "", "b"}, 2)});
             writeFileBytes(config(b), "TWITHANDLES=1\r\nTWITALL=YES\r\n");
           },
       .checker = Outcome{.check =
                              [](const Board& b, const RunResult&) {
                                std::vector<MailHeader> h = checkMailWhole(b);
                                ASSERT_EQ(3u, h.size());
                                // Nothing leaves the board: the report goes to the sysop, the
                                // notice to the checked account and the twitting notice to its
                                // duplicate, addressed by record, the handle kept whole.
                                EXPECT_FALSE(fileExists(b.dataDir + "/SPOOL.NET"));
                                EXPECT_EQ(1, h[0].ToUser);
                                EXPECT_EQ("Duplicate User Account(s)", h[1].Subject);
                                EXPECT_EQ(2, h[1].ToUser);
                                EXPECT_EQ("AL#9@BAD*7", h[1].ToName);
                                EXPECT_EQ("1701", h[1].ToNode);
                                EXPECT_EQ(1, h[1].ToNet);
                                EXPECT_EQ("Duplicate User Account", h[2].Subject);
                                EXPECT_EQ(1, h[2].ToUser);
                                EXPECT_EQ("Al#9@bad*7", h[2].ToName);
                                EXPECT_EQ("1701", h[2].ToNode);
                                EXPECT_EQ(1, h[2].ToNet);
                              }}},
      {.name = "control bytes in handles, names and phones",
       .mutate =
           [](Board& b) {
             writeUsers(b, hostileUsers());
             writeFileBytes(config(b), "RESTRICT=0\r\nTWITHANDLES=1\r\nTWITALL=YES\r\n");
           },
       .checker = Outcome{.check =
                              [](const Board& b, const RunResult&) {
                                // Every text as long as its header says, none cut short by a
                                // Ctrl-Z or lengthened by a line feed of a handle.
                                expectPosts(b, 3);
                                EXPECT_NE(std::string::npos,
                                          readFileBytes(b.workDir + "/2.DUP").find("SysOp has been notified."));
                              }},
       .lister = complete},
  };
  return all;
}

}  // namespace

TEST(HostileData, EachCaseEndsAsSpecified) {
  for (const Case& c : cases()) {
    for (Program program : {Program::Checker, Program::Lister}) {
      const std::optional<Outcome>& o = program == Program::Checker ? c.checker : c.lister;
      if (!o) continue;
      SCOPED_TRACE(std::string(c.name) + (program == Program::Checker ? ", checker" : ", lister"));
      Board b = makeBoard();
      writeUsers(b, plainUsers());
      c.mutate(b);
      RunResult r = program == Program::Checker ? runBounded(TWINWARD_EXE, c.args, b.root)
                                                : runBounded(TWINROLL_EXE, {}, b.root);
      EXPECT_EQ(o->exitCode, r.exitCode) << r.screen << r.errors;
      EXPECT_EQ(std::string::npos, r.errors.find("Sanitizer")) << r.errors;
      EXPECT_EQ(std::string::npos, r.errors.find("runtime error")) << r.errors;
      if (o->row12.empty()) {
        int closing = program == Program::Checker ? 17 : 13;
        EXPECT_NE(std::string::npos, screenRow(r.screen, closing).find(" complete.")) << r.screen << r.errors;
      } else {
        EXPECT_EQ(0u, screenRow(r.screen, 12).find(o->row12)) << r.screen;
      }
      if (o->exitCode == 1) {
        EXPECT_TRUE(r.errors.starts_with("I/O error ") || r.errors.starts_with("USERFILE.DAT ends in part of"))
            << r.errors;
      }
      if (o->exitCode == 2) {
        // One line: the program's name and the message as row 12 shows it.
        std::string name = program == Program::Checker ? "twinward: " : "twinroll: ";
        EXPECT_EQ(0u, r.errors.find(name + o->row12.substr(std::string("*** Error: ").size()))) << r.errors;
        EXPECT_EQ(1, std::count(r.errors.begin(), r.errors.end(), '\n')) << r.errors;
      }
      if (o->check) o->check(b, r);
      removeBoard(b);
    }
  }
}

// Host bytes are glyphs on the screen model, so whatever an account holds,
// a real terminal gets nothing but text, CR, LF and the renderer's own
// sequences, from the screen and from the error line on standard error.
TEST(HostileData, ControlBytesNeverReachTheTerminal) {
  struct TerminalCase {
    const char* name;
    Program program;
    std::vector<std::string> args = {};
    std::map<std::string, std::string> env = {};
    std::function<void(Board&)> mutate = {};
    int exitCode = 0;
  };
  const TerminalCase cases[] = {
      {.name = "checker, duplicates found", .program = Program::Checker, .args = {"1"}},
      {.name = "checker, duplicates found, no colour",
       .program = Program::Checker,
       .args = {"2"},
       .env = {{"NO_COLOR", "1"}}},
      {.name = "checker, colour mark last in the handle", .program = Program::Checker, .args = {"3"}},
      {.name = "checker, line feeds and backspaces", .program = Program::Checker, .args = {"4"}},
      {.name = "lister", .program = Program::Lister},
      {.name = "lister, no colour", .program = Program::Lister, .env = {{"NO_COLOR", "1"}}},
      {.name = "error report naming a hostile path",
       .program = Program::Checker,
       .args = {"1"},
       .mutate = [](Board& b) { setDirField(b, kWorkDir, "/no\x1b[31m\x9b" "31m\x07\x1a\xc4where"); },
       .exitCode = 1},
      {.name = "fatal message naming a hostile directory",
       .program = Program::Checker,
       .args = {"1"},
       .mutate =
           [](Board& b) {
             std::string dir = b.root + "/D\x1b[5m\x9b\x07";
             fs::create_directory(dir);
             writeFileBytes(dir + "/NETWORKS.LST", "2,1,OTHER\r\n");
             setDirField(b, kDataDir, dir);
           },
       .exitCode = 2},
  };
  for (const TerminalCase& c : cases) {
    SCOPED_TRACE(c.name);
    Board b = makeBoard("TWITHANDLES=1\r\nTWITALL=YES\r\nSYSOPMAILONLY=NO\r\n");
    writeUsers(b, hostileUsers());
    writeFileBytes(b.dataDir + "/TWINROLL.REP", "Remote \x1b[2J #7 @2002*1\r\n");
    if (c.mutate) c.mutate(b);
    TerminalRun t = runOnTerminal(c.program == Program::Checker ? TWINWARD_EXE : TWINROLL_EXE, c.args, b.root,
                                  c.env, {.errorsApart = true});
    EXPECT_EQ(c.exitCode, t.exitCode) << around(t.bytes, 0);
    EXPECT_NE(std::string::npos, t.bytes.find("\x1b[2J"));  // the terminal renderer, not the plain dump
    EXPECT_EQ("", firstControl(t.bytes));
    EXPECT_EQ("", firstControl(t.errors));
    EXPECT_EQ(c.exitCode != 0, !t.errors.empty()) << t.errors;
    EXPECT_EQ(std::string::npos, t.bytes.find("Sanitizer"));
    removeBoard(b);
  }
}

// The same accounts on a plain dump: escape bytes show as their glyphs.
TEST(HostileData, ControlBytesShowAsGlyphs) {
  Board b = makeBoard();
  writeUsers(b, hostileUsers());
  RunResult r = runBounded(TWINWARD_EXE, {"3"}, b.root);
  EXPECT_EQ(0, r.exitCode) << r.screen;
  // The handle wraps after column 80; its final colour mark shows nothing.
  std::string row7 = screenRow(r.screen, 7);
  EXPECT_EQ(row7.size() - 49, row7.find("Handle:        " + std::string(34, 'z'))) << row7;
  EXPECT_EQ(0u, screenRow(r.screen, 8).find("zzzzz")) << r.screen;
  std::string arrows;
  for (int i = 0; i < 34; ++i) arrows += "\u2190";
  std::string row8 = screenRow(r.screen, 8);
  EXPECT_EQ(row8.size() - 15 - 34 * 3, row8.find("Real Name:     " + arrows)) << row8;
  EXPECT_NE(std::string::npos, screenRow(r.screen, 9).find("Phone Numbers: \u00a2\u00a2 / \u2302"));
  removeBoard(b);
}

}  // namespace twin::test
