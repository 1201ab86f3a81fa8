#include "checker/mail_writer.h"

#include <cerrno>
#include <optional>

#include "kit/date_text.h"
#include "kit/fatal_display.h"
#include "kit/number_syntax.h"
#include "platform/signals.h"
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

// How long a post waits before it looks again at a mail file that ends in
// part of a record: the host may be writing that record right now.
constexpr int kTailPauseMs = 200;

// Whether a text fed to it piece by piece reads back as itself: no Ctrl-Z,
// every line ended by CR LF and at most 255 bytes before it.  Composed
// texts are this way, so a large report is posted as it was composed.
struct ReadBackCheck {
  bool ok = true;
  size_t line = 0;  // bytes of the current line so far
  char last = 0;    // the last byte fed

  void feed(std::string_view piece) {
    if (!ok || piece.empty()) return;
    if (piece.find('\x1a') != std::string_view::npos) ok = false;
    size_t start = 0;
    while (ok && start < piece.size()) {
      const size_t lf = piece.find('\n', start);
      if (lf == std::string_view::npos) {
        line += piece.size() - start;
        break;
      }
      const size_t length = line + (lf - start);  // the line's bytes before the LF
      const char before = lf > start ? piece[lf - 1] : last;
      if (length == 0 || before != '\r' || length - 1 > 255) ok = false;
      line = 0;
      start = lf + 1;
    }
    last = piece.back();
  }
  // The text ended with its last line.
  bool readsBack() const { return ok && line == 0; }
};

bool readsBackAsIs(std::string_view text) {
  ReadBackCheck check;
  check.feed(text);
  return check.readsBack();
}

// The message text as the host reads the composed file back: its lines,
// each ended by CR LF.  Empty when the text already is that; `kept` then
// tells the caller to post the text itself.
std::string messageBody(std::string_view text, bool& kept) {
  kept = readsBackAsIs(text);
  std::string body;
  if (kept) return body;
  for (const std::string& line : splitTextLines(text)) addLine(body, line);
  return body;
}

// Opens the main file of a post, creating it empty in dir when neither the
// current directory nor dir holds it.
File openMainFile(Sys& sys, const std::string& name, const Text& dir) {
  std::string found = findHostFile(sys.fs, name, dir);
  if (found.empty()) return openOrCreateFile(sys.fs, hostCreatePath(sys.fs, dir, name));
  return openFile(sys.fs, found, OpenMode::ReadWrite);
}

// Measures a mail file under the lock: the size it has when its records
// end exactly at its end.  A file that still ends in part of a record after
// a short pause is not appended to, since every header behind it would be
// read out of place.
uint64_t wholeSize(Sys& sys, File& f, std::string_view name) {
  bool spool = name == kSpoolFile;
  MailFileEnd end = spool ? spoolEnd(sys.fs, f) : mailBaseEnd(fileSize(sys.fs, f));
  if (end.tail == MailTail::Whole) return end.size;
  pauseMilliseconds(kTailPauseMs);
  end = spool ? spoolEnd(sys.fs, f) : mailBaseEnd(fileSize(sys.fs, f));
  if (end.tail == MailTail::Whole) return end.size;
  throw IoError{"appending to", f.path, 0, mailTailText(name, end) + "; twinhost mail --repair cuts it"};
}

// Cuts a file back to its size before a failed post.  A file grown past
// what the post wrote holds someone else's bytes behind ours and is left
// as it is.  The failure of the post is what gets reported, so a failed
// cut is not.
void cutBack(Sys& sys, File& f, uint64_t before, uint64_t written) {
  try {
    uint64_t now = fileSize(sys.fs, f);
    if (now > before && now <= before + written) truncateAt(sys.fs, f, before);
  } catch (const IoError&) {
  }
}

// Writes bytes at a measured end of a file.
void writeAt(Sys& sys, File& f, uint64_t pos, std::string_view bytes) {
  if (bytes.empty()) return;
  seekTo(sys.fs, f, pos);
  writeAll(sys.fs, f, bytes.data(), bytes.size());
}

// The text of a post: its bytes in memory, or a spooled text whose bytes
// lie (partly) in its private file.
struct Body {
  std::string_view bytes;
  SpooledText* spooled = nullptr;

  uint64_t size() const { return spooled ? textSize(*spooled) : bytes.size(); }
};

// Writes the text at a measured end of a file, a spooled one piece by piece.
void writeAt(Sys& sys, File& f, uint64_t pos, const Body& body) {
  if (!body.spooled) return writeAt(sys, f, pos, body.bytes);
  seekTo(sys.fs, f, pos);
  forEachPiece(sys.fs, *body.spooled, [&](std::string_view piece) { writeAll(sys.fs, f, piece.data(), piece.size()); });
}

// The local path: the text to EMAIL.BIN, then its header to EMAIL.DAT.
// The text goes first, so that a header never points at text that a failed
// write left out.
void appendLocal(Sys& sys, File& dat, File& bin, MailHeader& header, const Body& body) {
  uint64_t datSize = wholeSize(sys, dat, kMailBaseFile);
  uint64_t binSize = fileSize(sys.fs, bin);
  std::optional<int32_t> offset = localTextOffset(binSize, body.size());
  if (!offset) failOperation("writing", bin.path, EFBIG);
  header.TextOffset = *offset;
  header.TextLength = int32_t(body.size());
  std::string record = mailHeaderBytes(header);
  try {
    writeAt(sys, bin, binSize, body);
    writeAt(sys, dat, datSize, record);
  } catch (const IoError&) {
    cutBack(sys, dat, datSize, record.size());
    cutBack(sys, bin, binSize, body.size());
    throw;
  }
}

// A text up to this size goes into SPOOL.NET in one write with its header.
constexpr size_t kOneWriteText = size_t(1) << 20;

// The network path: header and text at the end of SPOOL.NET, in one write;
// a text larger than kOneWriteText, or one in a private file, follows its
// header in a second write instead of in a copy of the whole.
void appendToSpool(Sys& sys, File& spool, MailHeader& header, const Body& body) {
  uint64_t size = wholeSize(sys, spool, kSpoolFile);
  std::optional<int32_t> offset = spoolTextOffset(size, body.size());
  if (!offset) failOperation("writing", spool.path, EFBIG);
  header.TextOffset = *offset;
  header.TextLength = int32_t(body.size());
  std::string record = mailHeaderBytes(header);
  const bool apart = body.size() > kOneWriteText || body.spooled;
  if (!apart) record.append(body.bytes);
  try {
    writeAt(sys, spool, size, record);
    if (apart) writeAt(sys, spool, size + record.size(), body);
  } catch (const IoError&) {
    cutBack(sys, spool, size, record.size() + (apart ? body.size() : 0));
    throw;
  }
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
  addr.netNumber = lowSixteenBits(numberOrZero(s < len ? text.substr(s, len - s) : std::string_view()));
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

namespace {

// Appends one message: header to EMAIL.DAT and text to EMAIL.BIN when the
// recipient is on HomeNode, else header and text to SPOOL.NET.
void postBody(Sys& sys, const MailContext& ctx, const MailAddress& to, const MailAddress& from,
              std::string_view subject, const Body& body) {
  bool local = trimTrailing(to.node) == trimTrailing(ctx.network.HomeNode);
  Text mail = mailDir(ctx.paths);
  Text dir = local ? mail : dataDir(ctx.paths);

  File main = openMainFile(sys, std::string(local ? kMailBaseFile : kSpoolFile), dir);
  FileGuard mainGuard{main};
  MailHeader header = buildMailHeader(to, from, subject, clockSeconds(localNow()), postedOnText(ctx.startDate));
  // EMAIL.BIN belongs to the host: it must exist and is never created.
  File bin;
  FileGuard binGuard{bin};
  if (local) bin = openFile(sys.fs, hostFilePath(sys.fs, mail, std::string(kMailTextFile)), OpenMode::ReadWrite);

  // Our own concurrent runs take turns from measuring the files to the last
  // byte; the host takes no lock and is not held up.  Once the lock is
  // ours, a stop signal waits until the post is complete.
  lockFile(sys.fs, main);
  StopSignalHold hold;
  holdStopSignals(hold);
  if (local)
    appendLocal(sys, main, bin, header, body);
  else
    appendToSpool(sys, main, header, body);
  unlockFile(sys.fs, main);
  if (local) closeFile(sys.fs, bin);
  closeFile(sys.fs, main);
  if (int sig = releaseStopSignals(hold); sig != 0) stopBySignal(sys.con, sig);
}

}  // namespace

void postMail(Sys& sys, const MailContext& ctx, const MailAddress& to, const MailAddress& from,
              std::string_view subject, std::string_view text) {
  bool kept = false;
  std::string rebuilt = messageBody(text, kept);
  postBody(sys, ctx, to, from, subject, Body{kept ? text : std::string_view(rebuilt)});
}

// A text in its private file is checked piece by piece and posted from
// there; one that would not read back as is (never a composed report) is
// read whole and posted as the host reads it back.
void postMail(Sys& sys, const MailContext& ctx, const MailAddress& to, const MailAddress& from,
              std::string_view subject, SpooledText& text) {
  if (text.inFile == 0) return postMail(sys, ctx, to, from, subject, std::string_view(text.pending));
  // The text is complete and private: one look serves every post of it.
  if (!text.readsBack) {
    ReadBackCheck check;
    forEachPiece(sys.fs, text, [&](std::string_view piece) { check.feed(piece); });
    text.readsBack = check.readsBack();
  }
  if (*text.readsBack) return postBody(sys, ctx, to, from, subject, Body{{}, &text});
  std::string whole;
  forEachPiece(sys.fs, text, [&](std::string_view piece) { whole.append(piece); });
  postMail(sys, ctx, to, from, subject, std::string_view(whole));
}

}  // namespace twin
