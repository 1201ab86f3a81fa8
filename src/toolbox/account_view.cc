#include "toolbox/account_view.h"

#include <cstdio>

#include "frame/terminal_text.h"
#include "kit/report_text.h"
#include "toolbox/board_folder.h"
#include "toolbox/user_listing.h"

namespace twin {

namespace {

// One "Name   value" line, names in a column of 16.
void addField(std::string& out, const std::string& name, const std::string& value) {
  out += "  " + name + std::string(name.size() < 16 ? 16 - name.size() : 1, ' ') + value + "\n";
}

// A text field's value in quotes, each byte as its glyph.
std::string quoted(const Text& value) { return "\"" + glyphText(value) + "\""; }

// Flag bytes that are neither their letter nor clear, as "C=0x07".
std::string oddFlagBytes(const UserRecord& r) {
  std::string out;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    uint8_t b = r.bytes[userField::Flag(letter).offset];
    if (b == uint8_t(letter) || b == ' ' || b == 0) continue;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%c=0x%02X", out.empty() ? "" : " ", letter, unsigned(b));
    out += buf;
  }
  return out;
}

}  // namespace

// The named fields in the order of the layout, numbers after texts.
std::string accountText(const UserRecord& r) {
  std::string out;
  addField(out, "Handle", quoted(handleValue(r)));
  addField(out, "Real name", quoted(realNameValue(r)));
  addField(out, "Voice phone", quoted(voicePhoneValue(r)));
  addField(out, "Data phone", quoted(dataPhoneValue(r)));
  addField(out, "Password", std::string(kPasswordMask));
  std::string flags = flagLetters(r);
  if (std::string odd = oddFlagBytes(r); !odd.empty()) flags += "  (bytes that are no flag: " + odd + ")";
  addField(out, "Flags", flags);
  int16_t sl = securityLevel(r);
  addField(out, "Security level", std::to_string(sl) + (sl == 0 ? "  (inactive)" : ""));
  for (int n = 1; n <= 8; ++n)
    addField(out, "Extra " + std::to_string(n), quoted(fieldValue(r.bytes, userField::Extra(n))));
  addField(out, "Credits", std::to_string(getInt32(r.bytes, userField::Credits)));
  return out;
}

// Offsets in hex and decimal, as the layout tables count them.
std::string recordDump(const UserRecord& r) {
  std::string out;
  const FieldSpec pw = userField::Password;
  for (size_t line = 0; line < r.bytes.size(); line += kDumpLineBytes) {
    char buf[48];  // room for any size_t, so that no build warns of a cut
    std::snprintf(buf, sizeof buf, "%04zx %4zu ", line, line);
    std::string shown;
    for (size_t i = line; i < line + kDumpLineBytes && i < r.bytes.size(); ++i)
      shown += (i >= pw.offset && i < pw.offset + pw.width) ? '*' : char(r.bytes[i]);
    out += buf + dumpHexColumns(shown) + "  " + dumpCharColumns(shown) + "\n";
  }
  return out;
}

// Accepts 1 to 9 decimal digits; the range is checked against the file.
int32_t parseUserNumber(const std::string& operand) {
  bool digits = !operand.empty() && operand.size() <= 9;
  for (char c : operand) digits = digits && c >= '0' && c <= '9';
  if (!digits) throw ToolError{"user number \"" + glyphText(operand) + "\" is not a whole number"};
  return int32_t(std::stol(operand));
}

// Finds the file as the programs do and measures it.
AccountFile openAccountFile(FileSystem& fs, const HostPaths& paths, int32_t n, OpenMode mode) {
  AccountFile af;
  af.path = boardUserFile(fs, paths);
  af.file = openFile(fs, af.path, mode);
  uint64_t size = fileSize(fs, af.file);
  af.count = userCount(size);
  af.rest = size - uint64_t(af.count) * kUserRecordSize;
  if (n < 1 || n > af.count) {
    closeFile(fs, af.file);
    std::string msg =
        "no user " + std::to_string(n) + ": USERFILE.DAT holds " + counted(uint64_t(af.count), "account", "accounts");
    if (af.rest > 0) msg += " and " + std::to_string(af.rest) + " bytes that are not a whole record";
    throw ToolError{msg};
  }
  return af;
}

// Reads the whole record at (n - 1) * 1048.
UserRecord readAccount(FileSystem& fs, AccountFile& af, int32_t n) {
  UserRecord r;
  readUserAt(fs, af.file, n, r);
  return r;
}

// Reads the record once, read-only, then formats it.
std::string showAccount(FileSystem& fs, const HostPaths& paths, int32_t n, bool raw) {
  AccountFile af = openAccountFile(fs, paths, n, OpenMode::Read);
  FileGuard guard{af.file};
  UserRecord r = readAccount(fs, af, n);
  closeFile(fs, af.file);
  std::string out = "User " + std::to_string(n) + " of " + std::to_string(af.count) + "\n" + accountText(r);
  if (raw) out += "\n" + recordDump(r);
  return out;
}

}  // namespace twin
