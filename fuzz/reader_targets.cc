// The fuzz targets of the readers of files that come from outside: the
// watcher's state file, the account CSV file, NETWORKS.LST with NET.n,
// RESTRICT.CBV and the mail base as the toolbox walks it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string_view>

#include "host/network_lookup.h"
#include "fuzz_targets.h"
#include "fuzz_checks.h"
#include "host/mail_base.h"
#include "host/restricted_phones.h"
#include "host/user_file.h"
#include "platform/sys.h"
#include "platform/text_file.h"
#include "toolbox/account_import.h"
#include "toolbox/board_folder.h"
#include "frame/mail_listing.h"
#include "toolbox/restrict_list.h"
#include "watcher/watch_state.h"

namespace twin::fuzz {

namespace {

// A little-endian 16-bit count from the front of the input, which it leaves.
size_t takeCount(std::string_view& in) {
  if (in.size() < 2) {
    in = {};
    return 0;
  }
  size_t n = uint8_t(in[0]) | size_t(uint8_t(in[1])) << 8;
  in.remove_prefix(2);
  return n;
}

// The next piece of the input: a 16-bit length, then that many bytes (fewer
// at the end).
std::string_view takePiece(std::string_view& in) {
  size_t n = takeCount(in);
  std::string_view piece = in.substr(0, std::min(n, in.size()));
  in.remove_prefix(piece.size());
  return piece;
}

// Writes a scratch file; an empty path part is left out.
void putFile(const std::string& path, std::string_view bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  if (!bytes.empty() && fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) abort();
  fclose(f);
}

// A path record whose four folders are the current directory.
HostPaths hereAsBoard() {
  HostPaths paths;
  paths.bytes.fill(' ');
  for (FieldSpec f : {pathField::DataDir, pathField::TextDir, pathField::WorkDir, pathField::MailDir})
    setField(paths.bytes, f, ".");
  return paths;
}

// Runs fn inside a fresh scratch folder under parent, then leaves it.
template <typename Fn>
void inScratchBoard(const std::string& parent, const char* name, Fn&& fn) {
  std::string root = parent + "/" + name;
  mkdir(root.c_str(), 0755);
  char old[4096];
  if (!getcwd(old, sizeof old) || chdir(root.c_str()) != 0) abort();
  fn(root);
  if (chdir(old) != 0) abort();
}

// Whether s is UTF-8 that holds no control character but LF, once ANSI
// colour sequences (ESC [ digits and ; m) are taken out.
bool safeUtf8(std::string_view s, bool colour) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = uint8_t(s[i]);
    if (colour && c == 0x1B && i + 1 < s.size() && s[i + 1] == '[') {
      size_t j = i + 2;
      while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';')) ++j;
      if (j >= s.size() || s[j] != 'm') return false;
      i = j + 1;
      continue;
    }
    if (c == '\n' || (c >= 0x20 && c < 0x7F)) {
      ++i;
      continue;
    }
    size_t n = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((uint8_t(s[i + k]) & 0xC0) != 0x80) return false;
    if (n == 2 && c == 0xC2 && uint8_t(s[i + 1]) < 0xA0) return false;  // C1 controls
    i += n;
  }
  return true;
}

}  // namespace

void fuzzWatchState(const uint8_t* data, size_t size) {
  // The state text, then after a NUL (which no path holds) the board folder.
  std::string_view in = asText(data, size);
  size_t nul = in.find('\0');
  std::string text(in.substr(0, nul));
  std::string board = nul == std::string_view::npos ? "/srv/bbs" : std::string(in.substr(nul + 1));
  std::optional<WatchState> s = parseStateText(text);
  if (s) {
    require(s->lastHandled >= 0 && s->checking >= 0, "negative number read");
    for (int32_t k : s->waiting) require(k >= 1, "waiting account below 1");
  } else {
    s = WatchState{};
    s->lastHandled = int32_t(size);
    s->checking = int32_t(nul == std::string_view::npos ? 0 : nul);
    s->waiting = {1, int32_t(size) + 1};
  }
  // What is saved reads back as it was, for any board folder.
  std::optional<WatchState> back = parseStateText(stateText(*s, board));
  require(back.has_value(), "saved state does not read back");
  require(*back == *s, "saved state reads back different");
}

void fuzzAccountCsv(const uint8_t* data, size_t size, const std::string& boardParent) {
  std::string_view csv = asText(data, size);
  CsvImport whole = parseAccountCsv(csv);
  int previous = 0;
  for (const ImportedAccount& a : whole.accounts) {
    require(a.line > previous, "accounts out of line order");
    previous = a.line;
    require(!trimTrailing(a.handle).empty(), "blank handle taken");
    require(a.handle.size() <= userField::Handle.width && a.realName.size() <= userField::RealName.width &&
                a.voicePhone.size() <= userField::VoicePhone.width &&
                a.dataPhone.size() <= userField::DataPhone.width &&
                a.password.size() <= userField::Password.width,
            "field wider than the record holds");
  }
  inScratchBoard(boardParent, "csvboard", [&](const std::string& root) {
    // The file read in blocks gives what the whole text gives.
    std::string csvPath = root + "/accounts.csv";
    putFile(csvPath, csv);
    FileSystem fs;
    File f = openFile(fs, csvPath, OpenMode::Read);
    FileGuard guard{f};
    CsvCheck check = checkAccountCsv(fs, f, csvPath);
    require(check.accounts == int64_t(whole.accounts.size()), "file and text give other account counts");
    require(check.errors.size() + size_t(check.moreErrors) == whole.errors.size(), "error counts differ");
    for (size_t i = 0; i < check.errors.size(); ++i) require(check.errors[i] == whole.errors[i], "errors differ");
    if (!whole.errors.empty() || whole.accounts.empty()) return;
    // An import appends exactly those accounts, each one record.
    std::string userPath = root + "/USERFILE.DAT";
    unlink(userPath.c_str());
    AppendedUsers added = appendCsvAccounts(fs, hereAsBoard(), f, csvPath, check.accounts);
    require(added.count == check.accounts && added.first == 1 && added.last == int32_t(added.count) &&
                added.contiguous,
            "appended numbers");
    File u = openFile(fs, userPath, OpenMode::Read);
    FileGuard userGuard{u};
    require(fileSize(fs, u) == uint64_t(added.count) * kUserRecordSize, "user file size");
    UserRecord r;
    for (int32_t n = 1; n <= added.last; ++n) {
      readUserAt(fs, u, n, r);
      const ImportedAccount& a = whole.accounts[size_t(n - 1)];
      require(handleValue(r) == trimTrailing(a.handle) && realNameValue(r) == trimTrailing(a.realName) &&
                  voicePhoneValue(r) == trimTrailing(a.voicePhone) &&
                  dataPhoneValue(r) == trimTrailing(a.dataPhone) && securityLevel(r) == a.securityLevel,
              "record read back differs from its line");
    }
  });
}

void fuzzNetworkList(const uint8_t* data, size_t size) {
  // The network asked for, the length of NETWORKS.LST, its bytes, then NET.n.
  std::string_view in = asText(data, size);
  int16_t n = int16_t(takeCount(in));
  std::vector<std::string> list = splitTextLines(takePiece(in));
  std::vector<std::string> net = splitTextLines(in);
  ListedNetwork listed = findListedNetwork(list, n);
  require(listed.NetNumber != n || n == 0 || !list.empty(), "network found in an empty list");
  require(listed.NetType == 0 || !list.empty(), "type without a line");
  Text node = netFileNode(net);
  require(node.size() <= 10, "node wider than 10");
  if (!node.empty()) require(net[0].compare(9, node.size(), node) == 0, "node not from the first line");
}

namespace {

// Reads a scratch file whole.
std::string fileBytes(const std::string& path) {
  std::string out;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, f)) out.append(buf, n);
  fclose(f);
  return out;
}

// The checker's append to RESTRICT.CBV: the caller's voice phone is the
// number of a line of the file, the data phone a new one.  What was there
// stays (up to a Ctrl-Z of the last 128 bytes, cut when lines are added),
// only whole phone lines are added, and on a file of whole lines without
// Ctrl-Z a second append adds nothing.
void appendToRestrict(std::string_view before, const Text& present, const std::string& root) {
  std::string path = root + "/RESTRICT.CBV";
  putFile(path, before);
  UserRecord user;
  user.bytes.fill(0);
  setAccountFields(user, {"CALLER", "A CALLER", present, "999-555-0000", "PW", 10, 0});
  Sys sys{makeConsole(OutputMode::Plain, -1), {}};
  std::vector<Text> allowed;
  appendPhoneLines(sys, hereAsBoard(), user, allowed);
  std::string after = fileBytes(path);
  if (after == before) return;  // nothing to add: the file is not touched
  size_t tail = std::min<size_t>(before.size(), 128);
  size_t mark = before.find('\x1a', before.size() - tail);
  size_t kept = mark == std::string_view::npos ? before.size() : mark;
  require(after.size() >= kept && after.compare(0, kept, before.substr(0, kept)) == 0, "old lines changed");
  std::string_view added = std::string_view(after).substr(kept);
  // A last line without its end is ended first (CR LF, or LF after its CR).
  if (added.substr(0, 2) == "\r\n" && added.size() % 14 == 2) added.remove_prefix(2);
  else if (added.substr(0, 1) == "\n" && added.size() % 14 == 1 && kept > 0 && before[kept - 1] == '\r')
    added.remove_prefix(1);
  require(added.size() % 14 == 0 && added.size() <= 28, "added bytes are not whole phone lines");
  for (size_t at = 0; at < added.size(); at += 14) {
    std::string_view line = added.substr(at, 14);
    require(line.substr(12) == "\r\n", "phone line end");
    require(line.substr(0, 12) == wholeField(user.bytes, userField::VoicePhone) ||
                line.substr(0, 12) == wholeField(user.bytes, userField::DataPhone),
            "added line is not a phone of the caller");
  }
  if (before.find('\x1a') == std::string_view::npos && (before.empty() || before.back() == '\n')) {
    appendPhoneLines(sys, hereAsBoard(), user, allowed);
    require(fileBytes(path) == after, "a second append added a number again");
  }
}

}  // namespace

void fuzzRestrictList(const uint8_t* data, size_t size, const std::string& boardParent) {
  // The first byte picks the line whose number is removed; the rest is the file.
  if (size < 1) return;
  std::string_view bytes = asText(data + 1, size - 1);
  RestrictText t = parseRestrict(bytes);
  require(restrictBytes(t) == bytes, "file does not read back byte for byte");
  require(t.tail.empty() || t.tail[0] == '\x1a', "tail without its Ctrl-Z");
  for (size_t i = 0; i < t.lines.size(); ++i) {
    const RestrictLine& l = t.lines[i];
    require(l.bytes.find('\n') == std::string::npos && l.bytes.find('\x1a') == std::string::npos, "line bytes");
    require(l.end == "\n" || l.end == "\r\n" || (l.end.empty() && i + 1 == t.lines.size()), "line end");
  }

  std::vector<std::string> dropped;
  RestrictText tidy = tidyRestrict(t, &dropped);
  require(tidy.tail == t.tail && tidy.lines.size() + dropped.size() == t.lines.size(), "tidy counts");
  std::set<Text> before, after;
  for (const RestrictLine& l : t.lines)
    if (!restrictNumber(l).empty()) before.insert(restrictNumber(l));
  for (const RestrictLine& l : tidy.lines) {
    Text number = restrictNumber(l);
    require(!number.empty() && after.insert(number).second, "blank or repeated line after tidy");
  }
  require(before == after, "tidy lost or made a number");
  require(restrictBytes(tidyRestrict(tidy)) == restrictBytes(tidy), "tidy twice differs");

  Text number;
  if (!t.lines.empty()) {
    number = restrictNumber(t.lines[data[0] % t.lines.size()]);
    dropped.clear();
    RestrictText removed = removeRestrictNumber(t, number, &dropped);
    require(!dropped.empty() && removed.lines.size() + dropped.size() == t.lines.size(), "remove counts");
    for (const RestrictLine& l : removed.lines) require(restrictNumber(l) != number, "removed number still there");
    // What is left reads as it was written.
    RestrictText again = parseRestrict(restrictBytes(removed));
    require(restrictBytes(again) == restrictBytes(removed), "file after remove does not read back");
  }

  inScratchBoard(boardParent, "restrictboard",
                 [&](const std::string& root) { appendToRestrict(bytes, number.substr(0, 12), root); });
}

void fuzzMailWalk(const uint8_t* data, size_t size, const std::string& boardParent) {
  // A flag byte (bit 0: no EMAIL.BIN, bit 1: no SPOOL.NET, the rest the
  // block size), the lengths of EMAIL.DAT and EMAIL.BIN, their bytes, then
  // SPOOL.NET.
  if (size < 1) return;
  uint8_t flags = data[0];
  std::string_view in = asText(data + 1, size - 1);
  std::string_view dat = takePiece(in);
  std::string_view bin = takePiece(in);
  std::string_view spool = in;
  size_t block = 1 + (flags >> 2);

  inScratchBoard(boardParent, "mailboard", [&](const std::string& root) {
    putFile(root + "/EMAIL.DAT", dat);
    unlink((root + "/EMAIL.BIN").c_str());
    unlink((root + "/SPOOL.NET").c_str());
    if (!(flags & 1)) putFile(root + "/EMAIL.BIN", bin);
    if (!(flags & 2)) putFile(root + "/SPOOL.NET", spool);
    FileSystem fs;
    HostPaths paths = hereAsBoard();
    for (MailOutput out : {MailOutput::Plain, MailOutput::Colour, MailOutput::Raw}) {
      std::string whole, pieces;
      listMail(fs, paths, out, [&](const std::string& s) { whole += s; });
      listMail(fs, paths, out, [&](const std::string& s) { pieces += s; }, block);
      require(whole == pieces, "the listing depends on the block size");
      if (out != MailOutput::Raw) require(safeUtf8(whole, out == MailOutput::Colour), "control byte in the listing");
      // The walk counts what the repair's measure counts.
      auto messages = [](uint64_t n) {
        return n == 0 ? std::string("no messages") : std::to_string(n) + (n == 1 ? " message" : " messages");
      };
      std::string local = "Local mail (EMAIL.DAT): " + messages(mailBaseEnd(dat.size()).records) + "\n";
      require(whole.compare(0, local.size(), local) == 0, "local count differs from the measure");
      if (!(flags & 2)) {
        File f = openFile(fs, root + "/SPOOL.NET", OpenMode::Read);
        FileGuard guard{f};
        MailFileEnd end = spoolEnd(fs, f);
        require(end.wholeSize <= end.size && (end.tail == MailTail::Whole) == (end.wholeSize == end.size),
                "spool measure");
        // A header whose text does not fit is listed, though not whole.
        uint64_t listed = end.records + (end.tail == MailTail::TextPastEnd ? 1 : 0);
        std::string net = "\nNetwork mail (SPOOL.NET): " + messages(listed) + "\n";
        require(whole.find(net) != std::string::npos, "network count differs from the measure");
      }
    }
  });
}

}  // namespace twin::fuzz
