// Turns a record-linkage benchmark file of the FEBRL layout (a CSV with a
// header naming rec_id, given_name, surname, street_number, address_1,
// suburb, date_of_birth and soc_sec_id among others; rec-N-org and
// rec-N-dup-K are one person N) into a labelled board: the board files, a
// USERFILE.DAT of one active account (level 10) per record in a shuffled,
// seeded order, and TRUTH.TXT in the form similar_quality reads ("a b
// class links", user numbers from 1, every pair of one person's records).
//
//   febrl_board CSV... DIR [--seed S] [--names-phone] [--strangers N] [--exact-off]
//               [--birth-dmy] [--handle-given] [--area-code] [--data-phone]
//
// The mapping onto the user record:
//   RealName   given name and surname, each word capitalised ("Riley
//              Gloster"); the given name alone or the surname alone when
//              the other is blank.
//   VoicePhone the seven digits of soc_sec_id as NNN-NNNN (a local
//              number); blank when it is.
//   Password   date_of_birth, its eight digits (YYYYMMDD).
//   Handle     the first word of address_1, capitalised, and the street
//              number ("Farrer24"): what a caller keeps and mistypes; the
//              suburb when address_1 is blank.
//   DataPhone  blank.
// Other mappings a reader of the board may choose:
//   --birth-dmy     the password is the date of birth as DDMMYYYY.
//   --handle-given  the handle is the given name and the street number
//                   ("Riley24"), the surname when the given name is blank.
//   --area-code     the phone has ten digits: the first three of the
//                   postcode as its area code (NNN-NNN-NNNN).
//   --data-phone    the data phone holds the voice phone's digits, written
//                   without separators.
// With --names-phone the handle and password are eight random letters
// each, new for every account (blank ones would be the same handle and
// password to the exact rules; random ones link nothing).
// With --strangers N the board also holds N accounts of similar_quality's
// generator (its strangers, relatives and namesakes, no planted pairs),
// shuffled in with the records.
// With --exact-off the board's TWINWARD.CFG turns every exact comparison
// off: a benchmark's duplicates mostly keep one field byte for byte (the
// date of birth, the number), which the exact rules already list, and
// this measures the engine on all of its pairs.
//
// The truth classes each pair by what its two records keep alike, read
// from the mapped values: a name the same, reversed, with one or two
// typing errors, or one part kept with the other blank; the same phone
// digits, one digit changed or two swapped; a handle the same or one or
// two typing errors off; a password the same or one character off.  Two
// fields kept make a strong pair, as does one that singles the pair out
// (the same phone digits that no other person holds, a name whose
// surname no other person bears); one link alone else makes a weak pair,
// none a hidden one.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/record_fields.h"
#include "host/user_file.h"
#include "board_folder.h"
#include "labelled_board.h"
#include "platform/files.h"

namespace twin::bench {
namespace {

// One benchmark record: its person and its raw values.
struct Record {
  std::string person;  // N of rec-N-...
  std::string given, surname, number, address, suburb, birth, ssn, postcode;
};

// Which of the other mappings are chosen.
struct Mapping {
  bool namesPhone = false, birthDmy = false, handleGiven = false, areaCode = false, dataPhone = false;
};

std::string trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

std::vector<std::string> splitCsv(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  std::string cell;
  while (std::getline(in, cell, ',')) out.push_back(trim(cell));
  if (!line.empty() && line.back() == ',') out.push_back("");
  return out;
}

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "febrl_board: %s\n", why.c_str());
  std::exit(1);
}

// The records of one file, columns found by the header's names.
std::vector<Record> readCsv(const std::string& path) {
  std::ifstream in(path);
  if (!in) fail("cannot read " + path);
  std::string line;
  if (!std::getline(in, line)) fail(path + ": no header");
  const std::vector<std::string> head = splitCsv(line);
  auto column = [&](const char* name) {
    const auto it = std::find(head.begin(), head.end(), name);
    if (it == head.end()) fail(path + ": no column " + name);
    return size_t(it - head.begin());
  };
  const size_t id = column("rec_id"), given = column("given_name"), surname = column("surname"),
               number = column("street_number"), address = column("address_1"), suburb = column("suburb"),
               birth = column("date_of_birth"), ssn = column("soc_sec_id"), postcode = column("postcode");
  std::vector<Record> out;
  while (std::getline(in, line)) {
    if (trim(line).empty()) continue;
    const std::vector<std::string> c = splitCsv(line);
    if (c.size() < head.size()) fail(path + ": a short line: " + line);
    // rec-N-org or rec-N-dup-K.
    const std::string& rid = c[id];
    const size_t a = rid.find('-'), b = rid.find('-', a + 1);
    if (rid.compare(0, 4, "rec-") != 0 || b == std::string::npos) fail(path + ": an unknown rec_id " + rid);
    out.push_back({rid.substr(a + 1, b - a - 1), c[given], c[surname], c[number], c[address], c[suburb], c[birth],
                   c[ssn], c[postcode]});
  }
  return out;
}

// Each word's first letter upper-cased.
std::string capitalised(const std::string& s) {
  std::string out = s;
  for (size_t i = 0; i < out.size(); ++i)
    if (out[i] >= 'a' && out[i] <= 'z' && (i == 0 || out[i - 1] == ' ' || out[i - 1] == '-'))
      out[i] = char(out[i] - 32);
  return out;
}

std::string digitsOf(const std::string& s) {
  std::string d;
  for (char c : s)
    if (c >= '0' && c <= '9') d += c;
  return d;
}

// A phone's local number: an area code from the postcode is the
// address's, not the number's.
std::string localDigits(const std::string& phone) {
  const std::string d = digitsOf(phone);
  return d.size() == 10 ? d.substr(3) : d;
}

// The account's fields of a record.
struct Mapped {
  std::string handle, realName, voice, data, password;
};

Mapped mapRecord(const Record& r, const Mapping& how) {
  Mapped m;
  const std::string given = capitalised(r.given), surname = capitalised(r.surname);
  m.realName = (given + (given.empty() || surname.empty() ? "" : " ") + surname).substr(0, 40);
  const std::string ssn = digitsOf(r.ssn), area = digitsOf(r.postcode).substr(0, 3);
  if (ssn.size() == 7) m.voice = ssn.substr(0, 3) + "-" + ssn.substr(3);
  else m.voice = ssn.substr(0, 12);
  if (how.areaCode && ssn.size() == 7 && area.size() == 3) m.voice = area + "-" + m.voice;
  if (how.dataPhone) m.data = digitsOf(m.voice);
  if (how.namesPhone) return m;
  m.password = digitsOf(r.birth).substr(0, 8);
  if (how.birthDmy && m.password.size() == 8)
    m.password = m.password.substr(6, 2) + m.password.substr(4, 2) + m.password.substr(0, 4);
  const std::string word = capitalised(r.address.substr(0, r.address.find(' ')));
  std::string place = word.empty() ? capitalised(r.suburb) : word;
  if (how.handleGiven) place = given.empty() ? surname : given;
  place.erase(std::remove(place.begin(), place.end(), ' '), place.end());
  m.handle = place.empty() ? "" : (place + digitsOf(r.number)).substr(0, 40);
  return m;
}

// Optimal string alignment distance: substitutions, insertions, deletions
// and swaps of neighbours, each one.
size_t editDistance(const std::string& a, const std::string& b) {
  const size_t n = a.size(), m = b.size();
  std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1));
  for (size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (size_t i = 1; i <= n; ++i)
    for (size_t j = 1; j <= m; ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[n][m];
}

// Letters and digits only, lower case: how the truth compares texts.
std::string plain(const std::string& s) {
  std::string out;
  for (char c : s) {
    const char l = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if ((l >= 'a' && l <= 'z') || (l >= '0' && l <= '9')) out += l;
  }
  return out;
}

// One or two typing errors, by the length of the shorter text.
bool typed(const std::string& a, const std::string& b) {
  const size_t shorter = std::min(a.size(), b.size());
  const size_t d = editDistance(a, b);
  return shorter >= 3 && d >= 1 && d <= (shorter >= 6 ? 2 : 1);
}

// What two records keep alike in each field, by the links' names.
std::vector<std::string> linksOf(const Record& x, const Record& y, const Mapped& mx, const Mapped& my) {
  std::vector<std::string> links;
  const std::string gx = plain(x.given), sx = plain(x.surname), gy = plain(y.given), sy = plain(y.surname);
  auto near = [](const std::string& a, const std::string& b) { return !a.empty() && (a == b || typed(a, b)); };
  if (!mx.realName.empty() && !my.realName.empty()) {
    const bool full = !gx.empty() && !sx.empty() && !gy.empty() && !sy.empty();
    if (full && gx == gy && sx == sy) links.push_back("name-same");
    else if (full && gx == sy && sx == gy) links.push_back("name-order");
    else if (full && ((near(gx, gy) && near(sx, sy)) || (near(gx, sy) && near(sx, gy))))
      links.push_back("name-typo");
    else if (!full && ((near(sx, sy) && (gx.empty() || gy.empty())) || (near(gx, gy) && (sx.empty() || sy.empty()))))
      links.push_back("name-part");
  }
  const std::string px = localDigits(mx.voice), py = localDigits(my.voice);
  if (px.size() == 7 && py.size() == 7) {
    size_t diff = 0, first = 0;
    for (size_t i = 0; i < 7; ++i)
      if (px[i] != py[i] && diff++ == 0) first = i;
    if (diff == 0) links.push_back("phone-same");
    else if (diff == 1) links.push_back("phone-digit");
    else if (diff == 2 && first + 1 < 7 && px[first] == py[first + 1] && px[first + 1] == py[first])
      links.push_back("phone-swap");
  }
  const std::string hx = plain(mx.handle), hy = plain(my.handle);
  if (!hx.empty() && !hy.empty()) {
    if (hx == hy) links.push_back("handle-same");
    else if (typed(hx, hy)) links.push_back("handle-typo");
  }
  if (mx.password.size() == 8 && my.password.size() == 8) {
    if (mx.password == my.password) links.push_back("password-same");
    else if (editDistance(mx.password, my.password) == 1) links.push_back("password-char");
  }
  return links;
}

// The board files around the accounts, as similar_quality writes them.
void writeBoard(const std::string& root, const std::vector<LabelledAccount>& accounts, const std::string& truth,
                bool exactOff) {
  FileSystem fs;
  writeBoardFolder("febrl_board", fs, root,
                   exactOff ? "; labelled board: no exact comparison\r\nHANDLES=NO\r\nNAMES=NO\r\nPHONE=NO\r\nPASSWORDS=NO\r\n"
                            : "; labelled board: every comparison on\r\n");
  std::string bytes;
  bytes.reserve(accounts.size() * kUserRecordSize);
  UserRecord rec;
  for (const LabelledAccount& a : accounts) {
    setAccountFields(rec, {a.handle, a.realName, a.voice, a.data, a.password, a.level, 0});
    bytes.append(rec.bytes.begin(), rec.bytes.end());
  }
  writeSmallFile(fs, root + "/DATA/USERFILE.DAT", bytes);
  writeSmallFile(fs, root + "/TRUTH.TXT", truth);
}

int run(int argc, char** argv) {
  std::vector<std::string> operands;
  uint64_t seed = 1;
  Mapping how;
  bool exactOff = false;
  size_t strangers = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) fail(a + " needs a value");
      return argv[++i];
    };
    if (a == "--seed") seed = std::strtoull(value(), nullptr, 10);
    else if (a == "--names-phone") how.namesPhone = true;
    else if (a == "--birth-dmy") how.birthDmy = true;
    else if (a == "--handle-given") how.handleGiven = true;
    else if (a == "--area-code") how.areaCode = true;
    else if (a == "--data-phone") how.dataPhone = true;
    else if (a == "--exact-off") exactOff = true;
    else if (a == "--strangers") strangers = size_t(std::atoll(value()));
    else if (a.size() > 1 && a[0] == '-') fail("unknown option " + a);
    else operands.push_back(a);
  }
  if (operands.size() < 2) {
    std::fprintf(stderr,
                 "usage: febrl_board CSV... DIR [--seed S] [--names-phone] [--strangers N] [--exact-off]\n"
                 "                   [--birth-dmy] [--handle-given] [--area-code] [--data-phone]\n");
    return 2;
  }
  const std::string dir = operands.back();
  operands.pop_back();
  std::vector<Record> records;
  for (const std::string& path : operands) {
    std::vector<Record> r = readCsv(path);
    records.insert(records.end(), r.begin(), r.end());
  }
  // The accounts: the records, then the strangers, shuffled together
  // (Fisher-Yates on the seed); slot[k] is where account k lands.
  std::vector<LabelledAccount> accounts;
  std::vector<Mapped> mapped;
  for (const Record& r : records) {
    mapped.push_back(mapRecord(r, how));
    const Mapped& m = mapped.back();
    LabelledAccount a;
    a.handle = m.handle;
    a.realName = m.realName;
    a.voice = m.voice;
    a.data = m.data;
    a.password = m.password;
    a.level = 10;
    accounts.push_back(a);
  }
  if (strangers > 0) {
    BoardShape shape;
    shape.accounts = strangers;
    shape.nearShare = 0;
    shape.seed = seed;
    for (LabelledAccount& a : makeLabelledBoard(shape).accounts) accounts.push_back(a);
  }
  labelled::Rng rng{labelled::Rng{seed}.next()};
  if (how.namesPhone)
    for (size_t k = 0; k < records.size(); ++k)
      for (std::string* field : {&accounts[k].handle, &accounts[k].password})
        for (int i = 0; i < 8; ++i) *field += char('A' + rng.below(26));
  std::vector<uint32_t> slot(accounts.size());
  for (uint32_t k = 0; k < slot.size(); ++k) slot[k] = k;
  for (size_t k = slot.size(); k > 1; --k) std::swap(slot[k - 1], slot[rng.below(k)]);
  std::vector<LabelledAccount> board(accounts.size());
  for (size_t k = 0; k < accounts.size(); ++k) board[slot[k]] = accounts[k];
  // How many people hold each phone and surname, for what singles a pair
  // out.
  std::map<std::string, std::set<std::string>> phoneHolders, surnameHolders;
  for (size_t k = 0; k < records.size(); ++k) {
    const std::string p = localDigits(mapped[k].voice), s = plain(records[k].surname);
    if (!p.empty()) phoneHolders[p].insert(records[k].person);
    if (!s.empty()) surnameHolders[s].insert(records[k].person);
  }
  std::map<std::string, std::vector<size_t>> byPerson;
  for (size_t k = 0; k < records.size(); ++k) byPerson[records[k].person].push_back(k);
  struct Line {
    uint32_t a, b;
    std::string text;
  };
  std::vector<Line> lines;
  size_t counts[3] = {0, 0, 0};
  for (const auto& [person, ks] : byPerson)
    for (size_t i = 0; i < ks.size(); ++i)
      for (size_t j = i + 1; j < ks.size(); ++j) {
        const size_t x = ks[i], y = ks[j];
        const std::vector<std::string> links = linksOf(records[x], records[y], mapped[x], mapped[y]);
        int cls = links.empty() ? 2 : links.size() >= 2 ? 0 : 1;
        if (links.size() == 1) {
          const std::string& l = links[0];
          const std::string p = localDigits(mapped[x].voice);
          const std::string sx = plain(records[x].surname), sy = plain(records[y].surname);
          auto alone = [&](const std::string& s) { return !s.empty() && surnameHolders[s].size() <= 1; };
          if (l == "phone-same" && phoneHolders[p].size() <= 1) cls = 0;
          if ((l == "name-same" || l == "name-order" || l == "name-typo") && alone(sx) && alone(sy)) cls = 0;
        }
        ++counts[cls];
        std::string text;
        for (const std::string& l : links) text += (text.empty() ? "" : "+") + l;
        uint32_t a = slot[x] + 1, b = slot[y] + 1;
        if (a > b) std::swap(a, b);
        static const char* kClass[] = {"strong", "weak", "hidden"};
        lines.push_back({a, b, std::string(kClass[cls]) + " " + (text.empty() ? "-" : text)});
      }
  std::sort(lines.begin(), lines.end(), [](const Line& p, const Line& q) { return p.a != q.a ? p.a < q.a : p.b < q.b; });
  std::string truth;
  for (const Line& l : lines) truth += std::to_string(l.a) + " " + std::to_string(l.b) + " " + l.text + "\n";
  writeBoard(dir, board, truth, exactOff);
  std::printf("%s: %zu accounts (%zu records, %zu people), %zu pairs: %zu strong, %zu weak, %zu hidden\n", dir.c_str(),
              board.size(), records.size(), byPerson.size(), lines.size(), counts[0], counts[1], counts[2]);
  return 0;
}

}  // namespace
}  // namespace twin::bench

int main(int argc, char** argv) {
  try {
    return twin::bench::run(argc, argv);
  } catch (const twin::IoError& e) {
    std::fprintf(stderr, "febrl_board: %s\n", twin::ioErrorText(e).c_str());
    return 1;
  }
}
