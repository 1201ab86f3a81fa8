#include "toolbox/user_listing.h"

#include <algorithm>

#include "toolbox/board_folder.h"
#include "toolbox/terminal_text.h"

namespace twin {

namespace {

// Pads UTF-8 text to a width counted in glyphs (every host byte is one).
std::string padded(const std::string& utf8, size_t glyphs, size_t width) {
  return utf8 + std::string(width > glyphs ? width - glyphs : 0, ' ');
}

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

// Builds the cells of every row, measures the columns, then joins them.
std::string userTable(const std::vector<UserRecord>& users) {
  std::vector<Cells> rows;
  Cells head;
  for (const char* h : {"User", "Handle", "Real name", "Voice phone", "Data phone", "Password", "SL",
                        "Flags", "Credits", "Status"})
    addCell(head, h);
  rows.push_back(head);
  int inactive = 0;
  for (size_t i = 0; i < users.size(); ++i) {
    const UserRecord& r = users[i];
    Cells c;
    addCell(c, std::to_string(i + 1));
    addHostCell(c, handleValue(r));
    addHostCell(c, realNameValue(r));
    addHostCell(c, voicePhoneValue(r));
    addHostCell(c, dataPhoneValue(r));
    addCell(c, std::string(kPasswordMask));
    addCell(c, std::to_string(securityLevel(r)));
    addCell(c, flagLetters(r));
    addCell(c, std::to_string(getInt32(r.bytes, userField::Credits)));
    bool off = securityLevel(r) == 0;
    if (off) ++inactive;
    addCell(c, off ? "inactive" : "");
    rows.push_back(std::move(c));
  }
  std::vector<size_t> widths(head.text.size(), 0);
  for (const Cells& c : rows)
    for (size_t k = 0; k < widths.size(); ++k) widths[k] = std::max(widths[k], c.glyphs[k]);
  std::string out;
  for (const Cells& c : rows) {
    std::string line;
    for (size_t k = 0; k < widths.size(); ++k) {
      if (k > 0) line += "  ";
      // Numbers stand right-aligned, texts left-aligned.
      bool right = k == 0 || k == 6 || k == 8;
      if (right)
        line += std::string(widths[k] - c.glyphs[k], ' ') + c.text[k];
      else
        line += padded(c.text[k], c.glyphs[k], widths[k]);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  out += std::to_string(users.size()) + (users.size() == 1 ? " account" : " accounts") + ", " +
         std::to_string(inactive) + " inactive\n";
  return out;
}

// Reads the whole records in one pass.
std::string listUsers(FileSystem& fs, const HostPaths& paths) {
  std::string path = findHostFile(fs, "USERFILE.DAT", dataDir(paths));
  if (path.empty()) throw ToolError{"no USERFILE.DAT: " + whereLookedFor("USERFILE.DAT", "DataDir", dataDir(paths))};
  File f = openFile(fs, path, OpenMode::Read);
  FileGuard guard{f};
  uint64_t size = fileSize(fs, f);
  std::vector<UserRecord> users(size_t(userCount(size)));
  for (UserRecord& r : users) readExact(fs, f, r.bytes.data(), r.bytes.size());
  closeFile(fs, f);
  std::string out = userTable(users);
  if (uint64_t rest = size - uint64_t(users.size()) * kUserRecordSize; rest > 0)
    out += "(" + std::to_string(rest) + " bytes after the last whole record are not an account)\n";
  return out;
}

}  // namespace twin
