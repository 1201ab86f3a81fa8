/*
 * Lists a board's stored mail in two sections, local and network. For each section a reader turns
 * the files into ListedMessage entries, adds notes on whatever could not be read, and reports
 * whether the file was there; sectionText and messageText then format the result. Local headers
 * lie back to back in one file with their texts in another, while the network file alternates
 * headers and texts. That is why a bad text place costs one local message its text but ends the
 * network walk.
 */
#include "toolbox/mail_listing.h"

#include <cstdio>
#include <optional>
#include <string_view>

#include "platform/dos_path.h"
#include "toolbox/board_folder.h"
#include "toolbox/terminal_text.h"

namespace twin {

namespace {

// Reads n bytes at a position.
std::string readAt(FileSystem& fs, File& f, uint64_t pos, size_t n) {
  // The buffer takes its full size before anything is read, so n must already be checked against
  // the file; the callers come here only after localTextStart or spoolTextFits has accepted the
  // header.
  std::string s(n, '\0');
  seekTo(fs, f, pos);
  if (n > 0) readExact(fs, f, s.data(), n);
  return s;
}

// "412 bytes at position 1 of EMAIL.BIN".
std::string placeText(int32_t length, int64_t position, const char* file) {
  return std::to_string(length) + " bytes at position " + std::to_string(position) + " of " + file;
}

// A count with its noun.
std::string counted(size_t n, const char* one, const char* many) {
  // Zero takes the plural too; only 1 takes the singular.
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// One section: its title line, its notes and its messages.
std::string sectionText(const char* title, const char* file, bool present,
                        const std::vector<ListedMessage>& messages, const std::vector<std::string>& notes,
                        MailOutput out) {
  std::string s = std::string(title) + " (" + file + "): ";
  // A missing file and an empty one read differently: "no EMAIL.DAT" against "no messages".
  if (!present)
    s += "no " + std::string(file) + "\n";
  else
    s += (messages.empty() ? std::string("no messages") : counted(messages.size(), "message", "messages")) + "\n";
  for (const std::string& n : notes) s += "  (" + n + ")\n";
  for (size_t i = 0; i < messages.size(); ++i)
    s += "\n" + messageText(messages[i], int(i + 1), int(messages.size()), out);
  return s;
}

}  // namespace

// Splits stored text at LF, dropping the CR before it; unlike the text-file
// reader it keeps long lines whole and shows a Ctrl-Z as its glyph, since
// the listing shows what is stored.
std::vector<std::string_view> storedLines(std::string_view text) {
  // The views point into the caller's text, which must outlive them.
  std::vector<std::string_view> lines;
  size_t start = 0;
  // A final LF opens no further line: "a\r\nb\n" gives "a" and "b", while "\n\n" gives two empty
  // lines.
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::string_view line = text.substr(start, end - start);
    // A CR goes only when an LF followed it; one that ends the text without an LF stays in the
    // line.
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // Without an LF, end is the text's size, so this steps past it and the loop stops.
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
  // For example, name ANN, user 7, node 12 and network 1 give "ANN #7 @12*1".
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

// Reads the whole headers of EMAIL.DAT and each text from EMAIL.BIN.
std::vector<ListedMessage> readLocalMail(FileSystem& fs, const HostPaths& paths, std::vector<std::string>& notes,
                                         bool& present) {
  std::vector<ListedMessage> list;
  std::string datPath = findHostFile(fs, std::string(kMailBaseFile), mailDir(paths));
  present = !datPath.empty();
  if (!present) {
    notes.push_back(whereLookedFor(std::string(kMailBaseFile), "MailDir", mailDir(paths)));
    return list;
  }
  File dat = openFile(fs, datPath, OpenMode::Read);
  FileGuard datGuard{dat};
  uint64_t datSize = fileSize(fs, dat);
  // The division rounds down, so a partial header at the end is not read; its size becomes a note
  // below.
  for (uint64_t i = 0; i < datSize / kMailHeaderSize; ++i)
    list.push_back({readMailHeaderAt(fs, dat, i * kMailHeaderSize), false, {}, {}});
  closeFile(fs, dat);
  if (datSize % kMailHeaderSize != 0)
    notes.push_back(std::to_string(datSize % kMailHeaderSize) + " bytes after the last whole header");
  // With no headers there is no text to fetch, so a missing EMAIL.BIN goes unmentioned here.
  if (list.empty()) return list;

  std::optional<std::string> binPath = findRegularFile(fs, hostFilePath(fs, mailDir(paths), std::string(kMailTextFile)));
  if (!binPath) {
    notes.push_back("no EMAIL.BIN in the mail directory: texts not shown");
    // The headers are still listed; textFound stays false, so messageText stops after this remark.
    for (ListedMessage& m : list) m.where = "EMAIL.BIN missing";
    return list;
  }
  File bin = openFile(fs, *binPath, OpenMode::Read);
  FileGuard binGuard{bin};
  uint64_t binSize = fileSize(fs, bin);
  for (ListedMessage& m : list) {
    // Shows the offset as the header stores it; the read below uses the start that localTextStart
    // works out from it.
    m.where = placeText(m.header.TextLength, m.header.TextOffset, "EMAIL.BIN");
    std::optional<uint64_t> start = localTextStart(m.header, binSize);
    if (!start) {
      m.where += ", outside its " + std::to_string(binSize) + " bytes: not shown";
      // Skipping one text is enough, since every header has been read already and none depends on
      // another's text.
      continue;
    }
    m.text = readAt(fs, bin, *start, size_t(m.header.TextLength));
    m.textFound = true;
  }
  closeFile(fs, bin);
  return list;
}

// Follows the chain header, text, header, ... to the end of the file; a
// text that does not fit the file ends the walk, since the next header
// cannot be found without it.
std::vector<ListedMessage> readNetworkMail(FileSystem& fs, const HostPaths& paths,
                                           std::vector<std::string>& notes, bool& present) {
  std::vector<ListedMessage> list;
  std::string path = findHostFile(fs, std::string(kSpoolFile), dataDir(paths));
  present = !path.empty();
  if (!present) {
    notes.push_back(whereLookedFor(std::string(kSpoolFile), "DataDir", dataDir(paths)));
    return list;
  }
  File f = openFile(fs, path, OpenMode::Read);
  FileGuard guard{f};
  uint64_t size = fileSize(fs, f);
  uint64_t pos = 0;
  while (pos < size) {
    // The loop condition keeps pos below size, so this unsigned subtraction cannot wrap.
    if (size - pos < kMailHeaderSize) {
      notes.push_back(std::to_string(size - pos) + " bytes at position " + std::to_string(pos) +
                      " are too few for a header");
      break;
    }
    ListedMessage m{readMailHeaderAt(fs, f, pos), false, {}, {}};
    m.where = placeText(m.header.TextLength, m.header.TextOffset, "SPOOL.NET");
    // This must be tested before the text is read and before the header is used to find the next
    // one. The message itself is still listed, without its text.
    if (!spoolTextFits(m.header, pos, size)) {
      m.where += ", outside the file or before its header: not shown";
      list.push_back(std::move(m));
      notes.push_back("the message at position " + std::to_string(pos) +
                      " does not say where the next one starts; later messages not shown");
      break;
    }
    // Here the stored offset is used directly as the file position, unlike the one for EMAIL.BIN.
    m.text = readAt(fs, f, uint64_t(m.header.TextOffset), size_t(m.header.TextLength));
    m.textFound = true;
    // Taken from the header before m is moved into the list. The walk ends only if this lies
    // beyond the old pos, so a text placed before its own header must not get this far.
    pos = nextSpoolHeader(m.header);
    list.push_back(std::move(m));
  }
  closeFile(fs, f);
  return list;
}

// Writes the header fields, then the text in the chosen form.
std::string messageText(const ListedMessage& m, int number, int total, MailOutput out) {
  const MailHeader& h = m.header;
  std::string s = "Message " + std::to_string(number) + " of " + std::to_string(total) + "\n";
  s += "  From:    " + addressText(m.header, true) + "\n";
  s += "  To:      " + addressText(m.header, false) + "\n";
  s += "  Subject: " + glyphText(h.Subject) + "\n";
  s += "  Date:    " + glyphText(h.PostedOn) + "\n";
  s += "  Posted:  " + postedAtText(h.PostedAt) + " (stamp " + std::to_string(h.PostedAt) + ")\n";
  if (h.AttachSize != 0)
    s += "  Attach:  " + glyphText(h.AttachName) + " in " + glyphText(h.AttachDir) + ", " +
         std::to_string(h.AttachSize) + " bytes\n";
  // The kind is shown only when it differs from "EMAIL", so ordinary messages have no such line.
  if (h.MailKind != "EMAIL") s += "  Kind:    " + glyphText(h.MailKind) + "\n";
  s += "  Text:    " + m.where + "\n";
  // Without a text the message ends here, and the line just written says why.
  if (!m.textFound) return s;
  s += "\n";
  if (out == MailOutput::Raw) {
    s += m.text;
    // Raw text keeps its own line ends; an LF is added only where the last one is missing, so that
    // what follows starts on a new line.
    if (!m.text.empty() && m.text.back() != '\n') s += "\n";
    return s;
  }
  // One pen is made for each message and handed to all its lines, so nothing carries over from one
  // message to the next.
  ColourPen pen{out == MailOutput::Colour, 7, 0};
  for (std::string_view line : storedLines(m.text)) s += codedLineText(line, pen) + "\n";
  return s;
}

// Reads both files, then formats them.
std::string listMail(FileSystem& fs, const HostPaths& paths, MailOutput out) {
  // Each section has its own notes and presence flag, so a missing file is reported under its own
  // title and the other section is still listed.
  std::vector<std::string> localNotes, netNotes;
  bool localPresent = false, netPresent = false;
  std::vector<ListedMessage> local = readLocalMail(fs, paths, localNotes, localPresent);
  std::vector<ListedMessage> net = readNetworkMail(fs, paths, netNotes, netPresent);
  return sectionText("Local mail", "EMAIL.DAT", localPresent, local, localNotes, out) + "\n" +
         sectionText("Network mail", "SPOOL.NET", netPresent, net, netNotes, out);
}

}  // namespace twin
