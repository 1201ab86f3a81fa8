#include "checker/mail_writer.h"

#include "host/record_fields.h"
#include "kit/date_text.h"
#include "kit/number_syntax.h"
#include "platform/text_file.h"

namespace twin {

namespace {


// The text from position p + 1 to q - 1 (positions from 1); empty when
// q <= p + 1.
std::string_view piece(std::string_view s, size_t p, size_t q) {
  if (q <= p + 1) return {};
  return s.substr(p, q - p - 1);
}

// The 1-based position of the first c in s, 0 when absent.
size_t markerPos(std::string_view s, char c) {
  size_t i = s.find(c);
  return i == std::string_view::npos ? 0 : i + 1;
}

// The low 16 bits of a number, signed.
int16_t low16(int32_t v) { return int16_t(uint16_t(uint32_t(v))); }

// Whether a year counts as a leap year in the host's calendar.
bool hostLeapYear(int year) { return year % 4 == 0; }

// Reads a whole open file: its size as measured and its bytes.
std::string readOpenFile(Sys& sys, File& f, uint64_t& size) {
  size = fileSize(sys.fs, f);
  std::string data;
  char buf[65536];
  for (;;) {
    size_t got = readSome(sys.fs, f, buf, sizeof buf);
    if (got == 0) break;
    data.append(buf, got);
  }
  return data;
}

// Opens the main file of a post, creating it empty in dir when neither the
// current directory nor dir holds it.
File openMainFile(Sys& sys, const std::string& name, const Text& dir) {
  std::string found = findHostFile(name, dir);
  if (found.empty()) return openOrCreateFile(sys.fs, hostCreatePath(dir, name));
  return openFile(sys.fs, found, OpenMode::ReadWrite);
}

}  // namespace

// Splits an address at its first "#", "@" and "*"; absent markers give
// empty pieces and numbers 0.
MailAddress parseMailAddress(std::string_view text) {
  text = text.substr(0, kMaxText);
  size_t h = markerPos(text, '#');
  size_t a = markerPos(text, '@');
  size_t s = markerPos(text, '*');
  size_t len = trimTrailing(text).size();
  MailAddress addr;
  addr.name = Text(piece(text, 0, h));
  addr.userNumber = numberOrZero(trimTrailing(piece(text, h, a)));
  addr.node = Text(piece(text, a, s));
  addr.netNumber = low16(numberOrZero(s < len ? text.substr(s, len - s) : std::string_view()));
  return addr;
}

// Formats the date of the run as the host shows it: "Sun Jan 9, 1994".
Text postedOnText(const LocalTime& date) { return dateText(date); }

// Counts the seconds from 1970 to the given local time by the host's
// calendar (every fourth year a leap year), less the stamp offset.
int32_t clockSeconds(const LocalTime& now) {
  static constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int64_t secondsOfDay = int64_t(now.hour) * 3600 + now.minute * 60 + now.second;
  if (now.hundredths > 50) secondsOfDay += 1;
  int64_t days = 0;
  for (int y = 1970; y < now.year; ++y) days += hostLeapYear(y) ? 366 : 365;
  for (int m = 1; m < now.month && m <= 12; ++m)
    days += (m == 2 && hostLeapYear(now.year)) ? 29 : kMonthDays[m - 1];
  days += now.day - 1;
  // The header holds 32 bits; a count past them wraps as the host's does.
  return int32_t(uint32_t(uint64_t(days * 86400 + secondsOfDay - kStampOffset)));
}

// Lays out one header: texts space-padded and cut, reserved bytes zero.
std::array<uint8_t, kMailHeaderSize> buildMailHeader(const MailAddress& to, const MailAddress& from,
                                                     std::string_view subject, int32_t postedAt,
                                                     std::string_view postedOn, int32_t textOffset,
                                                     int32_t textLength) {
  std::array<uint8_t, kMailHeaderSize> h{};
  setInt32(h, mailField::FromUser, from.userNumber);
  setInt32(h, mailField::ToUser, to.userNumber);
  setField(h, mailField::FromName, from.name);
  setField(h, mailField::ToName, to.name);
  setField(h, mailField::FromNode, from.node);
  setField(h, mailField::ToNode, to.node);
  setInt16(h, mailField::FromNet, from.netNumber);
  setInt16(h, mailField::ToNet, to.netNumber);
  setInt32(h, mailField::PostedAt, postedAt);
  setField(h, mailField::Subject, subject);
  setField(h, mailField::PostedOn, postedOn);
  setInt32(h, mailField::AttachSize, 0);
  setField(h, mailField::AttachName, "");
  setField(h, mailField::AttachDir, "");
  setField(h, mailField::MailKind, "EMAIL");
  setInt32(h, mailField::TextOffset, textOffset);
  setInt32(h, mailField::TextLength, textLength);
  return h;
}

// Appends one message: header to EMAIL.DAT and text to EMAIL.BIN when the
// recipient is on HomeNode, else header and text to SPOOL.NET.
void postMail(Sys& sys, const MailContext& ctx, const MailAddress& to, const MailAddress& from,
              std::string_view subject, const std::string& textFile) {
  bool local = trimTrailing(to.node) == trimTrailing(ctx.network.HomeNode);
  Text mail = mailDir(ctx.paths);
  Text dir = local ? mail : dataDir(ctx.paths);

  File main = openMainFile(sys, local ? "EMAIL.DAT" : "SPOOL.NET", dir);
  FileGuard mainGuard{main};
  int32_t postedAt = clockSeconds(localNow());

  File text = openFile(sys.fs, textFile, OpenMode::Read);
  FileGuard textGuard{text};
  uint64_t textSize = 0;
  std::string body;
  for (const std::string& line : splitTextLines(readOpenFile(sys, text, textSize))) addLine(body, line);
  closeFile(sys.fs, text);

  // EMAIL.BIN belongs to the host: it must exist and is never created.
  File bin;
  FileGuard binGuard{bin};
  if (local) bin = openFile(sys.fs, hostFilePath(mail, "EMAIL.BIN"), OpenMode::ReadWrite);

  // Our own concurrent runs take turns from measuring the files to the last
  // byte; the host takes no lock and is not held up.
  lockFile(sys.fs, main);
  seekToEnd(sys.fs, main);
  uint64_t offset = 0;
  if (local) {
    seekToEnd(sys.fs, bin);
    offset = fileSize(sys.fs, bin) + 1;
  } else {
    offset = fileSize(sys.fs, main) + kMailHeaderSize;
  }
  std::array<uint8_t, kMailHeaderSize> header =
      buildMailHeader(to, from, subject, postedAt, postedOnText(ctx.startDate), int32_t(uint32_t(offset)),
                      int32_t(uint32_t(textSize)));
  if (local) {
    // The text goes first, so that a header never points at text that a
    // failed write left out.
    if (!body.empty()) writeAll(sys.fs, bin, body.data(), body.size());
    writeAll(sys.fs, main, header.data(), header.size());
  } else {
    std::string record(reinterpret_cast<const char*>(header.data()), header.size());
    record += body;
    writeAll(sys.fs, main, record.data(), record.size());
  }
  unlockFile(sys.fs, main);
  if (local) closeFile(sys.fs, bin);
  closeFile(sys.fs, main);
}

}  // namespace twin
