/*
 * Turns the overlay of a dry run, each file's bytes before and after, into a plain text report.
 * dryRunReport has shownFiles fold renamed and temporary files together, then calls fileSection
 * for each file, which chooses a section builder by the upper-cased file name. The builders for
 * mail, accounts and RESTRICT.CBV return an empty string when the bytes do not have the shape they
 * can explain, and fileSection then falls back to a section of sizes. Sections hold views and
 * pointers into the list from shownFiles, so that list has to outlive them.
 */
#include "frame/dry_run_report.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string_view>

#include "frame/mail_listing.h"
#include "frame/terminal_text.h"
#include "host/mail_base.h"
#include "host/record_fields.h"
#include "kit/report_text.h"
#include "platform/console.h"
#include "platform/dos_path.h"

namespace twin {

namespace {

// The file name of a path, upper-cased, for telling the host's files apart.
std::string baseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return upperCase(slash == std::string::npos ? path : path.substr(slash + 1));
}

// Callers pass an absolute path, so that two spellings of one folder compare equal.
std::string dirName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The bytes the run added behind the file's old bytes; false when it
// changed the old bytes too (then the whole file is shown otherwise).
bool appended(const OverlayFile& f, std::string_view& added) {
  // A file without old bytes passes, and all its bytes then count as added. The view given back
  // points into f.bytes.
  if (f.bytes.size() < f.before.size() || f.bytes.compare(0, f.before.size(), f.before) != 0)
    return false;
  added = std::string_view(f.bytes).substr(f.before.size());
  return true;
}

// The title of a file's section: its path and what happens to it.
std::string title(const OverlayFile& f, const std::string& what) {
  return glyphText(absolutePath(f.path)) + ": " + what + "\n";
}

// Text lines as the mail listing shows them: glyphs, colour codes removed.
std::string textLines(std::string_view text, size_t limit) {
  std::vector<std::string_view> lines = storedLines(text);
  std::string s;
  // The false asks for plain output; the mail listing sets it to true only for MailOutput::Colour.
  ColourPen pen{false, 7, 0};
  for (size_t i = 0; i < lines.size() && i < limit; ++i) s += "  " + codedLineText(lines[i], pen) + "\n";
  // A limit of npos can never be exceeded, so the text is then shown whole. With a limit of 20, a
  // text of 25 lines ends with "5 more lines".
  if (lines.size() > limit)
    s += "  ... (" + counted(lines.size() - limit, "more line", "more lines") + ")\n";
  return s;
}

// A written text file: new or rewritten, its size and its text.
std::string textFileSection(const OverlayFile& f, size_t limit) {
  // An old file that was empty counts as "written", since there was no text to rewrite.
  std::string what = !f.existed ? "new file" : f.before.empty() ? "written" : "rewritten";
  if (f.existed && !f.before.empty()) what += " (was " + counted(f.before.size(), "byte", "bytes") + ")";
  what += ", " + counted(f.bytes.size(), "byte", "bytes") + ", " +
          counted(storedLines(f.bytes).size(), "line", "lines");
  return title(f, what) + textLines(f.bytes, limit);
}

// A file the run only showed: new or rewritten, its size and its first lines.
std::string shownFileSection(const OverlayFile& f) {
  const ShownText& t = f.text;
  std::string what = !f.existed ? "new file" : t.beforeSize == 0 ? "written" : "rewritten";
  if (f.existed && t.beforeSize > 0) what += " (was " + counted(t.beforeSize, "byte", "bytes") + ")";
  // A last line without its line end counts too: 3 line ends and an open line make 4 lines.
  const uint64_t lines = t.lineEnds + (t.openLine ? 1 : 0);
  what += ", " + counted(t.size, "byte", "bytes") + ", " + counted(lines, "line", "lines");
  std::string s = title(f, what) + textLines(t.head, kShownHeadLines);
  // The remainder comes from the totals of the whole file, because textLines is given just the
  // head.
  if (lines > kShownHeadLines) s += "  ... (" + counted(lines - kShownHeadLines, "more line", "more lines") + ")\n";
  return s;
}

// "412 bytes at position 1 of EMAIL.BIN".
std::string textPlace(const MailHeader& h, std::string_view file) {
  return std::to_string(h.TextLength) + " bytes at position " + std::to_string(h.TextOffset) + " of " +
         std::string(file);
}

// Messages laid out header by header (EMAIL.DAT) with their texts from
// the EMAIL.BIN bytes given.
std::vector<ListedMessage> localMessages(std::string_view headers, std::string_view bin) {
  std::vector<ListedMessage> list;
  // Stops before a partial header, so decodeMailHeader gets a full one each time.
  for (size_t pos = 0; pos + kMailHeaderSize <= headers.size(); pos += kMailHeaderSize) {
    ListedMessage m;
    m.header = decodeMailHeader(headers.substr(pos, kMailHeaderSize));
    m.where = textPlace(m.header, kMailTextFile);
    // TextOffset counts from 1, so a text at position 1 starts at byte 0 of bin. When the text
    // lies outside bin, textFound stays false and messageText writes the header lines alone.
    if (std::optional<uint64_t> start = localTextStart(m.header, bin.size())) {
      m.text = std::string(bin.substr(size_t(*start), size_t(m.header.TextLength)));
      m.textFound = true;
    }
    list.push_back(std::move(m));
  }
  return list;
}

// Messages of SPOOL.NET bytes that start at byte start of the file.
std::vector<ListedMessage> spoolMessages(std::string_view file, size_t start) {
  std::vector<ListedMessage> list;
  // The walk needs the whole file, not just the added bytes, because TextOffset counts from the
  // start of the file.
  size_t pos = start;
  while (pos + kMailHeaderSize <= file.size()) {
    ListedMessage m;
    m.header = decodeMailHeader(file.substr(pos, kMailHeaderSize));
    m.where = textPlace(m.header, kSpoolFile);
    bool fits = spoolTextFits(m.header, pos, file.size());
    if (fits) {
      m.text = std::string(file.substr(size_t(m.header.TextOffset), size_t(m.header.TextLength)));
      m.textFound = true;
    }
    // Has to be taken before the move below, which may leave m.header without its values.
    uint64_t next = nextSpoolHeader(m.header);
    list.push_back(std::move(m));
    // The next header is found through this text's place, so a text that does not fit ends the
    // walk. The message itself is already in the list and shows its header lines.
    if (!fits) break;
    pos = size_t(next);
  }
  return list;
}

std::string messagesText(const std::vector<ListedMessage>& list) {
  std::string s;
  // The numbers run over the added messages only, so "Message 1 of 2" is the first new one, not
  // the first in the file.
  for (size_t i = 0; i < list.size(); ++i)
    s += "\n" + messageText(list[i], int(i + 1), int(list.size()), MailOutput::Plain);
  return s;
}

// The overlay file of the same folder with the given name, if any.
const OverlayFile* sibling(const std::vector<const OverlayFile*>& files, const OverlayFile& f,
                           const char* name) {
  // The name given must be in upper case, as baseName returns it. The folder is compared too,
  // since files of the same name may lie in different ones.
  for (const OverlayFile* o : files)
    if (baseName(o->path) == name && dirName(absolutePath(o->path)) == dirName(absolutePath(f.path)))
      return o;
  return nullptr;
}

std::string localMailSection(const std::vector<const OverlayFile*>& files, const OverlayFile& dat) {
  std::string_view added;
  // Changed old headers, or a growth that is not a whole number of headers, cannot be listed as
  // messages; the empty result leads to the sizes.
  if (!appended(dat, added) || added.size() % kMailHeaderSize != 0) return std::string();
  const OverlayFile* bin = sibling(files, dat, "EMAIL.BIN");
  // The new EMAIL.BIN is passed whole, since TextOffset counts from its start and not from the
  // added bytes. Without an EMAIL.BIN among the files the headers are listed without texts.
  std::string_view binBytes = bin ? std::string_view(bin->bytes) : std::string_view();
  std::vector<ListedMessage> list = localMessages(added, binBytes);
  std::string what = counted(list.size(), "message", "messages") + " added";
  if (bin && bin->bytes.size() != bin->before.size())
    what += ", their texts appended to " + glyphText(absolutePath(bin->path));
  return title(dat, what) + messagesText(list);
}

std::string spoolSection(const OverlayFile& spool) {
  std::string_view added;
  if (!appended(spool, added)) return std::string();
  // The first added header begins where the old file ended: with 1000 old bytes the walk starts at
  // byte 1000.
  std::vector<ListedMessage> list = spoolMessages(spool.bytes, spool.before.size());
  return title(spool, counted(list.size(), "message", "messages") + " added") + messagesText(list);
}

// The lines a rewrite dropped, when the new text is the old one without
// them; false when it holds anything else.
bool droppedLines(std::string_view before, std::string_view after, std::vector<std::string_view>& dropped) {
  std::vector<std::string_view> old = storedLines(before), now = storedLines(after);
  // Walks both texts in order, with j at the next new line still to be matched. Old lines A, B, C
  // and new lines A, C drop B and end with j at 2, which is true. A new line that is not in the
  // old text, or is out of order, holds j back and gives false; dropped is then of no use.
  size_t j = 0;
  for (std::string_view line : old) {
    if (j < now.size() && now[j] == line) ++j;
    else dropped.push_back(line);
  }
  return j == now.size();
}

// RESTRICT.CBV rewritten without some of its lines.
std::string restrictRewriteSection(const OverlayFile& f) {
  std::vector<std::string_view> dropped;
  // An empty list means the lines are equal and only bytes such as line ends differ, which the
  // sizes must tell.
  if (!f.existed || !droppedLines(f.before, f.bytes, dropped) || dropped.empty()) return std::string();
  std::string s = title(f, "rewritten, " + counted(dropped.size(), "line", "lines") + " dropped");
  for (std::string_view line : dropped) s += "  " + glyphText(line) + "\n";
  return s;
}

// RESTRICT.CBV: the lines added, and an end-of-file mark cut off first.
std::string restrictSection(const OverlayFile& f) {
  // Counts the leading bytes both versions share; what remains of the old file was cut, what
  // remains of the new one was added. Old "bob\r\n\x1a" and new "bob\r\nann\r\n" share 5 bytes, so
  // the mark is cut and "ann" is the one line added.
  size_t common = 0;
  size_t limit = std::min(f.before.size(), f.bytes.size());
  while (common < limit && f.before[common] == f.bytes[common]) ++common;
  std::string_view cut = std::string_view(f.before).substr(common);
  // Only a cut that begins with the end-of-file mark still counts as adding lines; any other loss
  // of old bytes is a rewrite.
  if (!cut.empty() && cut[0] != '\x1a') return restrictRewriteSection(f);
  std::string_view added = std::string_view(f.bytes).substr(common);
  // A last line the file left without its line end is ended first.
  const bool ended = common > 0 && f.bytes[common - 1] != '\n' && added.find('\n') != std::string_view::npos;
  // Skips the line end that closes the old last line. Old "bob" and new "bob\r\nann\r\n" leave
  // "\r\nann\r\n" as added; without this step an empty line would be listed before "ann".
  if (ended) added.remove_prefix(added.find('\n') + 1);
  std::vector<std::string_view> lines = storedLines(added);
  std::string what = (f.existed ? "" : "new file, ") + counted(lines.size(), "line", "lines") + " added";
  if (!cut.empty()) what += " (the end-of-file mark and " + counted(cut.size() - 1, "byte", "bytes") + " after it cut off first)";
  if (ended) what += " (the last line ended first)";
  std::string s = title(f, what);
  for (std::string_view line : lines) s += "  " + glyphText(line) + "\n";
  return s;
}

// USERFILE.DAT grown by whole records behind its old bytes: the accounts
// added, by number and handle.
std::string addedUsersSection(const OverlayFile& f) {
  std::string_view added;
  if (!appended(f, added) || f.before.size() % kUserRecordSize != 0 || added.size() % kUserRecordSize != 0)
    return std::string();
  // User numbers start at 1, so 5 old records and 2 added ones give users 6 and 7.
  const size_t first = f.before.size() / kUserRecordSize + 1, count = added.size() / kUserRecordSize;
  std::string s = title(f, (f.existed ? "" : "new file, ") + counted(count, "account", "accounts") + " added");
  for (size_t i = 0; i < count; ++i) {
    std::array<uint8_t, kUserRecordSize> rec{};
    std::copy_n(added.data() + i * kUserRecordSize, kUserRecordSize, reinterpret_cast<char*>(rec.data()));
    s += "  user " + std::to_string(first + i) + " " + glyphText(fieldValue(rec, userField::Handle)) +
         ", security level " + std::to_string(getInt16(rec, userField::SecurityLevel)) + "\n";
  }
  return s;
}

std::string userFileSection(const OverlayFile& f) {
  // A grown file can only be explained as accounts added, a file of the same size as accounts
  // changed; a smaller one gets its sizes.
  if (f.bytes.size() > f.before.size()) return addedUsersSection(f);
  if (f.bytes.size() != f.before.size()) return std::string();
  std::string lines;
  size_t changed = 0;
  for (size_t pos = 0; pos + kUserRecordSize <= f.bytes.size(); pos += kUserRecordSize) {
    // The record at byte 0 is user 1. An empty line means the record is unchanged, and it is not
    // counted.
    std::string line = accountChanges(int32_t(pos / kUserRecordSize + 1), f.before.substr(pos, kUserRecordSize),
                                      f.bytes.substr(pos, kUserRecordSize));
    if (line.empty()) continue;
    ++changed;
    lines += "  " + line + "\n";
  }
  // Bytes behind the last whole record belong to no account. If they changed, a list of accounts
  // would hide that, so the whole section gives way to the sizes.
  if (f.bytes.size() % kUserRecordSize != 0 &&
      f.bytes.compare(f.bytes.size() / kUserRecordSize * kUserRecordSize, std::string::npos, f.before,
                      f.bytes.size() / kUserRecordSize * kUserRecordSize) != 0)
    return std::string();
  return title(f, counted(changed, "account", "accounts") + " changed") + lines;
}

// Anything else: its sizes.
std::string otherSection(const OverlayFile& f) {
  std::string what = !f.existed ? "new file" : f.exists ? "changed" : "removed";
  if (f.existed) what += ", was " + counted(f.before.size(), "byte", "bytes");
  if (f.exists) what += ", " + counted(f.bytes.size(), "byte", "bytes");
  return title(f, what);
}

// One file's section; empty when the run left it as it was.
std::string fileSection(const std::vector<const OverlayFile*>& files, const OverlayFile& f) {
  // This section is built from f.text alone, so it comes before the test on the bytes before and
  // after.
  if (f.shown) return shownFileSection(f);
  if (f.existed == f.exists && f.before == f.bytes) return std::string();
  std::string name = baseName(f.path);
  std::string s;
  // A removed file or a new empty one has no content to list.
  if (!f.exists || (!f.existed && f.bytes.empty())) return otherSection(f);
  if (name == "EMAIL.DAT") s = localMailSection(files, f);
  else if (name == "EMAIL.BIN") {
    // If EMAIL.DAT is not among the files, or either file changed its old bytes, s stays empty and
    // EMAIL.BIN gets its sizes.
    const OverlayFile* dat = sibling(files, f, "EMAIL.DAT");
    std::string_view added;
    if (dat && appended(*dat, added) && appended(f, added)) return std::string();  // shown with it
  } else if (name == "SPOOL.NET") s = spoolSection(f);
  else if (name == "RESTRICT.CBV") s = restrictSection(f);
  else if (name == "USERFILE.DAT") s = userFileSection(f);
  else if (name == "TWINROLL.TXT") s = textFileSection(f, kReportHeadLines);
  else if (name == "TWINWARD.CFG" || (name.size() > 4 && name.compare(name.size() - 4, 4, ".MSG") == 0))
    s = textFileSection(f, kReportHeadLines);
  else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".DUP") == 0)
    s = textFileSection(f, std::string::npos);
  // An unknown name or a builder that gave up ends here, so a changed file still appears in the
  // report.
  return s.empty() ? otherSection(f) : s;
}

// A text field's change: `extra 1 "OLD" -> "NEW"`.
void textChange(std::vector<std::string>& out, const std::string& name, std::string_view a,
                std::string_view b) {
  // The stored values are compared whole; trailing blanks are trimmed for display only.
  if (a != b)
    out.push_back(name + " \"" + glyphText(trimTrailing(a)) + "\" -> \"" + glyphText(trimTrailing(b)) + "\"");
}

}  // namespace

std::string accountChanges(int32_t userNumber, const std::string& before, const std::string& after) {
  // The size test also guards the copies into the fixed arrays below.
  if (before == after || before.size() != kUserRecordSize || after.size() != kUserRecordSize) return {};
  std::array<uint8_t, kUserRecordSize> a{}, b{};
  std::copy(before.begin(), before.end(), reinterpret_cast<char*>(a.data()));
  std::copy(after.begin(), after.end(), reinterpret_cast<char*>(b.data()));
  std::vector<std::string> changes;
  // Marks the bytes of fields compared by name. Each such field must be marked, changed or not, or
  // its changed bytes would be counted again as "other bytes".
  std::array<bool, kUserRecordSize> named{};
  auto mark = [&](FieldSpec f) { std::fill_n(named.begin() + long(f.offset), f.width, true); };
  auto field = [&](FieldSpec f) { return std::pair{wholeField(a, f), wholeField(b, f)}; };

  for (auto [name, textField] : {std::pair{"handle", userField::Handle}, {"real name", userField::RealName},
                            {"voice phone", userField::VoicePhone}, {"data phone", userField::DataPhone}}) {
    auto [x, y] = field(textField);
    textChange(changes, name, x, y);
    mark(textField);
  }
  // A password is never shown, not even changed.
  if (auto [x, y] = field(userField::Password); x != y) changes.push_back("password changed");
  // Keeps the password's bytes out of the count of other bytes, so the change is told once.
  mark(userField::Password);
  if (int16_t x = getInt16(a, userField::SecurityLevel), y = getInt16(b, userField::SecurityLevel); x != y)
    changes.push_back("security level " + std::to_string(x) + " -> " + std::to_string(y));
  mark(userField::SecurityLevel);
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    auto [x, y] = field(userField::Flag(letter));
    mark(userField::Flag(letter));
    if (x == y) continue;
    std::string flag = std::string("flag ") + letter;
    // A flag that is on is stored as its own letter, one that is off as a space: " " to "T" gives
    // "flag T on". Any other pair of values is shown as a text change.
    if (y == std::string_view(&letter, 1) && x == " ") changes.push_back(flag + " on");
    else if (y == " " && x == std::string_view(&letter, 1)) changes.push_back(flag + " off");
    else textChange(changes, flag, x, y);
  }
  for (int n = 1; n <= 8; ++n) {
    auto [x, y] = field(userField::Extra(n));
    textChange(changes, "extra " + std::to_string(n), x, y);
    mark(userField::Extra(n));
  }
  if (int32_t x = getInt32(a, userField::Credits), y = getInt32(b, userField::Credits); x != y)
    changes.push_back("credits " + std::to_string(x) + " -> " + std::to_string(y));
  mark(userField::Credits);
  size_t others = 0;
  // Catches changes in the parts of the record no field above covers, so that no difference goes
  // unreported.
  for (size_t i = 0; i < kUserRecordSize; ++i)
    if (!named[i] && a[i] != b[i]) ++others;
  if (others > 0) changes.push_back(counted(others, "other byte", "other bytes") + " changed");

  // The handle comes from the old record, so a renamed account is listed under the name it had,
  // with the new one among the changes.
  std::string line = "user " + std::to_string(userNumber) + " " + glyphText(fieldValue(a, userField::Handle)) + ":";
  for (size_t i = 0; i < changes.size(); ++i) line += (i ? ", " : " ") + changes[i];
  return line;
}

// The overlay's files as the sysop sees them: a file replaced by renaming
// a new one over it is one file, changed; a file the run made and removed
// again (a temporary one) is none.
std::vector<OverlayFile> shownFiles(const FileSystem& fs) {
  std::vector<const OverlayFile*> all = overlayFiles(fs);
  std::vector<bool> merged(all.size(), false);
  std::vector<const OverlayFile*> original(all.size(), nullptr);
  for (size_t i = 0; i < all.size(); ++i) {
    // Only a file the run made and kept can have replaced another one.
    if (all[i]->existed || !all[i]->exists) continue;
    for (size_t j = 0; j < all.size(); ++j) {
      const OverlayFile& old = *all[j];
      // The counterpart is a file that was there before and is gone from the same path.
      if (!merged[j] && old.existed && !old.exists && absolutePath(old.path) == absolutePath(all[i]->path)) {
        // A removed file is joined to one new file at most, and loses its own entry below.
        merged[j] = true;
        original[i] = &old;
        break;
      }
    }
  }
  std::vector<OverlayFile> shown;
  for (size_t i = 0; i < all.size(); ++i) {
    if (merged[i] || (!all[i]->existed && !all[i]->exists)) continue;
    OverlayFile view = *all[i];
    if (original[i]) {
      // The joined view has both versions, so the section builders can compare them. A
      // USERFILE.DAT replaced by a new one is thus told as accounts changed, not as a removed file
      // and a new one. The view is a copy; the overlay keeps its own state.
      view.existed = true;
      view.before = original[i]->before;
    }
    shown.push_back(std::move(view));
  }
  return shown;
}

std::string dryRunReport(const FileSystem& fs) {
  std::vector<OverlayFile> shown = shownFiles(fs);
  std::vector<const OverlayFile*> files;
  // The pointers lead into shown, which must not grow or move its elements from here on.
  for (const OverlayFile& f : shown) files.push_back(&f);
  std::string sections;
  for (const OverlayFile* f : files) {
    std::string s = fileSection(files, *f);
    if (!s.empty()) sections += "\n" + s;
  }
  // Without a section there is no heading either, and reportDryRun takes the empty text as nothing
  // to write.
  if (sections.empty()) return sections;
  return "\nDry run: no file was changed. A real run would have changed these files:\n" + sections;
}

int reportDryRun(Sys& sys, int exitCode) {
  std::string text = dryRunReport(sys.fs);
  if (text.empty()) return exitCode;
  // A report that cannot be written makes the exit code 1, whatever code the run itself had.
  if (int err = writeStandardOutput(text, true)) {
    std::fprintf(stderr, "%s\n", ioErrorText(IoError{"writing", "standard output", err}).c_str());
    return 1;
  }
  return exitCode;
}

}  // namespace twin
