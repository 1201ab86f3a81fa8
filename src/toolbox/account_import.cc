#include "toolbox/account_import.h"

#include <iterator>
#include <optional>

#include "toolbox/board_folder.h"
#include "toolbox/terminal_text.h"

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
void takeAccount(int lineNo, const std::vector<CsvField>& fields, CsvImport& out) {
  std::string where = "line " + std::to_string(lineNo) + ": ";
  if (fields.size() != kColumns) {
    out.errors.push_back(where + std::to_string(fields.size()) + " fields, expected 6 (handle, " +
                         "real name, voice phone, data phone, password, security level)");
    return;
  }
  ImportedAccount a;
  a.line = lineNo;
  bool ok = true;
  for (size_t c = 0; c < std::size(kTextColumns); ++c) {
    const TextColumn& col = kTextColumns[c];
    std::string bad;
    std::optional<Text> host = cp437FromUtf8(fields[c].text, &bad);
    if (!host) {
      out.errors.push_back(where + col.name + " " + bad);
      ok = false;
    } else if (host->size() > col.width) {
      out.errors.push_back(where + col.name + " is " + std::to_string(host->size()) +
                           " characters long; the field holds " + std::to_string(col.width));
      ok = false;
    } else if (c == 0 && trimTrailing(*host).empty()) {
      out.errors.push_back(where + "handle is empty");
      ok = false;
    } else {
      a.*col.member = *host;
    }
  }
  std::optional<int16_t> level = parseLevel(trimmedField(fields[5].text));
  if (!level) {
    out.errors.push_back(where + "security level \"" + glyphText(fields[5].text) +
                         "\" is not a whole number from -32768 to 32767");
    ok = false;
  } else {
    a.securityLevel = *level;
  }
  if (ok) out.accounts.push_back(std::move(a));
}

}  // namespace

// Walks the lines; the first non-blank line is a header when its first
// field reads "handle".
CsvImport parseAccountCsv(std::string_view csv) {
  CsvImport out;
  if (csv.substr(0, 3) == "\xEF\xBB\xBF") csv.remove_prefix(3);  // a spreadsheet's byte-order mark
  bool first = true;
  int lineNo = 0;
  size_t start = 0;
  while (start < csv.size()) {
    size_t lf = csv.find('\n', start);
    size_t end = lf == std::string_view::npos ? csv.size() : lf;
    std::string_view line = csv.substr(start, end - start);
    start = end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (trimmedField(line).empty()) continue;
    std::string bad;
    std::optional<std::vector<CsvField>> fields = splitCsvLine(line, &bad);
    if (!fields) {
      out.errors.push_back("line " + std::to_string(lineNo) + ": " + bad);
      first = false;
      continue;
    }
    bool header = first && asciiUpper((*fields)[0].text) == "HANDLE";
    first = false;
    if (!header) takeAccount(lineNo, *fields, out);
  }
  return out;
}

// Starts from zero bytes and sets the named fields.
UserRecord newUserRecord(const ImportedAccount& a) {
  UserRecord r;
  r.bytes.fill(0);
  setAccountFields(r, {a.handle, a.realName, a.voicePhone, a.dataPhone, a.password, a.securityLevel, 0});
  return r;
}

// Writes all new records with one write at the end of the whole records.
int32_t appendAccounts(FileSystem& fs, const HostPaths& paths, const std::vector<ImportedAccount>& accounts) {
  std::string path = findHostFile(fs, "USERFILE.DAT", dataDir(paths));
  File f = path.empty() ? createFile(fs, hostCreatePath(fs, dataDir(paths), "USERFILE.DAT"))
                        : openFile(fs, path, OpenMode::ReadWrite);
  FileGuard guard{f};
  uint64_t size = fileSize(fs, f);
  if (size % kUserRecordSize != 0)
    throw ToolError{f.path + " ends with a partial record (" + std::to_string(size % kUserRecordSize) +
                    " bytes after " + std::to_string(size / kUserRecordSize) +
                    " records); nothing appended"};
  std::string bytes;
  bytes.reserve(accounts.size() * kUserRecordSize);
  for (const ImportedAccount& a : accounts) {
    UserRecord r = newUserRecord(a);
    bytes.append(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
  }
  seekTo(fs, f, size);
  writeAll(fs, f, bytes.data(), bytes.size());
  closeFile(fs, f);
  return userCount(size) + 1;
}

}  // namespace twin
