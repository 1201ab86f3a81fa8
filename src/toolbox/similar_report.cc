/*
 * Builds the reports on accounts that look like one person's. Accounts come from the board's user
 * file, either in full or as one subject with its partners, while boardSettings supplies the
 * configuration that the matching depends on. Both kinds of match travel as SimilarPair: scored
 * pairs arrive from the similarity engine, and exact ones are found here through an index of keys
 * and then confirmed. The report functions turn pairs into text or JSON lines, looking accounts up
 * by user number, which starts at 1. Passwords leave this code only as a mask.
 */
#include "toolbox/similar_report.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>

#include "kit/fatal_display.h"
#include "kit/report_text.h"
#include "platform/console.h"
#include "scan/dupe_index.h"
#include "similar/similar_accounts.h"
#include "toolbox/board_folder.h"
#include "frame/terminal_text.h"

namespace twin {
namespace {

// A field's value (trailing spaces removed) from the compact copy.
Text valueAt(const CompactAccount& c, size_t at, size_t width) {
  return Text(withoutTrailingSpaces(std::string_view(c.text.data() + at, width)));
}

Text handleText(const CompactAccount& c) { return valueAt(c, 0, 40); }

// The value of a field in the compact copy; a password only as its mask.
Text fieldText(const CompactAccount& c, EvidenceField f) {
  // The offsets are fixed columns of the compact text: handle 0-39, real name 40-79, voice phone
  // 80-91, data phone 92-103. exactEvidence slices the same phone columns itself, so a change of
  // layout must be made in both places.
  switch (f) {
    case EvidenceField::Handle: return valueAt(c, 0, 40);
    case EvidenceField::RealName: return valueAt(c, 40, 40);
    case EvidenceField::VoicePhone: return valueAt(c, 80, 12);
    case EvidenceField::DataPhone: return valueAt(c, 92, 12);
    case EvidenceField::Password: return Text(kPasswordMask);
  }
  return {};
}

// The evidence of the exact rules' reasons: the phone named is the one of
// a that b's phones hold byte for byte.
std::vector<Evidence> exactEvidence(ReasonMask reasons, const CompactAccount& a, const CompactAccount& b) {
  std::vector<Evidence> out;
  auto add = [&](EvidenceField fa, EvidenceField fb) {
    // Only a's field is recorded; fb just picks which value of b is shown. A voice phone that
    // equals the other account's data phone is therefore reported under VoicePhone.
    out.push_back({fa, EvidenceKind::Exact, fieldText(a, fa), fieldText(b, fb), 0});
  };
  if (reasons & kSameHandle) add(EvidenceField::Handle, EvidenceField::Handle);
  if (reasons & kSameName) add(EvidenceField::RealName, EvidenceField::RealName);
  if (reasons & kSamePhone) {
    const std::string_view av(a.text.data() + 80, 12), ad(a.text.data() + 92, 12);
    const std::string_view bv(b.text.data() + 80, 12), bd(b.text.data() + 92, 12);
    // Two blank voice phones compare equal, so without this test a pair that shares only its data
    // phone would be shown with an empty voice phone as evidence. The later branches rely on the
    // reason bit: once a's voice phone is ruled out, the match must lie in a's data phone.
    const bool blankV = av.find_first_not_of(' ') == std::string_view::npos;
    if (!blankV && av == bv) add(EvidenceField::VoicePhone, EvidenceField::VoicePhone);
    else if (!blankV && av == bd) add(EvidenceField::VoicePhone, EvidenceField::DataPhone);
    else if (ad == bd) add(EvidenceField::DataPhone, EvidenceField::DataPhone);
    else add(EvidenceField::DataPhone, EvidenceField::VoicePhone);
  }
  if (reasons & kSamePassword) add(EvidenceField::Password, EvidenceField::Password);
  return out;
}

// A JSON string of host bytes: their glyphs as UTF-8, escaped.
std::string jsonString(std::string_view hostBytes) {
  std::string out = "\"";
  // The unsigned type matters: UTF-8 bytes from 0x80 up would be negative in a signed char, pass
  // the test for control characters and be escaped one by one.
  for (unsigned char c : glyphText(hostBytes)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

// Two decimals, rounded, so 0.8 gives "0.80" and 0.996 gives "1.00".
std::string scoreText(double score) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.2f", score);
  return buf;
}

// The evidence shown for a pair: the exact rules' first, then the rest.
std::vector<Evidence> shownEvidence(const SimilarPair& p, const ReportAccounts& accounts) {
  const CompactAccount &a = accounts.of(p.a), &b = accounts.of(p.b);
  std::vector<Evidence> out = exactEvidence(p.exactReasons, a, b);
  for (const Evidence& e : p.evidence) {
    Evidence shown = e;
    // The engine's evidence may carry the password values themselves, so they are masked here,
    // before either output form sees them; exactEvidence has already masked its own.
    if (e.field == EvidenceField::Password) shown.a = shown.b = Text(kPasswordMask);
    out.push_back(shown);
  }
  return out;
}

// The name of a field in the text lines.
const char* shownField(EvidenceField f) {
  switch (f) {
    case EvidenceField::Handle: return "handle";
    case EvidenceField::RealName: return "real name";
    case EvidenceField::VoicePhone:
    case EvidenceField::DataPhone: return "phone";
    case EvidenceField::Password: return "password";
  }
  return "";
}

// One evidence line: "phone 555-123-4567 / (555)123-4567: the same digits";
// a password with no values.
std::string evidenceLine(const Evidence& e) {
  std::string line = "    " + std::string(shownField(e.field));
  if (e.field != EvidenceField::Password) line += " " + glyphText(e.a) + " / " + glyphText(e.b);
  return line + ": " + kindSentence(e.kind) + "\n";
}

}  // namespace

std::vector<CompactAccount> readCompactAccounts(FileSystem& fs, const HostPaths& paths) {
  std::string path = boardUserFile(fs, paths);
  File f = openFile(fs, path, OpenMode::Read);
  FileGuard guard{f};
  std::vector<CompactAccount> out = readCompactAccounts(fs, f);
  closeFile(fs, f);
  return out;
}

AccountReport accountPairs(FileSystem& fs, const HostPaths& paths, const BoardSettings& config,
                           const SimilarOptions& options) {
  std::string path = boardUserFile(fs, paths);
  File f = openFile(fs, path, OpenMode::Read);
  FileGuard guard{f};
  AccountReport out;
  // Whole records only: the division drops a partial record at the end. The count is stored before
  // the early returns, so a caller can tell a number out of range from an inactive account.
  const size_t records = size_t(fileSize(fs, f) / kUserRecordSize);
  out.records = records;
  if (options.account < 1 || size_t(options.account) > records) {
    closeFile(fs, f);
    return out;
  }
  UserRecord rec;
  readUserAt(fs, f, options.account, rec);
  const CompactAccount subject = compactAccount(rec);
  // A negative level is turned away here as well as 0, whereas exactPairs skips only 0.
  if (subject.level <= 0) {
    out.inactive = true;
    closeFile(fs, f);
    return out;
  }
  // The candidates are read through the open file, so it may be closed only after the search
  // returns.
  AccountPairs found =
      findAccountPairs(subject, options.account, fileAccounts(fs, f, records), records, config, options);
  closeFile(fs, f);
  std::map<int32_t, CompactAccount> named{{options.account, subject}};
  for (size_t i = 0; i < found.pairs.size(); ++i) {
    const SimilarPair& p = found.pairs[i];
    // The subject can be either side of a pair, so the other number is the partner's: with subject
    // 7, the pair 3/7 files partners[i] under 3. This must run before found.pairs is moved from.
    named.emplace(p.a == options.account ? p.b : p.a, found.partners[i]);
  }
  out.pairs = std::move(found.pairs);
  out.accounts = ReportAccounts(std::move(named));
  return out;
}

BoardSettings boardSettings(FileSystem& fs) {
  BoardSettings config;
  std::string path = findHostFile(fs, "TWINWARD.CFG", searchListWithPath(true));
  if (path.empty()) return config;
  try {
    applyConfigLines(ConfigReader::Lister, splitConfigLines(readWholeFile(fs, path, OpenMode::Read)), config);
  } catch (const ConfigFailure&) {
    // The settings read up to the bad number are dropped with the exception, so no report is built
    // on half of a configuration.
    throw ToolError{"TWINWARD.CFG holds a bad number, so twinroll would stop; twinhost check shows where"};
  }
  return config;
}

std::string pairJson(const SimilarPair& p, const ReportAccounts& accounts) {
  std::string line = "{\"a\": " + std::to_string(p.a) + ", \"b\": " + std::to_string(p.b) +
                     ", \"score\": " + scoreText(p.score) + ", \"evidence\": [";
  bool first = true;
  for (const Evidence& e : shownEvidence(p, accounts)) {
    if (!first) line += ", ";
    first = false;
    line += "{\"field\": \"" + std::string(fieldName(e.field)) + "\", \"kind\": \"" + kindName(e.kind) +
            "\", \"a\": " + jsonString(e.a) + ", \"b\": " + jsonString(e.b) + "}";
  }
  return line + "]}\n";
}

std::string similarReport(const std::vector<SimilarPair>& pairs, const ReportAccounts& accounts,
                          const SimilarRequest& req) {
  std::string out;
  // JSON keeps the order of the pairs and has no groups or summary line, so no pairs means empty
  // output.
  if (req.json) {
    for (const SimilarPair& p : pairs) out += pairJson(p, accounts);
    return out;
  }
  const std::vector<std::vector<int32_t>> groups = similarGroups(pairs);
  std::map<int32_t, size_t> groupOf;
  for (size_t g = 0; g < groups.size(); ++g)
    for (int32_t n : groups[g]) groupOf[n] = g;
  std::vector<std::vector<const SimilarPair*>> byGroup(groups.size());
  // Each pair is filed by its a side alone, which relies on similarGroups placing both ends in one
  // group. The pointers refer into pairs, which stays unchanged while they are used.
  for (const SimilarPair& p : pairs) byGroup[groupOf[p.a]].push_back(&p);
  for (size_t g = 0; g < groups.size(); ++g) {
    out += "Group " + std::to_string(g + 1) + ":";
    for (size_t i = 0; i < groups[g].size(); ++i) out += (i ? ", #" : " #") + std::to_string(groups[g][i]);
    out += "\n";
    for (const SimilarPair* p : byGroup[g]) {
      out += "  #" + std::to_string(p->a) + " " + glyphText(handleText(accounts.of(p->a))) + " / #" +
             std::to_string(p->b) + " " + glyphText(handleText(accounts.of(p->b))) + ": " +
             scoreText(p->score) + "\n";
      for (const Evidence& e : shownEvidence(*p, accounts)) out += evidenceLine(e);
    }
    out += "\n";
  }
  out += counted(pairs.size(), "likely pair", "likely pairs") + " in " + counted(groups.size(), "group", "groups") +
         " at a score of at least " + scoreText(req.minScore) +
         (req.all ? ", the exact pairs included" : "; the pairs the exact rules match are left out (twinroll lists them)") +
         ".\n";
  return out;
}

std::vector<SimilarPair> exactPairs(const std::vector<CompactAccount>& accounts, const BoardSettings& config) {
  // As twinroll: every account but an inactive one (level 0) is compared,
  // and only one above 0 can be another's duplicate, so a pair with a
  // negative level is found once, from the negative account.
  DupeKeys keys;
  reserveKeys(keys, accounts.size() * 4);
  for (size_t i = 0; i < accounts.size(); ++i)
    if (accounts[i].level != 0) addAccountKeys(keys, config, int32_t(i + 1), recordOf(accounts[i]));
  const DupeGroups groups = groupKeys(std::move(keys));
  std::vector<SimilarPair> out;
  std::vector<int32_t> candidates;
  for (size_t i = 0; i < accounts.size(); ++i) {
    if (accounts[i].level == 0) continue;
    const int32_t n = int32_t(i + 1);
    candidatesOf(groups, n, candidates);
    const CompactSubject subject = compactSubject(config, accounts[i]);
    for (int32_t c : candidates) {
      // Keeps a pair from being listed twice. With users 3 and 7 both above level 0, 3 reports 7
      // and 7 skips 3; if 7 has a negative level, it must look back at 3, because 3 will not
      // report it.
      if (c <= n && accounts[i].level > 0) continue;
      const ReasonMask reasons = compactReasons(subject, accounts[size_t(c - 1)]);
      // Sharing a key only makes a candidate; compactReasons decides. The evidence stays empty
      // because the reports rebuild it from the reasons.
      if (reasons != 0) out.push_back(SimilarPair{std::min(n, c), std::max(n, c), 1.0, reasons, {}});
    }
  }
  // A negative account adds pairs with lower numbers late, such as 3/7 after 4/5, so the order has
  // to be restored.
  std::sort(out.begin(), out.end(),
            [](const SimilarPair& x, const SimilarPair& y) { return std::pair(x.a, x.b) < std::pair(y.a, y.b); });
  return out;
}

std::string exactReport(const std::vector<SimilarPair>& pairs, const std::vector<CompactAccount>& accounts, bool json) {
  std::string out;
  for (const SimilarPair& p : pairs) {
    if (json) {
      // The vector converts to a temporary ReportAccounts that only points at it, so no accounts
      // are copied for each pair.
      out += pairJson(p, accounts);
      continue;
    }
    out += "#" + std::to_string(p.a) + " / #" + std::to_string(p.b) + ":";
    // The first separator carries the wording and later ones are commas, giving "#3 / #7: the same
    // handle, phone".
    const char* sep = " the same ";
    for (const Evidence& e : exactEvidence(p.exactReasons, accounts[size_t(p.a - 1)], accounts[size_t(p.b - 1)])) {
      out += sep + std::string(shownField(e.field));
      sep = ", ";
    }
    out += "\n";
  }
  if (!json) out += counted(pairs.size(), "exact pair", "exact pairs") + "\n";
  return out;
}

}  // namespace twin
