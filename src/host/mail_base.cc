#include "host/mail_base.h"

#include <algorithm>
#include <limits>

#include "kit/report_text.h"

namespace twin {

namespace {

constexpr uint64_t kMaxPosition = uint64_t(std::numeric_limits<int32_t>::max());

// Whether a year counts as a leap year in the host's calendar.
bool hostLeapYear(int year) { return year % 4 == 0; }

int daysInYear(int year) { return hostLeapYear(year) ? 366 : 365; }

int daysInMonth(int year, int month) {
  static constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return (month == 2 && hostLeapYear(year)) ? 29 : kMonthDays[month - 1];
}

}  // namespace

// Lays out one header: texts space-padded and cut, reserved bytes zero.
MailHeaderBytes encodeMailHeader(const MailHeader& h) {
  MailHeaderBytes b{};
  setInt32(b, mailField::FromUser, h.FromUser);
  setInt32(b, mailField::ToUser, h.ToUser);
  setField(b, mailField::FromName, h.FromName);
  setField(b, mailField::ToName, h.ToName);
  setField(b, mailField::FromNode, h.FromNode);
  setField(b, mailField::ToNode, h.ToNode);
  setInt16(b, mailField::FromNet, h.FromNet);
  setInt16(b, mailField::ToNet, h.ToNet);
  setInt32(b, mailField::PostedAt, h.PostedAt);
  setField(b, mailField::Subject, h.Subject);
  setField(b, mailField::PostedOn, h.PostedOn);
  setInt32(b, mailField::AttachSize, h.AttachSize);
  setField(b, mailField::AttachName, h.AttachName);
  setField(b, mailField::AttachDir, h.AttachDir);
  setField(b, mailField::MailKind, h.MailKind);
  setInt32(b, mailField::TextOffset, h.TextOffset);
  setInt32(b, mailField::TextLength, h.TextLength);
  return b;
}

std::string mailHeaderBytes(const MailHeader& h) {
  MailHeaderBytes b = encodeMailHeader(h);
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// Reads every field back; texts lose their padding.
MailHeader decodeMailHeader(const MailHeaderBytes& b) {
  MailHeader h;
  h.FromUser = getInt32(b, mailField::FromUser);
  h.ToUser = getInt32(b, mailField::ToUser);
  h.FromName = fieldValue(b, mailField::FromName);
  h.ToName = fieldValue(b, mailField::ToName);
  h.FromNode = fieldValue(b, mailField::FromNode);
  h.ToNode = fieldValue(b, mailField::ToNode);
  h.FromNet = getInt16(b, mailField::FromNet);
  h.ToNet = getInt16(b, mailField::ToNet);
  h.PostedAt = getInt32(b, mailField::PostedAt);
  h.Subject = fieldValue(b, mailField::Subject);
  h.PostedOn = fieldValue(b, mailField::PostedOn);
  h.AttachSize = getInt32(b, mailField::AttachSize);
  h.AttachName = fieldValue(b, mailField::AttachName);
  h.AttachDir = fieldValue(b, mailField::AttachDir);
  h.MailKind = fieldValue(b, mailField::MailKind);
  h.TextOffset = getInt32(b, mailField::TextOffset);
  h.TextLength = getInt32(b, mailField::TextLength);
  return h;
}

MailHeader decodeMailHeader(std::string_view bytes) {
  MailHeaderBytes b{};
  std::copy_n(bytes.data(), std::min(bytes.size(), b.size()), b.begin());
  return decodeMailHeader(b);
}

// Counts the seconds from 1970 to the given local time by the host's
// calendar, less the stamp offset.
int32_t clockSeconds(const LocalTime& now) {
  int64_t secondsOfDay = int64_t(now.hour) * 3600 + now.minute * 60 + now.second;
  if (now.hundredths > 50) secondsOfDay += 1;
  int64_t days = 0;
  for (int y = 1970; y < now.year; ++y) days += daysInYear(y);
  for (int m = 1; m < now.month && m <= 12; ++m) days += daysInMonth(now.year, m);
  days += now.day - 1;
  return int32_t(uint32_t(uint64_t(days * 86400 + secondsOfDay - kStampOffset)));
}

// Adds the offset back and walks the same calendar, forward from 1970 or
// backward before it.
LocalTime stampTime(int32_t postedAt) {
  int64_t t = int64_t(postedAt) + kStampOffset;
  int64_t days = t / 86400;
  int64_t secs = t % 86400;
  if (secs < 0) {
    secs += 86400;
    days -= 1;
  }
  LocalTime lt;
  int year = 1970;
  while (days < 0) days += daysInYear(--year);
  while (days >= daysInYear(year)) days -= daysInYear(year++);
  int month = 1;
  while (days >= daysInMonth(year, month)) days -= daysInMonth(year, month++);
  lt.year = year;
  lt.month = month;
  lt.day = int(days) + 1;
  lt.weekday = weekdayOf(lt.year, lt.month, lt.day);
  lt.hour = int(secs / 3600);
  lt.minute = int(secs / 60 % 60);
  lt.second = int(secs % 60);
  return lt;
}

// The text of a post starts right behind EMAIL.BIN's last byte, counted from 1.
std::optional<int32_t> localTextOffset(uint64_t binSize, uint64_t textLength) {
  if (binSize + 1 > kMaxPosition || textLength > kMaxPosition || binSize + textLength > kMaxPosition)
    return std::nullopt;
  return int32_t(binSize + 1);
}

// The text of a post starts right behind its header at the end of SPOOL.NET.
std::optional<int32_t> spoolTextOffset(uint64_t headerPos, uint64_t textLength) {
  uint64_t offset = headerPos + kMailHeaderSize;
  if (offset > kMaxPosition || textLength > kMaxPosition || offset + textLength > kMaxPosition)
    return std::nullopt;
  return int32_t(offset);
}

std::optional<uint64_t> localTextStart(const MailHeader& h, uint64_t binSize) {
  if (h.TextOffset < 1 || h.TextLength < 0) return std::nullopt;
  uint64_t start = uint64_t(h.TextOffset) - 1;
  if (start + uint64_t(h.TextLength) > binSize) return std::nullopt;
  return start;
}

bool spoolTextFits(const MailHeader& h, uint64_t pos, uint64_t size) {
  return h.TextOffset >= 0 && h.TextLength >= 0 && uint64_t(h.TextOffset) >= pos + kMailHeaderSize &&
         uint64_t(h.TextOffset) + uint64_t(h.TextLength) <= size;
}

uint64_t nextSpoolHeader(const MailHeader& h) { return uint64_t(h.TextOffset) + uint64_t(h.TextLength); }

MailFileEnd mailBaseEnd(uint64_t size) {
  MailFileEnd end;
  end.size = size;
  end.records = size / kMailHeaderSize;
  end.wholeSize = end.records * kMailHeaderSize;
  end.tail = end.wholeSize == size ? MailTail::Whole : MailTail::PartHeader;
  return end;
}

// Follows header, text, header, ... until the end of the file or the first
// record that does not fit it.
MailFileEnd spoolEnd(FileSystem& fs, File& f) {
  MailFileEnd end;
  end.size = fileSize(fs, f);
  uint64_t pos = 0;
  while (pos < end.size) {
    if (end.size - pos < kMailHeaderSize) {
      end.tail = MailTail::PartHeader;
      break;
    }
    MailHeader h = readMailHeaderAt(fs, f, pos);
    if (!spoolTextFits(h, pos, end.size)) {
      end.tail = MailTail::TextPastEnd;
      break;
    }
    pos = nextSpoolHeader(h);
    ++end.records;
  }
  end.wholeSize = pos;
  return end;
}

// Names what follows the whole records.
std::string mailTailText(std::string_view file, const MailFileEnd& end) {
  bool spool = file == kSpoolFile;
  std::string after = std::to_string(end.size - end.wholeSize) + " bytes after " +
                      (spool ? counted(end.records, "message", "messages") : counted(end.records, "header", "headers"));
  std::string what = end.tail == MailTail::TextPastEnd ? "part of a message" : "part of a header";
  return std::string(file) + " ends in " + what + ": " + after;
}

// Reads 582 bytes at pos; fewer is a short record.
MailHeader readMailHeaderAt(FileSystem& fs, File& f, uint64_t pos) {
  MailHeaderBytes b{};
  seekTo(fs, f, pos);
  readExact(fs, f, b.data(), b.size());
  return decodeMailHeader(b);
}

}  // namespace twin
