/*
 * Tests the way of an account from CSV text to a record at the end of USERFILE.DAT. The first
 * tests parse text in memory and check the messages, the conversion to code page 437 and the bytes
 * of a new record. The fixture tests then append to a real file on a test board. An import from a
 * file takes two passes: checkAccountCsv counts the accounts, and appendCsvAccounts gets that
 * count and reads the same open file again. The last tests change the CSV file or the user file
 * between these steps.
 */
#include "toolbox/account_import.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <thread>

#include "frame/terminal_text.h"
#include "support/board.h"
#include "support/board_fixture.h"
#include "toolbox/board_folder.h"

namespace twin {

using namespace twin::test;

namespace {

struct BadCsvCase {
  const char* csv;
  const char* error;  // the whole expected message
};

// Each text yields exactly one message. The length rows stand one past the limit, such as 41
// characters for a field of 40, and the number rows one past either end of a 16-bit value. The
// literal "\x03" "4" is split because a hex escape would otherwise take the 4 as a further digit.
const BadCsvCase kBadCsv[] = {
    {"a,b,c,d,e\n", "line 1: 5 fields, expected 6 (handle, real name, voice phone, data phone, password, security level)"},
    {"a,b,c,d,e,1,x\n", "line 1: 7 fields, expected 6 (handle, real name, voice phone, data phone, password, security level)"},
    {"0123456789012345678901234567890123456789X,b,c,d,e,1\n", "line 1: handle is 41 characters long; the field holds 40"},
    {"a,0123456789012345678901234567890123456789X,c,d,e,1\n", "line 1: real name is 41 characters long; the field holds 40"},
    {"a,b,555-555-12345,d,e,1\n", "line 1: voice phone is 13 characters long; the field holds 12"},
    {"a,b,c,555-555-12345,e,1\n", "line 1: data phone is 13 characters long; the field holds 12"},
    {"a,b,c,d,123456789,1\n", "line 1: password is 9 characters long; the field holds 8"},
    {"a,b,c,d,e,32768\n", "line 1: security level \"32768\" is not a whole number from -32768 to 32767"},
    {"a,b,c,d,e,-32769\n", "line 1: security level \"-32769\" is not a whole number from -32768 to 32767"},
    {"a,b,c,d,e,ten\n", "line 1: security level \"ten\" is not a whole number from -32768 to 32767"},
    {"a,b,c,d,e,\n", "line 1: security level \"\" is not a whole number from -32768 to 32767"},
    {"a,b,c,d,e,$10\n", "line 1: security level \"$10\" is not a whole number from -32768 to 32767"},
    {"\"  \",b,c,d,e,1\n", "line 1: handle is empty"},
    {"\"a,b,c,d,e,1\n", "line 1: a quoted field is not closed (a field cannot span lines)"},
    {"\"a\"x,b,c,d,e,1\n", "line 1: text follows a closing quote"},
    {"a\x1b[2J,b,c,d,e,1\n", "line 1: handle holds the control character U+001B"},
    {"a,b\x03" "4,c,d,e,1\n", "line 1: real name holds the control character U+0003"},
    {"a,\xe4\xb8\xad,c,d,e,1\n", "line 1: real name holds U+4E2D, which code page 437 cannot store"},
    {"a,b,c,d,\xff,1\n", "line 1: password is not valid UTF-8"},
    // The header is taken only on the first line; later it is an account.
    {"ok,b,c,d,e,1\nhandle,real name,voice,data,password,sl\n",
     "line 2: security level \"sl\" is not a whole number from -32768 to 32767"},
    // Blank lines are skipped but still counted.
    {"\n\n  \na,b,c,d,e\n", "line 4: 5 fields, expected 6 (handle, real name, voice phone, data phone, password, security level)"},
};

}  // namespace

TEST(AccountCsv, RefusesValuesThatDoNotFit) {
  for (const BadCsvCase& c : kBadCsv) {
    CsvImport r = parseAccountCsv(c.csv);
    // An ASSERT, since the next line reads errors[0]; it also catches a second message for the
    // same fault.
    ASSERT_EQ(1u, r.errors.size()) << c.csv;
    EXPECT_EQ(c.error, r.errors[0]) << c.csv;
  }
}

TEST(AccountCsv, ReportsEveryBadLineAndKeepsGoodOnes) {
  CsvImport r = parseAccountCsv("good,b,c,d,e,1\nbad,b,c,d,e\nalso,b,c,d,123456789,x\n");
  ASSERT_EQ(3u, r.errors.size());
  EXPECT_EQ(0u, r.errors[0].find("line 2: "));
  EXPECT_EQ("line 3: password is 9 characters long; the field holds 8", r.errors[1]);
  EXPECT_EQ(0u, r.errors[2].find("line 3: security level"));
  ASSERT_EQ(1u, r.accounts.size());
}

// One text mixes the forms a spreadsheet may write: a byte order mark, a header with odd spacing
// and case, CRLF line ends, a blank line, quoted commas and doubled quotes. The header must be
// recognised behind the byte order mark, or it would be refused as an account with the level "SL".
TEST(AccountCsv, ReadsQuotesHeaderBomAndLineEnds) {
  std::string csv =
      "\xEF\xBB\xBF"
      "Handle, Real Name ,Voice,Data,Password,SL\r\n"
      "\r\n"
      "  Dark Knight , \"Poe, Edgar\" ,555-301-4477,,SWORD, -12 \r\n"
      "\"Dr. \"\"Modem\"\"\",Jos\xc3\xa9 \xe2\x96\x91,,555,\"  \",+32767";  // no final line end
  CsvImport r = parseAccountCsv(csv);
  // The streamed message is evaluated only when the assertion fails, so errors[0] is not read from
  // an empty list.
  ASSERT_TRUE(r.errors.empty()) << r.errors[0];
  ASSERT_EQ(2u, r.accounts.size());
  const ImportedAccount& a = r.accounts[0];
  EXPECT_EQ(3, a.line);
  // Spaces around an unquoted field are dropped, and so are those outside the quotes of the next
  // one; the comma inside the quotes does not split it.
  EXPECT_EQ("Dark Knight", a.handle);
  EXPECT_EQ("Poe, Edgar", a.realName);
  EXPECT_EQ("555-301-4477", a.voicePhone);
  EXPECT_EQ("", a.dataPhone);
  EXPECT_EQ("SWORD", a.password);
  EXPECT_EQ(-12, a.securityLevel);
  const ImportedAccount& b = r.accounts[1];
  EXPECT_EQ("Dr. \"Modem\"", b.handle);
  EXPECT_EQ("Jos\x82 \xb0", b.realName);  // é and the light shade in code page 437
  EXPECT_EQ("  ", b.password);            // quoted spaces are kept
  EXPECT_EQ(32767, b.securityLevel);
}

// The accepting side of the limits in kBadCsv: 40, 40, 12, 12 and 8 characters and the lowest
// level all fit, so a check that is off by one fails here.
TEST(AccountCsv, FieldsFullToTheirWidthFit) {
  std::string forty(40, 'x');
  CsvImport r = parseAccountCsv(forty + "," + forty + ",123456789012,123456789012,12345678,-32768\n");
  ASSERT_TRUE(r.errors.empty());
  ASSERT_EQ(1u, r.accounts.size());
  EXPECT_EQ(-32768, r.accounts[0].securityLevel);
}

TEST(AccountCsv, Utf8ToCodePage437) {
  struct Case {
    const char* utf8;
    const char* host;  // nullptr: refused
  } cases[] = {
      {"abc ~", "abc ~"},
      {"\xc3\xa9", "\x82"},          // é
      {"\xe2\x95\x90", "\xcd"},      // double horizontal box line
      {"\xe2\x98\xba", nullptr},     // the glyph of 0x01 would store a control byte
      {"\xe2\x8c\x82", nullptr},     // the glyph of 0x7F, likewise
      {"\xc0\xa0", nullptr},         // overlong form
      {"\xed\xa0\x80", nullptr},     // surrogate
      {"\t", nullptr},
  };
  for (const Case& c : cases) {
    std::string bad;
    // The result is empty when a character cannot be stored; bad then receives a text about it.
    std::optional<Text> got = cp437FromUtf8(c.utf8, &bad);
    if (c.host) {
      ASSERT_TRUE(got.has_value()) << c.utf8 << ": " << bad;
      EXPECT_EQ(c.host, *got);
    } else {
      EXPECT_FALSE(got.has_value()) << c.utf8;
      // A refusal has to say what was refused, since an import message is of no use without it.
      EXPECT_FALSE(bad.empty());
    }
  }
}

// Checks the layout byte by byte: texts are padded with spaces to their full width, also the ones
// a CSV line does not supply, and the rest is zero.
TEST(AccountRecord, HostBytesZeroTextsPadded) {
  ImportedAccount a{1, "Joe", "Joe Smith", "555-1212", "555-1313", "PW", 20};
  UserRecord r = newUserRecord(a);
  std::string b(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
  EXPECT_EQ("Joe" + std::string(37, ' '), b.substr(0, 40));
  EXPECT_EQ("Joe Smith" + std::string(31, ' '), b.substr(40, 40));
  EXPECT_EQ("555-1212    ", b.substr(165, 12));
  EXPECT_EQ("555-1313    ", b.substr(177, 12));
  EXPECT_EQ("PW      ", b.substr(189, 8));
  EXPECT_EQ(std::string(26, ' '), b.substr(343, 26));
  // The level 20 is 0x14, stored low byte first. The explicit length 2 keeps the zero byte, at
  // which a plain literal would end.
  EXPECT_EQ(std::string("\x14\x00", 2), b.substr(373, 2));
  EXPECT_EQ(std::string(96, ' '), b.substr(406, 96));
  // Every byte outside those fields is zero, credits included.
  std::string rest = b.substr(80, 85) + b.substr(197, 146) + b.substr(369, 4) + b.substr(375, 31) +
                     b.substr(502);
  // The pieces joined in rest are the gaps between the checked fields: bytes 80 to 164, 197 to
  // 342, 369 to 372, 375 to 405, and 502 to the end. A field that is added or moved needs these
  // offsets changed with it.
  EXPECT_EQ(std::string(rest.size(), '\0'), rest);
}

// The toolbox reads the board's path record as it does for a command.
struct AccountAppendFixture : BoardFixture {
  FileSystem& fs = sys.fs;
  // The paths are read once the base fixture has set up the board, because the record is looked up
  // under the board's root.
  AccountAppendFixture() { paths = readBoardPaths(fs, board.root); }
};

// Appends the accounts of a parsed CSV text; the number of the first.
int32_t appendAll(FileSystem& fs, const HostPaths& paths, const std::vector<ImportedAccount>& accounts) {
  // appendAccounts pulls the accounts through the callback, and i moves on with each call. The
  // count passed must therefore equal the size of the list, or the callback would read past its
  // end.
  size_t i = 0;
  return appendAccounts(fs, paths, int64_t(accounts.size()), [&] { return accounts[i++]; }).first;
}

TEST_F(AccountAppendFixture, AppendsBehindExistingRecordsUnchanged) {
  std::vector<UserRecord> old = {makeUser({"One", "", "", "", ""}, 1), makeUser({"Two", "", "", "", ""}, 2)};
  writeUsers(board, old);
  std::string before = readFileBytes(board.dataDir + "/USERFILE.DAT");
  CsvImport csv = parseAccountCsv("Three,c,,,,5\nFour,d,,,,6\n");
  // Two records exist, so the first new account gets number 3: user numbers count records from 1.
  EXPECT_EQ(3, appendAll(fs, paths, csv.accounts));
  std::string after = readFileBytes(board.dataDir + "/USERFILE.DAT");
  ASSERT_EQ(4 * kUserRecordSize, after.size());
  // Comparing the whole old prefix shows that the append rewrote nothing before it.
  EXPECT_EQ(before, after.substr(0, before.size()));
  std::vector<UserRecord> users = readUsers(board);
  EXPECT_EQ("Four", handleValue(users[3]));
  EXPECT_EQ(6, securityLevel(users[3]));
}

TEST_F(AccountAppendFixture, CreatesAMissingUserFileInDataDir) {
  unlink((board.dataDir + "/USERFILE.DAT").c_str());
  // With no file there are no earlier records, so the numbering starts at 1.
  EXPECT_EQ(1, appendAll(fs, paths, parseAccountCsv("New,n,,,,1\n").accounts));
  EXPECT_EQ(kUserRecordSize, readFileBytes(board.dataDir + "/USERFILE.DAT").size());
}

TEST_F(AccountAppendFixture, RefusesAFileEndingInAPartialRecord) {
  // One whole record and 100 bytes more. A record appended here would start 100 bytes off the
  // record grid, and it and those after it would be read wrongly.
  std::string partial(kUserRecordSize + 100, 'x');
  writeFileBytes(board.dataDir + "/USERFILE.DAT", partial);
  try {
    appendAll(fs, paths, parseAccountCsv("New,n,,,,1\n").accounts);
    FAIL() << "appended to a partial record";
  } catch (const ToolError& e) {
    EXPECT_NE(std::string::npos, e.message.find("partial record (100 bytes after 1 records)"));
  }
  // The refusal must come before any write, so the file keeps exactly its old bytes.
  EXPECT_EQ(partial, readFileBytes(board.dataDir + "/USERFILE.DAT"));
}

// A file of 2,147,483,647 accounts (sparse) takes no more; one short of
// that takes exactly one.
TEST_F(AccountAppendFixture, RefusesAUserCountPastTheLastNumber) {
  const std::string file = board.dataDir + "/USERFILE.DAT";
  std::vector<ImportedAccount> one = parseAccountCsv("New,n,,,,1\n").accounts;
  // truncate sets the length without writing data, leaving room for one last number. Both factors
  // are widened to off_t first, as the product does not fit in 32 bits.
  if (truncate(file.c_str(), off_t(INT32_MAX - 1) * off_t(kUserRecordSize)) != 0)
    GTEST_SKIP() << "this file system holds no sparse file of 2.2 TB";
  // Record INT32_MAX is the last one whose number fits an int32_t, and it is still accepted.
  EXPECT_EQ(INT32_MAX, appendAll(fs, paths, one));
  try {
    appendAll(fs, paths, one);
    FAIL() << "appended past the last user number";
  } catch (const ToolError& e) {
    EXPECT_NE(std::string::npos, e.message.find("holds 2147483647 accounts; 1 more would pass")) << e.message;
  }
  // The size still equals INT32_MAX records, so the refused account left no bytes behind.
  EXPECT_EQ(uint64_t(INT32_MAX) * kUserRecordSize, std::filesystem::file_size(file));
  unlink(file.c_str());
}

// The checking pass reads the file in blocks: a line of no CSV file is
// refused, and of many bad lines the first twenty are told.
TEST_F(AccountAppendFixture, ChecksAFileInBlocks) {
  struct Case {
    std::string csv;
    int64_t accounts;
    size_t errors;
    int64_t more;
    std::string refusal;
  };
  std::string many;
  // The numbers make the lines differ in length, so block boundaries fall at varying places within
  // a line.
  for (int i = 0; i < 100000; ++i) many += "User" + std::to_string(i) + ",Name,555-0100,,pw," + std::to_string(i % 100) + "\r\n";
  std::string bad;
  for (int i = 0; i < 30; ++i) bad += "a,b\n";
  // The second case has 30 bad lines, of which 20 are listed and 10 only counted. The third has a
  // line of 200,000 bytes, over the limit of 65536, and ends in a ToolError, so its zero counts
  // are not compared.
  const Case cases[] = {
      {many, 100000, 0, 0, ""},
      {"ok,b,c,d,e,1\n" + bad, 1, 20, 10, ""},
      {"ok,b,c,d,e,1\n" + std::string(200000, 'x') + "\n", 0, 0, 0,
       "in.csv: line 2 is longer than 65536 bytes; nothing appended"},
  };
  for (const Case& c : cases) {
    writeFileBytes(board.root + "/in.csv", c.csv);
    File f = openFile(fs, board.root + "/in.csv", OpenMode::Read);
    FileGuard guard{f};
    try {
      CsvCheck check = checkAccountCsv(fs, f, "in.csv");
      // Reached only when nothing was thrown, so a case that expects a refusal fails here.
      EXPECT_EQ("", c.refusal);
      EXPECT_EQ(c.accounts, check.accounts);
      EXPECT_EQ(c.errors, check.errors.size());
      EXPECT_EQ(c.more, check.moreErrors);
      // Of the three cases only the first gets in: the second has errors and the third throws.
      // That is why the checks below may name User99999, the last of 100,000 accounts counted from
      // 0.
      if (c.errors == 0) {
        AppendedUsers got = appendCsvAccounts(fs, paths, f, "in.csv", check.accounts);
        EXPECT_EQ(1, got.first);
        EXPECT_EQ(c.accounts, got.last);
        EXPECT_TRUE(got.contiguous);
        EXPECT_EQ(uint64_t(c.accounts) * kUserRecordSize, readFileBytes(board.dataDir + "/USERFILE.DAT").size());
        EXPECT_EQ("User99999", handleValue(readUsers(board).back()));
      }
    } catch (const ToolError& e) {
      EXPECT_EQ(c.refusal, e.message);
    }
  }
}

}  // namespace twin

namespace twin {

// A CSV file cut short between the check and the append: the accounts
// appended before the cut stay, and the refusal says how many there are.
TEST_F(AccountAppendFixture, AFileCutShortDuringTheAppendSaysWhatWasAppended) {
  const std::string csv = board.root + "/in.csv";
  writeFileBytes(csv, "Ann,A,,,pw,10\nBen,B,,,pw,10\nCy,C,,,pw,10\n");
  File f = openFile(fs, csv, OpenMode::Read);
  FileGuard guard{f};
  CsvCheck check = checkAccountCsv(fs, f, "in.csv");
  ASSERT_EQ(3, check.accounts);
  // The check counted three accounts; now one line is left under the same path while f stays open.
  // The append still expects three and must notice that the text runs out.
  writeFileBytes(csv, "Ann,A,,,pw,10\n");
  try {
    appendCsvAccounts(fs, paths, f, "in.csv", check.accounts);
    ADD_FAILURE() << "the cut file was not noticed";
  } catch (const ToolError& e) {
    EXPECT_EQ("in.csv changed while it was imported; stopped at line 1; 1 account appended before it, the last as user 1",
              e.message);
  }
  EXPECT_EQ(kUserRecordSize, readFileBytes(board.dataDir + "/USERFILE.DAT").size());
}

}  // namespace twin

namespace twin {

// A host appending its own record beside the import, caught half-way when
// the import is about to write: the import waits for the host's record to
// end and never writes behind a partial one, which would split it.
TEST_F(AccountAppendFixture, AHostAppendCaughtHalfWayIsWaitedForNeverSplit) {
  const std::string file = board.dataDir + "/USERFILE.DAT";
  const std::string hostRecord(kUserRecordSize, 'H');
  std::vector<ImportedAccount> accounts = parseAccountCsv("Ann,A,,,pw,10\nBen,B,,,pw,10\n").accounts;
  struct Case {
    const char* name;
    bool hostFinishes;  // the host writes the rest of its record a moment later
  } cases[] = {{"host finishes its record", true}, {"host never finishes", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty file, so the first imported account is user 1.
    writeFileBytes(file, "");
    std::thread host;
    size_t i = 0;
    // Called by appendAccounts for each account. When it asks for the second one (i == 1), the
    // first is already in the file, so the host's 500 bytes land directly behind that record.
    auto next = [&] {
      if (i == 1) {
        // The host has written the first half of its record.
        int fd = open(file.c_str(), O_WRONLY | O_APPEND);
        EXPECT_EQ(ssize_t(500), write(fd, hostRecord.data(), 500));
        close(fd);
        if (c.hostFinishes)
          host = std::thread([&] {
            usleep(150 * 1000);
            // O_APPEND puts the second half at whatever is then the end of the file. Had the
            // import written in the meantime, the two halves would lie apart.
            int fd2 = open(file.c_str(), O_WRONLY | O_APPEND);
            EXPECT_EQ(ssize_t(kUserRecordSize - 500), write(fd2, hostRecord.data() + 500, kUserRecordSize - 500));
            close(fd2);
          });
      }
      return accounts[i++];
    };
    std::string imported = std::string(reinterpret_cast<const char*>(newUserRecord(accounts[0]).bytes.data()), kUserRecordSize);
    std::string second = std::string(reinterpret_cast<const char*>(newUserRecord(accounts[1]).bytes.data()), kUserRecordSize);
    try {
      // If the host finishes, its record takes number 2 and the second account moves to 3. The
      // range 1 to 3 then holds a record that is not the import's, hence contiguous is false.
      AppendedUsers got = appendAccounts(fs, paths, 2, next);
      EXPECT_TRUE(c.hostFinishes);
      EXPECT_EQ(1, got.first);
      EXPECT_EQ(3, got.last);
      EXPECT_FALSE(got.contiguous);
    } catch (const ToolError& e) {
      EXPECT_FALSE(c.hostFinishes) << e.message;
      // The 500 bytes are the host's unfinished half, and the 1 record before them is the first
      // imported account.
      EXPECT_NE(std::string::npos, e.message.find("ends in part of a record (500 bytes after 1 records) that another "
                                                  "program is writing; 1 account appended before it, the last as user 1"))
          << e.message;
    } catch (const IoError& e) {
      ADD_FAILURE() << "wrote behind the host's partial record: " << ioErrorText(e);
    }
    // Joined before the file is read and before the next case empties it. Destroying a thread that
    // is still joinable would end the whole test program.
    if (host.joinable()) host.join();
    // In the failing case the host's half record stays as it was, neither completed nor cut away.
    EXPECT_EQ(c.hostFinishes ? imported + hostRecord + second : imported + hostRecord.substr(0, 500), readFileBytes(file));
  }
}

}  // namespace twin
