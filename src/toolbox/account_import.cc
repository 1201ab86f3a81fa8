#include "toolbox/account_import.h"

#include <climits>
#include <iterator>
#include <optional>

#include "platform/clock.h"
#include "frame/terminal_text.h"
#include "kit/report_text.h"
#include "toolbox/board_folder.h"

namespace twin {

namespace {

struct CsvField {
  std::string text;
  bool quoted = false;
};

// Removes spaces and tabs around an unquoted field.
std::string trimmedField(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

// Splits one line into fields; nullopt with *bad set when a quote is not
// closed or text follows a closing quote.
std::optional<std::vector<CsvField>> splitCsvLine(std::string_view line, std::string* bad) {
  std::vector<CsvField> fields;
  size_t i = 0;
  for (;;) {
    size_t start = i;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    CsvField f;
    if (i < line.size() && line[i] == '"') {
      f.quoted = true;
      ++i;
      for (;;) {
        if (i >= line.size()) {
          *bad = "a quoted field is not closed (a field cannot span lines)";
          return std::nullopt;
        }
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            f.text += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        f.text += line[i++];
      }
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      if (i < line.size() && line[i] != ',') {
        *bad = "text follows a closing quote";
        return std::nullopt;
      }
    } else {
      size_t comma = line.find(',', start);
      size_t end = comma == std::string_view::npos ? line.size() : comma;
      f.text = trimmedField(line.substr(start, end - start));
      i = end;
    }
    fields.push_back(std::move(f));
    if (i >= line.size()) break;
    ++i;  // the comma
  }
  return fields;
}

// Upper-cases ASCII letters, for the header test.
std::string asciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(upperByte(uint8_t(c)));
  return out;
}

// Reads a decimal security level with an optional sign.
std::optional<int16_t> parseLevel(std::string_view s) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i >= s.size() || s.size() - i > 6) return std::nullopt;
  long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
  }
  if (negative) v = -v;
  if (v < -32768 || v > 32767) return std::nullopt;
  return int16_t(v);
}

struct TextColumn {
  const char* name;
  size_t width;
  Text ImportedAccount::*member;
};

constexpr TextColumn kTextColumns[] = {
    {"handle", userField::Handle.width, &ImportedAccount::handle},
    {"real name", userField::RealName.width, &ImportedAccount::realName},
    {"voice phone", userField::VoicePhone.width, &ImportedAccount::voicePhone},
    {"data phone", userField::DataPhone.width, &ImportedAccount::dataPhone},
    {"password", userField::Password.width, &ImportedAccount::password},
};
constexpr size_t kColumns = 6;

// Turns the fields of one line into an account, or adds the line's errors.
std::optional<ImportedAccount> takeAccount(int lineNo, const std::vector<CsvField>& fields,
                                           std::vector<std::string>& errors) {
  std::string where = "line " + std::to_string(lineNo) + ": ";
  if (fields.size() != kColumns) {
    errors.push_back(where + std::to_string(fields.size()) + " fields, expected 6 (handle, " +
                         "real name, voice phone, data phone, password, security level)");
    return std::nullopt;
  }
  ImportedAccount a;
  a.line = lineNo;
  bool ok = true;
  for (size_t c = 0; c < std::size(kTextColumns); ++c) {
    const TextColumn& col = kTextColumns[c];
    std::string bad;
    std::optional<Text> host = cp437FromUtf8(fields[c].text, &bad);
    if (!host) {
      errors.push_back(where + col.name + " " + bad);
      ok = false;
    } else if (host->size() > col.width) {
      errors.push_back(where + col.name + " is " + std::to_string(host->size()) +
                           " characters long; the field holds " + std::to_string(col.width));
      ok = false;
    } else if (c == 0 && trimTrailing(*host).empty()) {
      errors.push_back(where + "handle is empty");
      ok = false;
    } else {
      a.*col.member = *host;
    }
  }
  std::optional<int16_t> level = parseLevel(trimmedField(fields[5].text));
  if (!level) {
    errors.push_back(where + "security level \"" + glyphText(fields[5].text) +
                         "\" is not a whole number from -32768 to 32767");
    ok = false;
  } else {
    a.securityLevel = *level;
  }
  if (!ok) return std::nullopt;
  return a;
}

}  // namespace

std::optional<ImportedAccount> takeCsvLine(CsvReader& r, std::string_view line, std::vector<std::string>& errors) {
  ++r.lineNo;
  if (r.lineNo == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);  // a spreadsheet's byte-order mark
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (trimmedField(line).empty()) return std::nullopt;
  std::string bad;
  std::optional<std::vector<CsvField>> fields = splitCsvLine(line, &bad);
  bool first = r.first;
  r.first = false;
  if (!fields) {
    errors.push_back("line " + std::to_string(r.lineNo) + ": " + bad);
    return std::nullopt;
  }
  if (first && asciiUpper((*fields)[0].text) == "HANDLE") return std::nullopt;
  return takeAccount(r.lineNo, *fields, errors);
}

// Walks the lines; the first non-blank line is a header when its first
// field reads "handle".
CsvImport parseAccountCsv(std::string_view csv) {
  CsvImport out;
  CsvReader r;
  size_t start = 0;
  while (start < csv.size()) {
    size_t lf = csv.find('\n', start);
    size_t end = lf == std::string_view::npos ? csv.size() : lf;
    if (auto a = takeCsvLine(r, csv.substr(start, end - start), out.errors)) out.accounts.push_back(std::move(*a));
    start = end + 1;
  }
  return out;
}

CsvLines csvLines(File& file, const std::string& shownPath) {
  CsvLines in;
  in.file = &file;
  in.shownPath = shownPath;
  return in;
}

bool nextCsvLine(FileSystem& fs, CsvLines& in, std::string& line) {
  for (;;) {
    size_t lf = in.buffer.find('\n', in.pos);
    if (lf != std::string::npos) {
      line.assign(in.buffer, in.pos, lf - in.pos);
      in.pos = lf + 1;
      ++in.lineNo;
      return true;
    }
    if (in.buffer.size() - in.pos > kMaxCsvLine) {
      // No line of an account comes near this; the file is not a CSV file.
      throw ToolError{in.shownPath + ": line " + std::to_string(in.lineNo + 1) + " is longer than " +
                      std::to_string(kMaxCsvLine) + " bytes"};
    }
    if (in.atEnd) {
      if (in.pos >= in.buffer.size()) return false;
      line.assign(in.buffer, in.pos, std::string::npos);
      in.pos = in.buffer.size();
      ++in.lineNo;
      return true;
    }
    in.buffer.erase(0, in.pos);
    in.pos = 0;
    char chunk[65536];
    size_t got = readAt(fs, *in.file, in.offset, chunk, sizeof chunk);
    in.offset += got;
    in.buffer.append(chunk, got);
    in.atEnd = got == 0;
  }
}

CsvCheck checkAccountCsv(FileSystem& fs, File& csv, const std::string& shownPath) {
  CsvCheck c;
  CsvLines in = csvLines(csv, shownPath);
  CsvReader r;
  std::string line;
  std::vector<std::string> errors;
  try {
    while (nextCsvLine(fs, in, line)) {
      errors.clear();
      if (takeCsvLine(r, line, errors)) ++c.accounts;
      for (std::string& e : errors) {
        if (c.errors.size() < kShownCsvErrors) c.errors.push_back(std::move(e));
        else ++c.moreErrors;
      }
    }
  } catch (ToolError& e) {
    e.message += "; nothing appended";
    throw;
  }
  return c;
}

// Starts from zero bytes and sets the named fields.
UserRecord newUserRecord(const ImportedAccount& a) {
  UserRecord r;
  r.bytes.fill(0);
  setAccountFields(r, {a.handle, a.realName, a.voicePhone, a.dataPhone, a.password, a.securityLevel, 0});
  return r;
}

namespace {

// How long a host append caught half-way is given to end, and how often
// the file is looked at meanwhile.
constexpr int kSettlePauseMs = 100;
constexpr int kSettleTries = 20;

// What the refusal of a later record adds: the accounts appended so far
// stay, as each is whole and the host may have numbered accounts after
// them already.
std::string appendedSoFar(const AppendedUsers& out) {
  if (out.count == 0) return "; nothing appended";
  return "; " + counted(uint64_t(out.count), "account", "accounts") + " appended before it, the last as user " + std::to_string(out.last);
}

// The end of the file once it lies on the record grid.  A host that is
// appending a record beside the import may be caught half-way: its record
// is given time to end before anything is written, as a record appended
// behind a partial one would split it.
uint64_t wholeRecordEnd(FileSystem& fs, File& f, const AppendedUsers& out) {
  uint64_t size = fileSize(fs, f);
  for (int i = 0; i < kSettleTries && size % kUserRecordSize != 0; ++i) {
    pauseMilliseconds(kSettlePauseMs);
    size = fileSize(fs, f);
  }
  if (size % kUserRecordSize != 0)
    throw ToolError{f.path + " ends in part of a record (" + std::to_string(size % kUserRecordSize) +
                    " bytes after " + std::to_string(size / kUserRecordSize) +
                    " records) that another program is writing" + appendedSoFar(out)};
  return size;
}

// Cuts a failed append (a full disk takes part of a record) back to the
// end the file had before it.  A file grown by a whole record or more
// holds another program's bytes behind ours and is left as it is; the
// failure of the append is what gets reported, so a failed cut is not.
void cutBackAppend(FileSystem& fs, File& f, uint64_t before) {
  try {
    uint64_t now = fileSize(fs, f);
    if (now > before && now < before + kUserRecordSize) truncateAt(fs, f, before);
  } catch (const IoError&) {
  }
}

}  // namespace

// Appends one record per write with O_APPEND, so that accounts the host
// appends meanwhile are never overwritten; each account's number is taken
// from where its record landed.
AppendedUsers appendAccounts(FileSystem& fs, const HostPaths& paths, int64_t count,
                             const std::function<ImportedAccount()>& next) {
  std::optional<std::string> path = lookForUserFile(fs, paths);
  File f = openForAppend(fs, path ? *path : hostCreatePath(fs, dataDir(paths), "USERFILE.DAT"));
  FileGuard guard{f};
  uint64_t size = fileSize(fs, f);
  if (size % kUserRecordSize != 0)
    throw ToolError{f.path + " ends with a partial record (" + std::to_string(size % kUserRecordSize) +
                    " bytes after " + std::to_string(size / kUserRecordSize) +
                    " records); nothing appended"};
  const int64_t have = int64_t(size / kUserRecordSize);
  if (count > int64_t(INT32_MAX) - have)
    throw ToolError{f.path + " holds " + std::to_string(have) + " accounts; " + std::to_string(count) +
                    " more would pass the last user number, 2147483647; nothing appended"};
  AppendedUsers out;
  for (int64_t i = 0; i < count; ++i) {
    ImportedAccount a;
    try {
      a = next();
    } catch (ToolError& e) {
      e.message += appendedSoFar(out);
      throw;
    }
    UserRecord r = newUserRecord(a);
    const uint64_t end = wholeRecordEnd(fs, f, out);
    uint64_t at = 0;
    try {
      at = appendBytes(fs, f, r.bytes.data(), r.bytes.size());
    } catch (const IoError&) {
      cutBackAppend(fs, f, end);
      throw;
    }
    // A host append that began between the look and the write puts this
    // record off the grid; nothing of the host's may be cut.
    if (at % kUserRecordSize != 0 || at / kUserRecordSize >= uint64_t(INT32_MAX))
      throw IoError{"writing", f.path, EIO};
    int32_t number = int32_t(at / kUserRecordSize) + 1;
    if (out.count == 0) out.first = number;
    else if (number != out.last + 1) out.contiguous = false;
    out.last = number;
    ++out.count;
  }
  closeFile(fs, f);
  return out;
}

AppendedUsers appendCsvAccounts(FileSystem& fs, const HostPaths& paths, File& csv, const std::string& shownPath,
                                int64_t count) {
  CsvLines in = csvLines(csv, shownPath);
  CsvReader r;
  std::string line;
  std::vector<std::string> errors;
  return appendAccounts(fs, paths, count, [&]() {
    while (nextCsvLine(fs, in, line)) {
      if (auto a = takeCsvLine(r, line, errors)) return *a;
      if (!errors.empty()) break;
    }
    throw ToolError{shownPath + " changed while it was imported; stopped at line " + std::to_string(in.lineNo)};
  });
}

}  // namespace twin
