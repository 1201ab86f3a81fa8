#include "checker/mail_writer.h"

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

// The local path: the text to EMAIL.BIN, then its header to EMAIL.DAT.
// The text goes first, so that a header never points at text that a failed
// write left out.
void postLocal(Sys& sys, const Text& mail, File& dat, MailHeader& header, const std::string& body) {
  // EMAIL.BIN belongs to the host: it must exist and is never created.
  File bin = openFile(sys.fs, hostFilePath(mail, std::string(kMailTextFile)), OpenMode::ReadWrite);
  FileGuard binGuard{bin};
  // Our own concurrent runs take turns from measuring the files to the last
  // byte; the host takes no lock and is not held up.
  lockFile(sys.fs, dat);
  seekToEnd(sys.fs, dat);
  seekToEnd(sys.fs, bin);
  header.TextOffset = int32_t(uint32_t(fileSize(sys.fs, bin) + 1));
  if (!body.empty()) writeAll(sys.fs, bin, body.data(), body.size());
  std::string record = mailHeaderBytes(header);
  writeAll(sys.fs, dat, record.data(), record.size());
  unlockFile(sys.fs, dat);
  closeFile(sys.fs, bin);
}

// The network path: header and text in one write at the end of SPOOL.NET.
void postToSpool(Sys& sys, File& spool, MailHeader& header, const std::string& body) {
  lockFile(sys.fs, spool);
  seekToEnd(sys.fs, spool);
  header.TextOffset = int32_t(uint32_t(fileSize(sys.fs, spool) + kMailHeaderSize));
  std::string record = mailHeaderBytes(header) + body;
  writeAll(sys.fs, spool, record.data(), record.size());
  unlockFile(sys.fs, spool);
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

// Fills every field but the place of the text.
MailHeader buildMailHeader(const MailAddress& to, const MailAddress& from, std::string_view subject,
                           int32_t postedAt, std::string_view postedOn) {
  MailHeader h;
  h.FromUser = from.userNumber;
  h.ToUser = to.userNumber;
  h.FromName = from.name;
  h.ToName = to.name;
  h.FromNode = from.node;
  h.ToNode = to.node;
  h.FromNet = from.netNumber;
  h.ToNet = to.netNumber;
  h.PostedAt = postedAt;
  h.Subject = Text(subject);
  h.PostedOn = Text(postedOn);
  return h;
}

// Appends one message: header to EMAIL.DAT and text to EMAIL.BIN when the
// recipient is on HomeNode, else header and text to SPOOL.NET.
void postMail(Sys& sys, const MailContext& ctx, const MailAddress& to, const MailAddress& from,
              std::string_view subject, const std::string& textFile) {
  bool local = trimTrailing(to.node) == trimTrailing(ctx.network.HomeNode);
  Text mail = mailDir(ctx.paths);
  Text dir = local ? mail : dataDir(ctx.paths);

  File main = openMainFile(sys, std::string(local ? kMailBaseFile : kSpoolFile), dir);
  FileGuard mainGuard{main};
  MailHeader header = buildMailHeader(to, from, subject, clockSeconds(localNow()), postedOnText(ctx.startDate));

  File text = openFile(sys.fs, textFile, OpenMode::Read);
  FileGuard textGuard{text};
  uint64_t textSize = 0;
  std::string body;
  for (const std::string& line : splitTextLines(readOpenFile(sys, text, textSize))) addLine(body, line);
  closeFile(sys.fs, text);
  header.TextLength = int32_t(uint32_t(textSize));

  if (local)
    postLocal(sys, mail, main, header, body);
  else
    postToSpool(sys, main, header, body);
  closeFile(sys.fs, main);
}

}  // namespace twin
