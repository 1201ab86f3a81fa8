#include "toolbox/user_listing.h"

#include <algorithm>
#include <cerrno>

#include "frame/terminal_text.h"
#include "kit/report_text.h"
#include "kit/text.h"
#include "toolbox/board_folder.h"

namespace twin {

namespace {

struct Cells {
  std::vector<std::string> text;    // UTF-8
  std::vector<size_t> glyphs;       // shown width of each
};

// Adds a cell of host bytes.
void addHostCell(Cells& c, const Text& hostBytes) {
  c.text.push_back(glyphText(hostBytes));
  c.glyphs.push_back(hostBytes.size());
}

// Adds a cell of ASCII text.
void addCell(Cells& c, const std::string& ascii) {
  c.text.push_back(ascii);
  c.glyphs.push_back(ascii.size());
}

// The heading cells.
Cells headCells() {
  Cells head;
  for (const char* h : {"User", "Handle", "Real name", "Voice phone", "Data phone", "Password", "SL",
                        "Flags", "Credits", "Status"})
    addCell(head, h);
  return head;
}

// The cells of account number n.
Cells accountCells(int64_t n, const UserRecord& r) {
  Cells c;
  addCell(c, std::to_string(n));
  addHostCell(c, handleValue(r));
  addHostCell(c, realNameValue(r));
  addHostCell(c, voicePhoneValue(r));
  addHostCell(c, dataPhoneValue(r));
  addCell(c, std::string(kPasswordMask));
  addCell(c, std::to_string(securityLevel(r)));
  addCell(c, flagLetters(r));
  addCell(c, std::to_string(getInt32(r.bytes, userField::Credits)));
  addCell(c, securityLevel(r) == 0 ? "inactive" : "");
  return c;
}

// Widens the columns to the row's cells.
void widen(std::vector<size_t>& widths, const Cells& c) {
  widths.resize(c.glyphs.size(), 0);
  for (size_t k = 0; k < widths.size(); ++k) widths[k] = std::max(widths[k], c.glyphs[k]);
}

// One line of the table; numbers stand right-aligned, texts left-aligned.
std::string tableLine(const Cells& c, const std::vector<size_t>& widths) {
  std::string line;
  for (size_t k = 0; k < widths.size(); ++k) {
    if (k > 0) line += "  ";
    size_t gap = widths[k] > c.glyphs[k] ? widths[k] - c.glyphs[k] : 0;
    bool right = k == 0 || k == 6 || k == 8;
    line += right ? std::string(gap, ' ') + c.text[k] : c.text[k] + std::string(gap, ' ');
  }
  line.resize(withoutTrailingSpaces(line).size());
  return line + "\n";
}

// "12 accounts, 1 inactive".
std::string closingLine(int64_t count, int64_t inactive) {
  return counted(uint64_t(count), "account", "accounts") + ", " + std::to_string(inactive) + " inactive\n";
}

constexpr size_t kListBlock = 1000;  // records read at once: about 1 MiB

}  // namespace

// Letters whose byte holds the letter; spaces (and NULs) are clear.
std::string flagLetters(const UserRecord& r) {
  std::string out;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    uint8_t b = r.bytes[userField::Flag(letter).offset];
    if (b == uint8_t(letter)) out += letter;
    else if (b != ' ' && b != 0) out += '?';
  }
  return out.empty() ? "-" : out;
}

// Two passes over the file in blocks, so that memory does not grow with
// it: the first measures the columns, the second writes the lines.
void listUsers(FileSystem& fs, const HostPaths& paths, const std::function<void(const std::string&)>& out) {
  std::string path = boardUserFile(fs, paths);
  File f = openFile(fs, path, OpenMode::Read);
  FileGuard guard{f};
  const uint64_t size = fileSize(fs, f);
  const int64_t count = int64_t(size / kUserRecordSize);
  std::vector<UserRecord> block(kListBlock);
  std::vector<size_t> widths;
  widen(widths, headCells());
  for (int64_t at = 0; at < count;) {
    size_t got = std::min<size_t>(readUserBlock(fs, f, at, block), size_t(count - at));
    if (got == 0) throw IoError{"reading", f.path, EIO};
    for (size_t i = 0; i < got; ++i) widen(widths, accountCells(at + int64_t(i) + 1, block[i]));
    at += int64_t(got);
  }
  std::string text = tableLine(headCells(), widths);
  int64_t inactive = 0;
  for (int64_t at = 0; at < count;) {
    size_t got = std::min<size_t>(readUserBlock(fs, f, at, block), size_t(count - at));
    if (got == 0) throw IoError{"reading", f.path, EIO};
    for (size_t i = 0; i < got; ++i) {
      text += tableLine(accountCells(at + int64_t(i) + 1, block[i]), widths);
      inactive += securityLevel(block[i]) == 0;
    }
    at += int64_t(got);
    out(text);
    text.clear();
  }
  closeFile(fs, f);
  text += closingLine(count, inactive);
  if (uint64_t rest = size - uint64_t(count) * kUserRecordSize; rest > 0)
    text += "(" + std::to_string(rest) + " bytes after the last whole record are not an account)\n";
  out(text);
}

}  // namespace twin
