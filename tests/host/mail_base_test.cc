/*
 * Checks the mail files' building blocks: the 582-byte header, the 32-bit time stamp, the places
 * where texts go, and the judgement on how a file ends. Expected values come from outside the code
 * under test where possible, from a header laid out by hand and from the C library's calendar.
 * Three rules run through the cases: stamps are seconds since 1970 less 1454900, positions must
 * fit a signed 32-bit number, and a mail file is a run of whole records that may end in a torn
 * one.
 */
#include "host/mail_base.h"

#include <gtest/gtest.h>

#include <ctime>
#include <limits>

#include "support/board.h"

namespace twin {

using namespace twin::test;

namespace {

// A header laid out byte by byte from the host's layout, so that the tests
// do not lean on the table under test.
std::string handHeader(const MailHeader& h) {
  // Starting from zeros matters: the ranges not written below, such as bytes 256 to 267 and
  // everything from 486 on, must come out as zero and not as spaces.
  std::string b(582, '\0');
  // Puts the lowest byte first. The sample's TextOffset 0x01020304 becomes 04 03 02 01, and a
  // ToUser of -2 becomes FE FF FF FF through the cast to unsigned.
  auto little = [&b](size_t at, uint32_t v, size_t width) {
    for (size_t i = 0; i < width; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
  };
  // Pads with spaces up to the width and drops whatever goes beyond it.
  auto text = [&b](size_t at, size_t width, const std::string& s) {
    for (size_t i = 0; i < width; ++i) b[at + i] = i < s.size() ? s[i] : ' ';
  };
  little(0, uint32_t(h.FromUser), 4);
  little(4, uint32_t(h.ToUser), 4);
  text(8, 40, h.FromName);
  text(48, 40, h.ToName);
  text(88, 80, h.FromNode);
  text(168, 80, h.ToNode);
  little(248, uint16_t(h.FromNet), 2);
  little(250, uint16_t(h.ToNet), 2);
  little(252, uint32_t(h.PostedAt), 4);
  text(268, 64, h.Subject);
  text(334, 40, h.PostedOn);
  little(378, uint32_t(h.AttachSize), 4);
  text(382, 12, h.AttachName);
  text(394, 64, h.AttachDir);
  text(470, 8, h.MailKind);
  little(478, uint32_t(h.TextOffset), 4);
  little(482, uint32_t(h.TextLength), 4);
  return b;
}

// The values sit at the edges of their fields: names that fill the width and leave no padding, an
// empty node that is all padding, and the largest and negative numbers. Fields not set here keep
// their defaults, among them the mail kind, which the layout test expects to be "EMAIL" padded to
// 8.
MailHeader sampleHeader() {
  MailHeader h;
  h.FromUser = 2147483647;
  h.ToUser = -2;
  h.FromName = "From";
  h.ToName = std::string(40, 'N');
  h.FromNode = "";
  h.ToNode = std::string(80, 'n');
  h.FromNet = 32767;
  h.ToNet = -3;
  h.PostedAt = -5;
  h.Subject = std::string(64, 's');
  h.PostedOn = "Tue Sept 6, 1994";
  h.TextOffset = 0x01020304;
  h.TextLength = 0x7fffffff;
  return h;
}

// Works out the weekday from the date, so a case cannot carry one that disagrees. The last
// argument is hundredths of a second.
LocalTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int hh = 0) {
  return LocalTime{y, mo, d, weekdayOf(y, mo, d), h, mi, s, hh};
}

constexpr int32_t kStamp1994 = 777423100;  // 1994-09-06 19:00:00

}  // namespace

TEST(MailHeaderLayout, EncodesByteForByteAndDecodesBack) {
  MailHeader h = sampleHeader();
  std::string built = mailHeaderBytes(h);
  EXPECT_EQ(handHeader(h), built);
  EXPECT_EQ("EMAIL   ", built.substr(470, 8));
  EXPECT_EQ(std::string(94, '\0'), built.substr(488));
  EXPECT_EQ(h, decodeMailHeader(built));

  // Longer texts are cut at the width; decoding drops the padding.
  MailHeader longer = h;
  // 50 letters are cut to 40 and 70 to 64, and the spaces after "From" look the same as padding,
  // so the bytes must equal those of the sample.
  longer.ToName = std::string(50, 'N');
  longer.Subject = std::string(70, 's') + "   ";
  longer.FromName = "From   ";
  EXPECT_EQ(built, mailHeaderBytes(longer));
  EXPECT_EQ(h, decodeMailHeader(mailHeaderBytes(longer)));
}

TEST(ClockSeconds, CountsFrom1970LessTheOffset) {
  // Inside 1970..2099 the host's calendar is the Gregorian one.
  const LocalTime times[] = {at(1970, 1, 1),           at(1994, 9, 6, 19),        at(2000, 2, 29, 12, 34, 56),
                             at(2024, 12, 31, 23, 59, 59), at(2038, 1, 19, 3, 14, 7), at(2040, 6, 1, 8)};
  // The last time shows the wrap: 2040-06-01 08:00 is 2222150400 seconds after 1970, less 1454900
  // is 2220695500, which as a signed 32-bit number is -2074271796.
  for (const LocalTime& t : times) {
    SCOPED_TRACE(t.year);
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0. timegm reads the fields as UTC, so the
    // time zone of the machine has no effect.
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    // Past 2038 the 32-bit stamp wraps around.
    EXPECT_EQ(int32_t(uint32_t(int64_t(timegm(&tm)) - 1454900)), clockSeconds(t));
  }
  EXPECT_EQ(kStamp1994, clockSeconds(at(1994, 9, 6, 19)));
  EXPECT_EQ(-1454900, clockSeconds(at(1970, 1, 1)));
}

TEST(ClockSeconds, HundredthsAndDayBoundaries) {
  EXPECT_EQ(68400, clockSeconds(at(1994, 9, 6, 19)) - clockSeconds(at(1994, 9, 6)));
  // At this time 50 hundredths leave the second as it is and 51 add one.
  EXPECT_EQ(clockSeconds(at(1994, 9, 6, 19)), clockSeconds(at(1994, 9, 6, 19, 0, 0, 50)));
  EXPECT_EQ(clockSeconds(at(1994, 9, 6, 19)) + 1, clockSeconds(at(1994, 9, 6, 19, 0, 0, 51)));
  // Rounding 23:59:59.99 up gives a full 86400 seconds, which must be the same stamp as midnight
  // of the next day, across the end of a month, into and past a leap day, and over a new year.
  const LocalTime nextMidnight[][2] = {
      {at(1994, 9, 6, 23, 59, 59, 99), at(1994, 9, 7)},
      {at(1994, 1, 31, 23, 59, 59, 99), at(1994, 2, 1)},
      {at(1996, 2, 28, 23, 59, 59, 99), at(1996, 2, 29)},
      {at(1995, 2, 28, 23, 59, 59, 99), at(1995, 3, 1)},
      {at(1999, 12, 31, 23, 59, 59, 99), at(2000, 1, 1)},
  };
  for (const auto& pair : nextMidnight) {
    SCOPED_TRACE(pair[1].year * 10000 + pair[1].month * 100 + pair[1].day);
    EXPECT_EQ(clockSeconds(pair[1]), clockSeconds(pair[0]));
  }
}

TEST(ClockSeconds, YearsStepByTheHostCalendar) {
  // Every fourth year is a leap year, 2100 included.
  for (int y = 1970; y <= 2105; ++y) {
    SCOPED_TRACE(y);
    // Subtracting as unsigned numbers undoes the wrap. Stamps turn negative in 2038, yet the
    // difference modulo 2^32 is still the length of the year, 31536000 or 31622400 seconds.
    int64_t step = int64_t(uint32_t(clockSeconds(at(y + 1, 1, 1))) - uint32_t(clockSeconds(at(y, 1, 1))));
    EXPECT_EQ((y % 4 == 0 ? 366 : 365) * 86400, step);
  }
}

TEST(StampTime, GivesBackTheTimeTheStampWasTakenAt) {
  const LocalTime times[] = {at(1970, 1, 1),          at(1970, 1, 17, 20, 8, 20), at(1994, 9, 6, 19),
                             at(1996, 2, 29, 23, 59, 59), at(2000, 3, 1),          at(2024, 12, 31, 12, 0, 1),
                             at(2038, 1, 19, 3, 14, 7)};
  for (const LocalTime& t : times) {
    SCOPED_TRACE(t.year * 10000 + t.month * 100 + t.day);
    // The times have no hundredths, so no rounding takes place and the way back is exact to the
    // second.
    LocalTime back = stampTime(clockSeconds(t));
    EXPECT_EQ(t.year, back.year);
    EXPECT_EQ(t.month, back.month);
    EXPECT_EQ(t.day, back.day);
    EXPECT_EQ(t.weekday, back.weekday);
    EXPECT_EQ(t.hour * 3600 + t.minute * 60 + t.second, back.hour * 3600 + back.minute * 60 + back.second);
  }
  // Stamps before 1970 (a stamp below minus the offset) and the 32-bit ends
  // read as the calendar does.
  for (int32_t stamp : {std::numeric_limits<int32_t>::min(), -1454901, -1, 0, kStamp1994,
                        std::numeric_limits<int32_t>::max()}) {
    SCOPED_TRACE(stamp);
    // The sum is made in 64 bits because the largest stamp plus the offset does not fit in 32.
    // Stamp -1454901 gives -1, the last second of 1969.
    std::time_t tt = std::time_t(int64_t(stamp) + 1454900);
    std::tm tm{};
    ASSERT_TRUE(gmtime_r(&tt, &tm));
    LocalTime back = stampTime(stamp);
    EXPECT_EQ(tm.tm_year + 1900, back.year);
    EXPECT_EQ(tm.tm_mon + 1, back.month);
    EXPECT_EQ(tm.tm_mday, back.day);
    EXPECT_EQ(tm.tm_hour, back.hour);
    EXPECT_EQ(tm.tm_min, back.minute);
    EXPECT_EQ(tm.tm_sec, back.second);
  }
}

TEST(MailTextPlace, PositionsAndTheirSigned32BitLimit) {
  // The highest position a signed 32-bit field can hold. EMAIL.BIN needs size + length to stay
  // within it, and the spool needs size + 582 + length.
  constexpr uint64_t kMax = 2147483647;
  const struct {
    const char* label;
    bool spool;
    uint64_t size;
    uint64_t length;
    // Empty when the text has no place that the header could record. The sizes of 4294967295 are
    // there because adding 1 in 32 bits would wrap to 0 and look like an empty file.
    std::optional<int32_t> offset;
  } cases[] = {
      {"empty EMAIL.BIN", false, 0, 10, 1},
      {"EMAIL.BIN counts from 1", false, 100, 10, 101},
      {"text ending on the last position", false, kMax - 10, 10, int32_t(kMax - 9)},
      {"text one byte past it", false, kMax - 10, 11, std::nullopt},
      {"EMAIL.BIN at 2 GiB", false, kMax + 1, 0, std::nullopt},
      {"EMAIL.BIN at 4 GiB - 1", false, 4294967295u, 10, std::nullopt},
      {"empty SPOOL.NET", true, 0, 10, 582},
      {"SPOOL.NET text behind its header", true, 1000, 10, 1582},
      {"spool record ending on the last position", true, kMax - 592, 10, int32_t(kMax - 10)},
      {"spool record one byte past it", true, kMax - 592, 11, std::nullopt},
      {"SPOOL.NET at 4 GiB - 1", true, 4294967295u, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.offset, c.spool ? spoolTextOffset(c.size, c.length) : localTextOffset(c.size, c.length));
  }

  MailHeader h;
  // Position 4 counted from 1 is byte 3, and 6 bytes from there end at 9, so a file of 9 bytes is
  // just long enough.
  h.TextOffset = 4;
  h.TextLength = 6;
  EXPECT_EQ(std::optional<uint64_t>(3), localTextStart(h, 9));
  EXPECT_EQ(std::nullopt, localTextStart(h, 8));
  // Positions start at 1, so 0 names no byte however long the file is.
  h.TextOffset = 0;
  EXPECT_EQ(std::nullopt, localTextStart(h, 100));

  // Here the position counts from 0: 582 + 6 = 588 is both the smallest file that holds the text
  // and the place of the next header.
  h.TextOffset = 582;
  EXPECT_TRUE(spoolTextFits(h, 0, 588));
  EXPECT_FALSE(spoolTextFits(h, 0, 587));
  EXPECT_FALSE(spoolTextFits(h, 1, 588));  // text before the end of its header
  EXPECT_EQ(588u, nextSpoolHeader(h));
}

TEST(MailFileEnds, WholeRecordsOrWhatFollowsThem) {
  EXPECT_EQ("EMAIL.DAT ends in part of a header: 100 bytes after 12 headers",
            mailTailText(kMailBaseFile, mailBaseEnd(12 * 582 + 100)));
  EXPECT_EQ(MailTail::Whole, mailBaseEnd(0).tail);
  EXPECT_EQ(MailTail::Whole, mailBaseEnd(3 * 582).tail);
  // One header and 22 bytes over: wholeSize is the length up to the last whole record, not that of
  // the file.
  MailFileEnd torn = mailBaseEnd(582 + 22);
  EXPECT_EQ(MailTail::PartHeader, torn.tail);
  EXPECT_EQ(1u, torn.records);
  EXPECT_EQ(582u, torn.wholeSize);

  Board board = makeBoard();
  // pos is where the record will start in the spool, and it must match the bytes already there
  // because the walk relies on the stored offset.
  auto record = [](uint64_t pos, const std::string& text) {
    MailHeader h;
    h.TextOffset = int32_t(pos + 582);
    h.TextLength = int32_t(text.size());
    return mailHeaderBytes(h) + text;
  };
  // A header and 5 bytes of text make 587, which is where the second record starts.
  std::string two = record(0, "one\r\n") + record(587, "two\r\n");
  // Its text would end at 1582 in a file of 582 bytes. The header is whole, so this counts as a
  // torn message and not as part of a header.
  MailHeader lying;
  lying.TextOffset = 582;
  lying.TextLength = 1000;
  const struct {
    const char* label;
    std::string bytes;
    MailTail tail;
    uint64_t records;
    std::string text;
  } cases[] = {
      {"empty", "", MailTail::Whole, 0, ""},
      {"two whole records", two, MailTail::Whole, 2, ""},
      {"22 bytes of a header", two + std::string(22, 'h'), MailTail::PartHeader, 2,
       "SPOOL.NET ends in part of a header: 22 bytes after 2 messages"},
      {"a header without all its text", two + record(two.size(), "three\r\n").substr(0, 585),
       MailTail::TextPastEnd, 2, "SPOOL.NET ends in part of a message: 585 bytes after 2 messages"},
      {"a text longer than the file", mailHeaderBytes(lying), MailTail::TextPastEnd, 0,
       "SPOOL.NET ends in part of a message: 582 bytes after 0 messages"},
  };
  FileSystem fs;
  std::string path = board.dataDir + "/SPOOL.NET";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    writeFileBytes(path, c.bytes);
    File f = openFile(fs, path, OpenMode::Read);
    MailFileEnd end = spoolEnd(fs, f);
    // Closed before the checks, so the next round can write the file afresh.
    closeFile(fs, f);
    EXPECT_EQ(c.tail, end.tail);
    EXPECT_EQ(c.records, end.records);
    EXPECT_EQ(c.bytes.size(), end.size);
    if (c.tail != MailTail::Whole) {
      EXPECT_EQ(c.text, mailTailText(kSpoolFile, end));
    }
  }
  removeBoard(board);
}

}  // namespace twin
