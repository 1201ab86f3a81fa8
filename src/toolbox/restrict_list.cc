/*
 * Splits the list of locked-out phone numbers into lines and an unread tail, then either reports
 * on it or writes it back with lines dropped. restrictCommand drives both: it finds, reads and
 * parses the file, and for a listing joins the numbers with the accounts that carry them and the
 * phones the settings allow. For a rewrite one of two functions builds a second RestrictText, and
 * only when its bytes differ from those read does replaceFile run. The lock on the old file is
 * taken before reading and held until the new file has its name.
 */
#include "toolbox/restrict_list.h"


#include <algorithm>
#include <map>

#include "config/board_settings.h"
#include "frame/terminal_text.h"
#include "host/user_file.h"
#include "kit/fatal_display.h"
#include "kit/report_text.h"
#include "platform/directories.h"
#include "platform/environment.h"
#include "toolbox/board_folder.h"

namespace twin {

// Lines end at LF, a CR before it belongs to the line end; a Ctrl-Z ends
// the text.
RestrictText parseRestrict(std::string_view bytes) {
  RestrictText t;
  // The Ctrl-Z itself goes into the tail, so a file that ends in a bare mark has a tail of one
  // byte; the listing counts the bytes behind the mark as the size less one.
  size_t eof = bytes.find('\x1a');
  if (eof != std::string_view::npos) {
    t.tail = std::string(bytes.substr(eof));
    bytes = bytes.substr(0, eof);
  }
  size_t start = 0;
  while (start < bytes.size()) {
    size_t lf = bytes.find('\n', start);
    RestrictLine line;
    if (lf == std::string_view::npos) {
      line.bytes = std::string(bytes.substr(start));
      start = bytes.size();
    } else {
      // For "555\r\n" at the start, lf is 4 and end is 3: the line keeps "555" and its end is
      // "\r\n". The test lf > start keeps a line feed at position 0 from looking at the byte
      // before the text. Just one CR is split off, so a second one stays in the line.
      size_t end = lf > start && bytes[lf - 1] == '\r' ? lf - 1 : lf;
      line.bytes = std::string(bytes.substr(start, end - start));
      line.end = std::string(bytes.substr(end, lf + 1 - end));
      start = lf + 1;
    }
    t.lines.push_back(std::move(line));
  }
  return t;
}

// The inverse of parseRestrict: joining an unchanged parse gives back the same bytes, which lets
// restrictCommand compare texts to see whether anything changed. Only a last line can lack a line
// end, and dropping lines keeps their order, so two numbers never run together.
std::string restrictBytes(const RestrictText& t) {
  std::string out;
  for (const RestrictLine& l : t.lines) out += l.bytes + l.end;
  return out + t.tail;
}

Text restrictNumber(const RestrictLine& line) { return trimTrailing(line.bytes); }

RestrictText tidyRestrict(const RestrictText& t, std::vector<std::string>* dropped) {
  RestrictText out;
  out.tail = t.tail;
  std::vector<Text> seen;
  std::vector<size_t> firstLine;
  for (size_t i = 0; i < t.lines.size(); ++i) {
    Text n = restrictNumber(t.lines[i]);
    auto it = std::find(seen.begin(), seen.end(), n);
    if (n.empty() || it != seen.end()) {
      if (dropped)
        dropped->push_back("line " + std::to_string(i + 1) + ": " +
                           (n.empty() ? std::string("blank")
                                      : glyphText(n) + ", as on line " +
                                            std::to_string(firstLine[size_t(it - seen.begin())] + 1)));
      continue;
    }
    seen.push_back(n);
    firstLine.push_back(i);
    out.lines.push_back(t.lines[i]);
  }
  return out;
}

// The number must come without trailing spaces, as restrictNumber gives it, or it matches nothing.
// An empty number would match the blank lines; restrictCommand refuses it beforehand.
RestrictText removeRestrictNumber(const RestrictText& t, const Text& number, std::vector<std::string>* dropped) {
  RestrictText out;
  out.tail = t.tail;
  for (size_t i = 0; i < t.lines.size(); ++i) {
    if (restrictNumber(t.lines[i]) != number) out.lines.push_back(t.lines[i]);
    else if (dropped) dropped->push_back("line " + std::to_string(i + 1) + ": " + glyphText(number));
  }
  return out;
}

namespace {

// One account as the listing names it; inactive stands for security level 0.
struct Holder {
  int32_t number;
  Text handle;
  bool inactive;
};

// The accounts whose voice or data phone value is each number.
std::map<Text, std::vector<Holder>> phoneHolders(FileSystem& fs, const HostPaths& paths) {
  // Without a user file the map stays empty, and the listing then shows "no account" for each
  // number.
  std::map<Text, std::vector<Holder>> out;
  std::optional<std::string> path = lookForUserFile(fs, paths);
  if (!path) return out;
  File f = openFile(fs, *path, OpenMode::Read);
  FileGuard guard{f};
  int32_t count = userCount(fileSize(fs, f));
  UserRecord r;
  for (int32_t n = 1; n <= count; ++n) {
    readUserAt(fs, f, n, r);
    Holder h{n, handleValue(r), securityLevel(r) == 0};
    Text voice = voicePhoneValue(r), data = dataPhoneValue(r);
    if (!voice.empty()) out[voice].push_back(h);
    // An account with the same voice and data number is entered once, so that the listing does not
    // name it twice.
    if (!data.empty() && data != voice) out[data].push_back(h);
  }
  closeFile(fs, f);
  return out;
}

// The ALLOWPHONE= numbers of the board's TWINWARD.CFG (found as the
// checker finds it), as the checker takes them.
std::vector<Text> allowedPhones(FileSystem& fs, std::string& note) {
  std::string path = findHostFile(fs, "TWINWARD.CFG", searchListWithPath(true));
  if (path.empty()) {
    note = "no TWINWARD.CFG found, so no ALLOWPHONE= numbers";
    return {};
  }
  BoardSettings config;
  try {
    // A bad number throws away the settings read up to it as well: the caller gets no allowed
    // phones and a note that says why.
    applyConfigLines(ConfigReader::Checker, splitConfigLines(readWholeFile(fs, path, OpenMode::Read)), config);
  } catch (const ConfigFailure&) {
    note = "TWINWARD.CFG holds a bad number, so the checker would stop before using ALLOWPHONE=";
    return {};
  }
  return std::vector<Text>(config.allowedPhones.begin(), config.allowedPhones.begin() + config.allowedPhoneCount);
}

// Each number once, in the order of its first line, with its accounts.
std::string listing(FileSystem& fs, const HostPaths& paths, const std::string& path, const RestrictText& t) {
  std::vector<Text> order;
  std::map<Text, size_t> lines;
  size_t blank = 0;
  for (const RestrictLine& l : t.lines) {
    Text n = restrictNumber(l);
    if (n.empty()) {
      ++blank;
      continue;
    }
    // A new entry starts at zero, so this one step counts the line and spots a number's first
    // appearance. order keeps the sequence of the file, which the sorted map would lose.
    if (lines[n]++ == 0) order.push_back(n);
  }
  std::string note;
  std::vector<Text> allowed = allowedPhones(fs, note);
  std::map<Text, std::vector<Holder>> holders = phoneHolders(fs, paths);
  std::string out = "RESTRICT.CBV: " + glyphText(path) + "\n";
  size_t repeats = 0;
  for (const Text& n : order) {
    // Pads to 14 columns by the number's length in host characters, before glyphText makes UTF-8
    // of it: 8 characters get 6 spaces. A number of 14 or more still gets two.
    std::string line = "  " + glyphText(n) + std::string(n.size() < 14 ? 14 - n.size() : 2, ' ');
    auto it = holders.find(n);
    if (it == holders.end()) {
      line += "no account";
    } else {
      line += it->second.size() == 1 ? "user " : "users ";
      for (size_t i = 0; i < it->second.size(); ++i) {
        const Holder& h = it->second[i];
        line += (i ? ", " : "") + std::to_string(h.number) + " " + glyphText(h.handle) +
                (h.inactive ? " (inactive)" : "");
      }
    }
    // Only the number from the list is upper-cased here; the allowed ones are compared as the
    // settings reader left them.
    if (std::find(allowed.begin(), allowed.end(), upperCase(n)) != allowed.end()) line += "; ALLOWPHONE=";
    if (lines[n] > 1) line += "; " + std::to_string(lines[n]) + " lines";
    // A number on three lines adds two, so blank and repeats together come to the lines
    // tidyRestrict would drop.
    repeats += lines[n] - 1;
    out += line + "\n";
  }
  out += counted(order.size(), "number", "numbers");
  if (blank > 0) out += ", " + counted(blank, "blank line", "blank lines");
  if (repeats > 0) out += ", " + counted(repeats, "repeated line", "repeated lines");
  if (blank + repeats > 0) out += " (twinhost restrict --tidy drops them)";
  out += "\n";
  if (!t.tail.empty()) out += "The file ends with an end-of-file mark (Ctrl-Z)";
  if (t.tail.size() > 1) out += " and " + counted(t.tail.size() - 1, "byte", "bytes") + " after it, not read";
  if (!t.tail.empty()) out += ".\n";
  if (!note.empty()) out += "(" + note + ")\n";
  return out;
}

// Writes the new bytes to a new file beside the old one and renames it
// over the old one: a reader sees the old file or the new, never a mix.
void replaceFile(FileSystem& fs, File& original, const std::string& path, const std::string& bytes) {
  // The new file lies in the same folder because a rename can replace a file in one step only
  // within one file system. The process number keeps two runs from using the same name.
  std::string temp = path + ".new-" + std::to_string(processId());
  File f = createReplacement(fs, original, temp);
  try {
    FileGuard guard{f};
    writeAll(fs, f, bytes.data(), bytes.size());
    // Synced before the rename, so that a crash cannot leave the list's name on a file whose bytes
    // never reached the disk.
    syncFile(fs, f);
    closeFile(fs, f);
    renameFile(fs, temp, path);
  } catch (const IoError&) {
    // A failure to remove the new file is swallowed, so that the caller hears of the error that
    // came first.
    try {
      removeFile(fs, temp);
    } catch (const IoError&) {
    }
    throw;
  }
}

}  // namespace

std::string restrictCommand(FileSystem& fs, const HostPaths& paths, const RestrictRequest& req) {
  std::string path = findHostFile(fs, "RESTRICT.CBV", dataDir(paths));
  if (path.empty()) {
    const char* absent = "no RESTRICT.CBV in the board folder or its data directory";
    // Nothing to list is an ordinary answer, but a rewrite that was asked for and cannot be done
    // is an error.
    if (req.action != RestrictAction::List) throw ToolError{absent};
    return std::string(absent) + "; no number is locked out\n";
  }
  bool write = req.action != RestrictAction::List;
  // A list shared through a link is replaced where it lies, so that the
  // link keeps naming it.
  const std::string target = write ? resolvedPath(fs, path) : path;
  File f = openFile(fs, target, write ? OpenMode::ReadWrite : OpenMode::Read);
  FileGuard guard{f};
  // Our own appending runs wait until the new file is in place; the host
  // takes no lock and is not held up.  A dry run takes none.
  if (write) lockFile(fs, f);
  // Read through the handle that holds the lock, so that the bytes compared and rewritten below
  // are the ones read under it.
  std::string bytes;
  char buf[65536];
  while (size_t got = readSome(fs, f, buf, sizeof buf)) bytes.append(buf, got);
  RestrictText before = parseRestrict(bytes);
  if (req.action == RestrictAction::List) {
    closeFile(fs, f);
    return listing(fs, paths, path, before);
  }

  RestrictText after;
  std::string what;
  std::vector<std::string> dropped;
  if (req.action == RestrictAction::Tidy) {
    after = tidyRestrict(before, &dropped);
    what = dropped.empty() ? "" : "drops " + counted(dropped.size(), "line", "lines") + " (blank lines and repeats)";
  } else {
    std::string bad;
    // The number is typed in UTF-8 while the file is compared as CP437 bytes; one that cannot be
    // converted is refused with the reason left in bad.
    std::optional<Text> number = cp437FromUtf8(req.number, &bad);
    if (!number) throw ToolError{"number \"" + glyphText(req.number) + "\" " + bad};
    Text n = trimTrailing(*number);
    if (n.empty()) throw ToolError{"--remove needs a phone number"};
    after = removeRestrictNumber(before, n, &dropped);
    if (dropped.empty()) throw ToolError{"\"" + glyphText(n) + "\" is not in " + glyphText(path) + "; nothing removed"};
    what = "removes " + counted(dropped.size(), "line", "lines") + " of " + glyphText(n);
  }
  std::string newBytes = restrictBytes(after);
  // Only a tidy can arrive here unchanged: a removal that found no line has thrown already.
  if (newBytes == bytes) {
    closeFile(fs, f);
    return glyphText(path) + " has no blank lines or repeats; it is not written.\n";
  }
  std::string out = glyphText(path) + ": " + what + ", " + counted(before.lines.size(), "line", "lines") +
                    " before, " + counted(after.lines.size(), "line", "lines") + " after";
  out += req.dryRun ? " (--dry-run: not written):\n" : ":\n";
  for (const std::string& d : dropped) out += "  " + d + "\n";
  // A dry run passes through here too. req.dryRun changes only the wording above; holding the
  // write back is left to the file layer.
  replaceFile(fs, f, target, newBytes);
  unlockFile(fs, f);
  closeFile(fs, f);
  return out;
}

}  // namespace twin
