#include "frame/mail_listing.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>

#include "frame/terminal_text.h"
#include "kit/report_text.h"
#include "platform/dos_path.h"

namespace twin {

namespace {

// "412 bytes at position 1 of EMAIL.BIN".
std::string placeText(int32_t length, int64_t position, const char* file) {
  return std::to_string(length) + " bytes at position " + std::to_string(position) + " of " + file;
}

// A section's title line and its notes.
std::string sectionHead(const char* title, const char* file, bool present, size_t count,
                        const std::vector<std::string>& notes) {
  std::string s = std::string(title) + " (" + file + "): ";
  if (!present)
    s += "no " + std::string(file) + "\n";
  else
    s += (count == 0 ? std::string("no messages") : counted(count, "message", "messages")) + "\n";
  for (const std::string& n : notes) s += "  (" + n + ")\n";
  return s;
}

// The header lines of one message, up to the blank line before its text.
std::string messageHead(const MailHeader& h, const std::string& where, bool textFound, int number, int total) {
  std::string s = "Message " + std::to_string(number) + " of " + std::to_string(total) + "\n";
  s += "  From:    " + addressText(h, true) + "\n";
  s += "  To:      " + addressText(h, false) + "\n";
  s += "  Subject: " + glyphText(h.Subject) + "\n";
  s += "  Date:    " + glyphText(h.PostedOn) + "\n";
  s += "  Posted:  " + postedAtText(h.PostedAt) + " (stamp " + std::to_string(h.PostedAt) + ")\n";
  if (h.AttachSize != 0)
    s += "  Attach:  " + glyphText(h.AttachName) + " in " + glyphText(h.AttachDir) + ", " +
         std::to_string(h.AttachSize) + " bytes\n";
  if (h.MailKind != "EMAIL") s += "  Kind:    " + glyphText(h.MailKind) + "\n";
  s += "  Text:    " + where + "\n";
  if (textFound) s += "\n";
  return s;
}

// A text in the chosen form, fed piece by piece.
struct TextWriter {
  MailOutput out;
  CodedTextStream coded{ColourPen{out == MailOutput::Colour, 7, 0}};
  bool empty = true;
  char last = 0;
};

void writeTextPiece(TextWriter& w, std::string_view piece, std::string& s) {
  if (piece.empty()) return;
  w.empty = false;
  w.last = piece.back();
  if (w.out == MailOutput::Raw)
    s.append(piece);
  else
    codedTextPiece(w.coded, piece, s);
}

// A raw text that does not end in LF gets one, so the next header starts
// on its own line.
void endText(TextWriter& w, std::string& s) {
  if (w.out == MailOutput::Raw) {
    if (!w.empty && w.last != '\n') s += "\n";
  } else {
    codedTextEnd(w.coded, s);
  }
}

// One message of a walk: its header and where its text lies.
struct MailPlace {
  MailHeader header;
  std::string where;
  bool textFound = false;
  uint64_t textStart = 0;
};

// Writes one message, its text read in blocks from f.
void writeMessage(FileSystem& fs, File* f, const MailPlace& m, int number, int total, MailOutput out,
                  const std::function<void(const std::string&)>& write, size_t blockSize) {
  std::string s = "\n" + messageHead(m.header, m.where, m.textFound, number, total);
  if (m.textFound && f) {
    TextWriter w{out};
    uint64_t left = uint64_t(m.header.TextLength);
    std::string block(size_t(std::min<uint64_t>(left, blockSize)), '\0');  // most texts are short
    seekTo(fs, *f, m.textStart);
    while (left > 0) {
      size_t n = size_t(std::min<uint64_t>(left, blockSize));
      readExact(fs, *f, block.data(), n);
      left -= n;
      writeTextPiece(w, std::string_view(block.data(), n), s);
      write(s);
      s.clear();
    }
    endText(w, s);
  }
  write(s);
}

// The local section: EMAIL.DAT's headers one at a time, each text from
// EMAIL.BIN (at TextOffset - 1, TextLength bytes).
void listLocalMail(FileSystem& fs, const HostPaths& paths, MailOutput out,
                   const std::function<void(const std::string&)>& write, size_t blockSize) {
  std::string datPath = findHostFile(fs, std::string(kMailBaseFile), mailDir(paths));
  if (datPath.empty()) {
    write(sectionHead("Local mail", "EMAIL.DAT", false, 0,
                      {whereLookedFor(std::string(kMailBaseFile), "MailDir", mailDir(paths))}));
    return;
  }
  std::vector<std::string> notes;
  File dat = openFile(fs, datPath, OpenMode::Read);
  FileGuard datGuard{dat};
  uint64_t datSize = fileSize(fs, dat);
  uint64_t count = datSize / kMailHeaderSize;
  if (datSize % kMailHeaderSize != 0)
    notes.push_back(std::to_string(datSize % kMailHeaderSize) + " bytes after the last whole header");
  std::optional<std::string> binPath;
  if (count > 0) {
    binPath = findRegularFile(fs, hostFilePath(fs, mailDir(paths), std::string(kMailTextFile)));
    if (!binPath) notes.push_back("no EMAIL.BIN in the mail directory: texts not shown");
  }
  write(sectionHead("Local mail", "EMAIL.DAT", true, size_t(count), notes));
  if (count == 0) return;
  File bin;
  FileGuard binGuard{bin};
  uint64_t binSize = 0;
  if (binPath) {
    bin = openFile(fs, *binPath, OpenMode::Read);
    binSize = fileSize(fs, bin);
  }
  for (uint64_t i = 0; i < count; ++i) {
    MailPlace m{readMailHeaderAt(fs, dat, i * kMailHeaderSize), "EMAIL.BIN missing"};
    if (binPath) {
      m.where = placeText(m.header.TextLength, m.header.TextOffset, "EMAIL.BIN");
      std::optional<uint64_t> start = localTextStart(m.header, binSize);
      if (start) {
        m.textFound = true;
        m.textStart = *start;
      } else {
        m.where += ", outside its " + std::to_string(binSize) + " bytes: not shown";
      }
    }
    writeMessage(fs, binPath ? &bin : nullptr, m, int(i + 1), int(count), out, write, blockSize);
  }
}

// The next message of SPOOL.NET at pos, its text at TextOffset and the next
// header right behind it; a text that does not fit the file ends the walk,
// since the next header cannot be found without it.  Notes are added when
// wanted.
std::optional<MailPlace> nextSpoolMessage(FileSystem& fs, File& f, uint64_t size, uint64_t& pos,
                                          std::vector<std::string>* notes) {
  if (pos >= size) return std::nullopt;
  if (size - pos < kMailHeaderSize) {
    if (notes)
      notes->push_back(std::to_string(size - pos) + " bytes at position " + std::to_string(pos) +
                       " are too few for a header");
    pos = size;
    return std::nullopt;
  }
  MailPlace m{readMailHeaderAt(fs, f, pos), {}};
  m.where = placeText(m.header.TextLength, m.header.TextOffset, "SPOOL.NET");
  if (!spoolTextFits(m.header, pos, size)) {
    m.where += ", outside the file or before its header: not shown";
    if (notes)
      notes->push_back("the message at position " + std::to_string(pos) +
                       " does not say where the next one starts; later messages not shown");
    pos = size;
    return m;
  }
  m.textFound = true;
  m.textStart = uint64_t(m.header.TextOffset);
  pos = nextSpoolHeader(m.header);
  return m;
}

// The network section: a first walk over the headers counts the messages
// and gathers the notes for the title, a second one writes them.
void listNetworkMail(FileSystem& fs, const HostPaths& paths, MailOutput out,
                     const std::function<void(const std::string&)>& write, size_t blockSize) {
  std::string path = findHostFile(fs, std::string(kSpoolFile), dataDir(paths));
  if (path.empty()) {
    write(sectionHead("Network mail", "SPOOL.NET", false, 0,
                      {whereLookedFor(std::string(kSpoolFile), "DataDir", dataDir(paths))}));
    return;
  }
  File f = openFile(fs, path, OpenMode::Read);
  FileGuard guard{f};
  uint64_t size = fileSize(fs, f);
  std::vector<std::string> notes;
  size_t count = 0;
  uint64_t pos = 0;
  while (nextSpoolMessage(fs, f, size, pos, &notes)) ++count;
  write(sectionHead("Network mail", "SPOOL.NET", true, count, notes));
  pos = 0;
  for (size_t i = 0; i < count; ++i) {
    std::optional<MailPlace> m = nextSpoolMessage(fs, f, size, pos, nullptr);
    if (!m) break;
    writeMessage(fs, &f, *m, int(i + 1), int(count), out, write, blockSize);
  }
}

}  // namespace

// Splits stored text at LF, dropping the CR before it; unlike the text-file
// reader it keeps long lines whole and shows a Ctrl-Z as its glyph, since
// the listing shows what is stored.
std::vector<std::string_view> storedLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::string_view line = text.substr(start, end - start);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Joins the four pieces of the sender's or the recipient's address.
std::string addressText(const MailHeader& m, bool sender) {
  const Text& name = sender ? m.FromName : m.ToName;
  int32_t user = sender ? m.FromUser : m.ToUser;
  const Text& node = sender ? m.FromNode : m.ToNode;
  int16_t net = sender ? m.FromNet : m.ToNet;
  return glyphText(name) + " #" + std::to_string(user) + " @" + glyphText(node) + "*" + std::to_string(net);
}

// The local date and time the stamp was taken at, as digits.
std::string postedAtText(int32_t postedAt) {
  LocalTime t = stampTime(postedAt);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return buf;
}

// The header lines, then the whole text in the chosen form.
std::string messageText(const ListedMessage& m, int number, int total, MailOutput out) {
  std::string s = messageHead(m.header, m.where, m.textFound, number, total);
  if (!m.textFound) return s;
  TextWriter w{out};
  writeTextPiece(w, m.text, s);
  endText(w, s);
  return s;
}

// Local mail, then network mail.
void listMail(FileSystem& fs, const HostPaths& paths, MailOutput out,
              const std::function<void(const std::string&)>& write, size_t blockSize) {
  listLocalMail(fs, paths, out, write, blockSize);
  write("\n");
  listNetworkMail(fs, paths, out, write, blockSize);
}

}  // namespace twin
