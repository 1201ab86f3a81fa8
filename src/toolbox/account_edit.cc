#include "toolbox/account_edit.h"

#include <charconv>
#include <limits>
#include <optional>

#include "frame/terminal_text.h"
#include "toolbox/account_view.h"
#include "toolbox/board_folder.h"

namespace twin {

namespace {

// A whole decimal number with an optional sign, within [lo, hi].
std::optional<int64_t> wholeNumber(const std::string& s, int64_t lo, int64_t hi) {
  std::string_view v(s);
  if (!v.empty() && v[0] == '+') v.remove_prefix(1);
  int64_t out = 0;
  auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  if (v.empty() || ec != std::errc{} || ptr != v.data() + v.size() || out < lo || out > hi)
    return std::nullopt;
  return out;
}

// Sets or clears the flags of "+T-X"; false when the text is not of that form.
bool applyFlags(UserRecord& rec, const std::string& changes) {
  UserRecord changed = rec;
  char sign = 0;
  bool any = false;
  for (char c : changes) {
    if (c == '+' || c == '-') {
      sign = c;
      continue;
    }
    char letter = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    if (sign == 0 || letter < 'A' || letter > 'Z') return false;
    setField(changed.bytes, userField::Flag(letter), sign == '+' ? std::string_view(&letter, 1) : " ");
    any = true;
  }
  if (!any) return false;
  rec = changed;
  return true;
}

// Applies one assignment; the refusal text, or empty.
std::string applyOne(UserRecord& rec, const std::string& assignment) {
  size_t eq = assignment.find('=');
  std::string field = assignment.substr(0, eq);
  for (char& c : field) c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
  std::string value = eq == std::string::npos ? "" : assignment.substr(eq + 1);
  std::string shown = "\"" + glyphText(value) + "\"";
  if (eq == std::string::npos) return "\"" + glyphText(assignment) + "\" is not FIELD=VALUE";
  if (field == "sl") {
    std::optional<int64_t> v = wholeNumber(value, std::numeric_limits<int16_t>::min(),
                                           std::numeric_limits<int16_t>::max());
    if (!v) return "sl " + shown + " is not a whole number from -32768 to 32767";
    setInt16(rec.bytes, userField::SecurityLevel, int16_t(*v));
  } else if (field == "credits") {
    std::optional<int64_t> v = wholeNumber(value, std::numeric_limits<int32_t>::min(),
                                           std::numeric_limits<int32_t>::max());
    if (!v) return "credits " + shown + " is not a whole number from -2147483648 to 2147483647";
    setInt32(rec.bytes, userField::Credits, int32_t(*v));
  } else if (field == "flags") {
    if (!applyFlags(rec, value))
      return "flags " + shown + " is not + or - followed by flag letters A to Z, such as +T-X";
  } else if (isFieldName(field)) {  // extra1 to extra8, the fields left
    std::string bad;
    std::optional<Text> bytes = cp437FromUtf8(value, &bad);
    if (!bytes) return field + " " + shown + " " + bad;
    FieldSpec extra = userField::Extra(field[5] - '0');
    if (bytes->size() > extra.width)
      return field + " " + shown + " is " + std::to_string(bytes->size()) + " characters long; the field holds " +
             std::to_string(extra.width);
    setField(rec.bytes, extra, *bytes);
  } else {
    return "unknown field \"" + glyphText(field) + "\" (sl, credits, flags, extra1 to extra8)";
  }
  return "";
}

}  // namespace

bool isFieldName(std::string field) {
  for (char& c : field) c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
  if (field == "sl" || field == "credits" || field == "flags") return true;
  return field.size() == 6 && field.compare(0, 5, "extra") == 0 && field[5] >= '1' && field[5] <= '8';
}

std::vector<std::string> applyAssignments(UserRecord& rec, const std::vector<std::string>& assignments) {
  std::vector<std::string> refused;
  for (const std::string& a : assignments)
    if (std::string why = applyOne(rec, a); !why.empty()) refused.push_back(why);
  return refused;
}

namespace {

// The fields set may change whose bytes differ between the two copies, in
// the order they are written: the security level first.
std::vector<FieldSpec> changedFields(const UserRecord& before, const UserRecord& after) {
  std::vector<FieldSpec> all = {userField::SecurityLevel};
  for (char letter = 'A'; letter <= 'Z'; ++letter) all.push_back(userField::Flag(letter));
  for (int n = 1; n <= 8; ++n) all.push_back(userField::Extra(n));
  all.push_back(userField::Credits);
  std::vector<FieldSpec> changed;
  for (const FieldSpec& f : all)
    if (wholeField(before.bytes, f) != wholeField(after.bytes, f)) changed.push_back(f);
  return changed;
}

}  // namespace

// The record is read as the checker reads it, until two reads a pause
// apart agree, so that a host rewrite under way is never copied half old
// and half new; then only the fields that change are written, each in one
// write, as a twit writes them: every other byte stays as the host last
// wrote it.  A dry run writes into the file layer's overlay.
std::string setAccount(FileSystem& fs, const HostPaths& paths, int32_t n,
                       const std::vector<std::string>& assignments, bool dryRun) {
  if (assignments.empty()) throw ToolError{"set needs at least one FIELD=VALUE"};
  AccountFile af = openAccountFile(fs, paths, n, OpenMode::ReadWrite);
  FileGuard guard{af.file};
  std::vector<UserRecord> read;
  const int32_t numbers[] = {n};
  readUsersSteady(fs, af.file, numbers, read);
  const UserRecord before = read[0];
  UserRecord after = before;
  std::vector<std::string> refused = applyAssignments(after, assignments);
  if (!refused.empty()) {
    closeFile(fs, af.file);
    std::string msg;
    for (const std::string& r : refused) msg += r + "\n";
    throw ToolError{msg + "user " + std::to_string(n) + " is unchanged"};
  }
  std::string out = "User " + std::to_string(n) + " before:\n" + accountText(before);
  if (after.bytes == before.bytes) {
    closeFile(fs, af.file);
    return out + "Nothing changes; USERFILE.DAT is not written.\n";
  }
  const uint64_t record = uint64_t(n - 1) * kUserRecordSize;
  for (const FieldSpec& f : changedFields(before, after))
    writeAt(fs, af.file, record + f.offset, after.bytes.data() + f.offset, f.width);
  closeFile(fs, af.file);
  out += std::string("User ") + std::to_string(n) + (dryRun ? " after (--dry-run: not written):\n" : " after:\n");
  return out + accountText(after);
}

}  // namespace twin
