// Measures the near-duplicate engine on labelled boards: precision (the
// reported pairs that are one caller) and recall over the strong planted
// pairs and over all findable ones, at a range of least scores, counting
// only pairs the exact rules miss.  With --write it writes one labelled
// board instead (the board files and TRUTH.TXT) for the benchmarks.
//
//   similar_quality [--accounts N] [--seeds K] [--first-seed S] [--corrupt SHARE] [--misses]
//   similar_quality --write DIR [--accounts N] [--first-seed S] [--near SHARE]
//                   [--surname-crowd K] [--blank-crowd K]
//   similar_quality --board DIR [--misses]
//
// --board scores a labelled board written elsewhere (DIR/DATA/USERFILE.DAT
// and DIR/TRUTH.TXT, as --write or febrl_board writes them): the truth's
// pairs, hidden ones too, join the accounts of one caller; every other
// pair is two strangers.  The exact rules are those of DIR/TWINWARD.CFG,
// as twinhost similar reads them.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/record_fields.h"
#include "host/user_file.h"
#include "board_folder.h"
#include "labelled_board.h"
#include "platform/files.h"
#include "similar/similar_accounts.h"
#include "similar/similar_engine.h"

namespace twin::bench {
namespace {

// Accounts are packed through a UserRecord, as writeBoard stores them, so the engine sees fields
// in their stored form and not the generator's strings. The order is kept: the indexes a and b of
// a planted pair also index the result.
std::vector<CompactAccount> compactBoard(const LabelledBoard& b) {
  std::vector<CompactAccount> out;
  out.reserve(b.accounts.size());
  UserRecord rec;
  for (const LabelledAccount& a : b.accounts) {
    setAccountFields(rec, {a.handle, a.realName, a.voice, a.data, a.password, a.level, 0});
    out.push_back(compactAccount(rec));
  }
  return out;
}

// These words go into TRUTH.TXT and scoreBoard compares them letter for letter when it reads the
// file back. A word changed here alone would make strong or weak pairs come back as hidden and
// drop out of recall.
const char* className(PairClass c) { return c == PairClass::Strong ? "strong" : c == PairClass::Weak ? "weak" : "hidden"; }

// The board files, the accounts and TRUTH.TXT ("a b class links", user
// numbers from 1).
void writeBoard(const std::string& root, const LabelledBoard& b) {
  FileSystem fs;
  writeBoardFolder("similar_quality", fs, root, "; labelled board: every comparison on\r\n");
  File out = createFile(fs, root + "/DATA/USERFILE.DAT");
  FileGuard guard{out};
  std::vector<uint8_t> block;
  UserRecord rec;
  for (const LabelledAccount& a : b.accounts) {
    setAccountFields(rec, {a.handle, a.realName, a.voice, a.data, a.password, a.level, 0});
    block.insert(block.end(), rec.bytes.begin(), rec.bytes.end());
    // Full blocks of 1000 records are written inside the loop and the rest after it: 2500 accounts
    // give two blocks here and a last write of 500.
    if (block.size() >= 1000 * kUserRecordSize) {
      writeAll(fs, out, block.data(), block.size());
      block.clear();
    }
  }
  writeAll(fs, out, block.data(), block.size());
  closeFile(fs, out);
  std::string truth;
  // Planted indexes count from 0 and the file counts from 1, so a strong pair (0, 4) with no links
  // becomes "1 5 strong -". The links must hold no blank, since scoreBoard reads them back as one
  // word.
  for (const PlantedPair& p : b.planted)
    truth += std::to_string(p.a + 1) + " " + std::to_string(p.b + 1) + " " + className(p.cls) + " " +
             (p.links.empty() ? "-" : p.links) + "\n";
  writeSmallFile(fs, root + "/TRUTH.TXT", truth);
}

// The counts behind one row of the table: right / reported is the precision, the found counts over
// strong and weak are the recall. Only raw counts are kept, so adding up several boards pools them
// instead of averaging their ratios.
struct Tally {
  size_t reported = 0, right = 0;
  size_t strong = 0, strongFound = 0, weak = 0, weakFound = 0;
};

// The first entry must stay the smallest, because it is the least score asked of the engine and
// the later rows only filter that result. The tables by links are filled at the entry exactly
// equal to kDefaultMinScore; a default that is not listed here would leave them empty.
const double kThresholds[] = {0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.75, 0.8, 0.85, 0.87, 0.9};

// The stored value of a field, without its trailing blanks.
std::string shown(std::string_view v) {
  // The explicit length 2 puts the zero byte into the set; a plain literal would end at it and
  // strip spaces only. A field of nothing but blanks and zeros gives an empty string.
  const size_t end = v.find_last_not_of(std::string_view(" \0", 2));
  return end == std::string_view::npos ? "" : std::string(v.substr(0, end + 1));
}

// "[handle|real name|voice|data|level]" of an account; the password is
// never shown.
std::string fieldsOf(const CompactAccount& c) {
  const ComparedFields f = comparedFields(c);
  return "[" + shown(f.handle) + "|" + shown(f.realName) + "|" + shown(f.voicePhone) + "|" + shown(f.dataPhone) + "|" +
         std::to_string(f.level) + "]";
}

// Each piece starts with its own blank, as in " field/kind(2.5)", so the callers print the result
// directly after a colon and a pair without evidence adds nothing.
std::string evidenceOf(const SimilarPair& p) {
  std::string out;
  char w[32];
  for (const Evidence& e : p.evidence) {
    std::snprintf(w, sizeof w, "(%.1f)", e.weight);
    out += std::string(" ") + fieldName(e.field) + "/" + kindName(e.kind) + w;
  }
  return out;
}

// Precision and recall of the engine on the labelled board in dir, at
// each least score; with misses, the missed pairs and the strangers above
// the default, and the pairs by what their records keep alike.
int scoreBoard(const std::string& dir, bool misses) {
  FileSystem fs;
  File f = openFile(fs, dir + "/DATA/USERFILE.DAT", OpenMode::Read);
  FileGuard guard{f};
  const std::vector<CompactAccount> accounts = readCompactAccounts(fs, f);
  closeFile(fs, f);
  struct TruthPair {
    uint32_t a, b;  // indexes, a < b
    PairClass cls;
    std::string links;
  };
  std::vector<TruthPair> truth;
  {
    const std::string text = readWholeFile(fs, dir + "/TRUTH.TXT", OpenMode::Read);
    size_t pos = 0;
    while (pos < text.size()) {
      // A last line without a newline ends at the end of the text. pos then moves one past the
      // size, which ends the loop.
      const size_t end = std::min(text.find('\n', pos), text.size());
      const std::string line = text.substr(pos, end - pos);
      pos = end + 1;
      unsigned long a = 0, b = 0;
      char cls[16] = {}, links[512] = {};
      // The links may be missing, so three fields are enough. An empty line, a number 0, a pair
      // not in rising order or a number beyond the accounts stops the run; this check keeps the
      // indexes below within the accounts vector. The widths 15 and 511 leave room for the closing
      // zero byte.
      if (std::sscanf(line.c_str(), "%lu %lu %15s %511s", &a, &b, cls, links) < 3 || a < 1 || b <= a ||
          b > accounts.size()) {
        std::fprintf(stderr, "similar_quality: %s/TRUTH.TXT: a bad line: %s\n", dir.c_str(), line.c_str());
        return 1;
      }
      // Any other word counts as hidden: the pair still joins its two accounts, but it is left out
      // of recall.
      const PairClass c = std::strcmp(cls, "strong") == 0 ? PairClass::Strong
                          : std::strcmp(cls, "weak") == 0 ? PairClass::Weak : PairClass::Hidden;
      truth.push_back({uint32_t(a - 1), uint32_t(b - 1), c, links});
    }
  }
  // One caller: the accounts the truth joins (union-find).
  std::vector<uint32_t> person(accounts.size());
  // Every account starts as its own root, so one that no truth line names stays a caller of its
  // own.
  for (uint32_t i = 0; i < person.size(); ++i) person[i] = i;
  // Follows the parents up to the account that is its own parent, pointing each visited entry at
  // its grandparent to shorten later walks. In the chain 0, 1, 2, 3 a call for 0 steps to 2 and
  // then to 3, and leaves 0 pointing at 2.
  auto root = [&](uint32_t x) {
    while (person[x] != x) x = person[x] = person[person[x]];
    return x;
  };
  // Joining is transitive: the lines "1 2" and "2 3" make 1 and 3 one caller, so a reported pair
  // (1, 3) counts as right without a line of its own. A repeated pair links a root to itself and
  // changes nothing.
  for (const TruthPair& t : truth) person[root(t.a)] = root(t.b);
  // The same settings drive the search and the exact rules checked below, so a pair is left out of
  // recall under the rules the search was given.
  BoardSettings config;
  applyConfigLines(ConfigReader::Lister, splitConfigLines(readWholeFile(fs, dir + "/TWINWARD.CFG", OpenMode::Read)),
                   config);
  SimilarOptions o;
  // The engine runs once, at the lowest score needed, and every row filters that list. At 0.0 the
  // weak candidates come along too, so a missed pair can be printed with its score and evidence.
  o.minScore = misses ? 0.0 : kThresholds[0];
  const std::vector<SimilarPair> pairs = findSimilarPairs(accounts, config, o);
  // Keyed by both user numbers, the first in the high 32 bits: (3, 7) becomes 3 * 2^32 + 7. The
  // values point into pairs, which must stay unchanged while this map is in use.
  std::map<uint64_t, const SimilarPair*> found;
  for (const SimilarPair& p : pairs) found[uint64_t(p.a) << 32 | uint64_t(p.b)] = &p;
  // The engine's user numbers start at 1 and the union-find indexes at 0, hence the subtraction.
  auto same = [&](const SimilarPair& p) { return root(uint32_t(p.a - 1)) == root(uint32_t(p.b - 1)); };
  size_t exact = 0;
  std::vector<bool> counted(truth.size(), false);
  for (size_t k = 0; k < truth.size(); ++k) {
    // A pair the exact rules already match is not counted for recall, and neither is a hidden one.
    // The exact count includes hidden pairs, so the two figures in the heading can overlap.
    if (compactReasons(compactSubject(config, accounts[truth[k].a]), accounts[truth[k].b]) != 0) ++exact;
    else counted[k] = truth[k].cls != PairClass::Hidden;
  }
  std::printf("%s: %zu accounts, %zu pairs of one caller: %zu the exact rules match, %zu hidden\n\n", dir.c_str(),
              accounts.size(), truth.size(), exact,
              size_t(std::count_if(truth.begin(), truth.end(), [](const TruthPair& t) { return t.cls == PairClass::Hidden; })));
  std::printf("| least score | reported | precision | recall, strong | recall, all findable |\n|---:|---:|---:|---:|---:|\n");
  std::map<std::string, std::pair<size_t, size_t>> byLinks;  // found, counted (at the default)
  for (double least : kThresholds) {
    Tally y;
    for (const SimilarPair& p : pairs)
      if (p.score >= least) {
        ++y.reported;
        y.right += same(p);
      }
    for (size_t k = 0; k < truth.size(); ++k) {
      if (!counted[k]) continue;
      const TruthPair& t = truth[k];
      // The key has to be built in the same order as in found, with the truth's 0-based indexes
      // raised to user numbers: indexes 4 and 9 are looked up as 5 and 10.
      const auto it = found.find(uint64_t(t.a + 1) << 32 | uint64_t(t.b + 1));
      const bool hit = it != found.end() && it->second->score >= least;
      (t.cls == PairClass::Strong ? y.strong : y.weak) += 1;
      (t.cls == PairClass::Strong ? y.strongFound : y.weakFound) += hit;
      // Taken at one row only, so that each counted pair enters the groups and the list of misses
      // once and not once per least score.
      if (least == kDefaultMinScore) {
        auto& bl = byLinks[std::string(className(t.cls)) + " " + t.links];
        bl.first += hit;
        ++bl.second;
        if (misses && !hit)
          std::fprintf(stderr, "missed %s %s (%s):%s %s %s\n", className(t.cls), t.links.c_str(),
                       it == found.end() ? "no evidence" : std::to_string(it->second->score).c_str(),
                       it == found.end() ? "" : evidenceOf(*it->second).c_str(), fieldsOf(accounts[t.a]).c_str(),
                       fieldsOf(accounts[t.b]).c_str());
      }
    }
    // With nothing reported the precision reads 1.000, and with no strong pairs so does the strong
    // recall. The last column divides by at least 1 and reads 0.000 when no pair was counted.
    std::printf("| %.2f | %zu | %.3f | %.3f (%zu/%zu) | %.3f (%zu/%zu) |\n", least, y.reported,
                y.reported ? double(y.right) / double(y.reported) : 1.0,
                y.strong ? double(y.strongFound) / double(y.strong) : 1.0, y.strongFound, y.strong,
                double(y.strongFound + y.weakFound) / double(std::max<size_t>(1, y.strong + y.weak)),
                y.strongFound + y.weakFound, y.strong + y.weak);
  }
  if (misses) {
    for (const SimilarPair& p : pairs)
      if (p.score >= kDefaultMinScore && !same(p))
        std::fprintf(stderr, "wrong %.2f (#%d, #%d):%s %s %s\n", p.score, p.a, p.b, evidenceOf(p).c_str(),
                     fieldsOf(accounts[size_t(p.a - 1)]).c_str(), fieldsOf(accounts[size_t(p.b - 1)]).c_str());
    std::printf("\nat %.2f, by what was kept alike (found/counted):\n", kDefaultMinScore);
    for (const auto& [links, fp] : byLinks) std::printf("  %-60s %zu/%zu\n", links.c_str(), fp.first, fp.second);
    // Every scored pair by the kinds of its evidence that weigh (a phone
    // of seven digits marked so): one caller / strangers, below the
    // default and at or above it.
    std::map<std::string, std::array<size_t, 4>> byKinds;
    for (const SimilarPair& p : pairs) {
      // The group's name leaves out pieces of weight 0 unless the pair has just one piece.
      // Negative weights stay in, unlike in the calibrate table of run().
      std::string what;
      for (const Evidence& e : p.evidence)
        if (e.weight != 0 || p.evidence.size() == 1)
          what += std::string(what.empty() ? "" : " + ") + fieldName(e.field) + "/" + kindName(e.kind) +
                  (e.field == EvidenceField::VoicePhone && phoneDigits(e.a).size() == 7 ? "(7)" : "");
      // Four cells: 0 one caller and 1 strangers below the default, 2 one caller and 3 strangers
      // at or above it. Strangers scored above the default land in 2 + 1 = 3.
      byKinds[what][(p.score >= kDefaultMinScore ? 2 : 0) + (same(p) ? 0 : 1)] += 1;
    }
    std::printf("\nscored pairs by evidence: one caller / strangers below %.2f, then at or above it\n", kDefaultMinScore);
    for (const auto& [what, c] : byKinds)
      if (c[0] + c[1] + c[2] + c[3] >= 3)
        std::printf("  %-64s %zu / %zu   %zu / %zu\n", what.c_str(), c[0], c[1], c[2], c[3]);
  }
  return 0;
}

// Picks one of three jobs: score a board from disk, write one board, or generate boards and add up
// their tallies. The options are all read first, so their order does not matter; if both --board
// and --write are given, --board wins.
int run(int argc, char** argv) {
  BoardShape shape;
  int seeds = 3;
  std::string writeDir, boardDir;
  bool misses = false, calibrate = false;
  // --calibrate: pairs by their pieces of evidence (kind and whole weight),
  // how many are one caller and how many are not.
  std::map<std::string, std::pair<size_t, size_t>> byEvidence;
  size_t surnameCrowd = 0, blankCrowd = 0;  // last accounts: one surname, or a blank real name
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument and moves i past it, so the loop does not read the value as an
    // option. An option at the very end without its value exits with code 2.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) std::exit(2);
      return argv[++i];
    };
    // A number that does not parse becomes 0 here, without a message. --calibrate also sets
    // misses, which lowers the engine's least score to 0.0 so that its table covers low-scoring
    // pairs too.
    if (a == "--accounts") shape.accounts = size_t(std::atoll(value()));
    else if (a == "--seeds") seeds = std::atoi(value());
    else if (a == "--first-seed") shape.seed = std::strtoull(value(), nullptr, 10);
    else if (a == "--near") shape.nearShare = std::atof(value());
    else if (a == "--corrupt") shape.corruptShare = std::atof(value());
    else if (a == "--write") writeDir = value();
    else if (a == "--board") boardDir = value();
    else if (a == "--misses") misses = true;
    else if (a == "--calibrate") misses = calibrate = true;
    else if (a == "--surname-crowd") surnameCrowd = size_t(std::atoll(value()));
    else if (a == "--blank-crowd") blankCrowd = size_t(std::atoll(value()));
    else {
      std::fprintf(stderr, "usage: similar_quality [--accounts N] [--seeds K] [--first-seed S] [--corrupt SHARE] [--misses]\n"
                           "       similar_quality --write DIR [--accounts N] [--first-seed S] [--near SHARE]\n"
                           "       similar_quality --board DIR [--misses]\n");
      return 2;
    }
  }
  if (!boardDir.empty()) return scoreBoard(boardDir, misses);
  if (!writeDir.empty()) {
    // One board from the first seed; --seeds plays no part when writing.
    LabelledBoard b = makeLabelledBoard(shape);
    // Crowds for the benchmark's corners, among the accounts planted in
    // nothing.
    for (size_t i = 0, n = b.accounts.size(); i < std::min(n, surnameCrowd + blankCrowd); ++i) {
      // Counts back from the last account, the surname crowd first. With 100 accounts, a surname
      // crowd of 2 and a blank crowd of 1, indexes 99 and 98 become Smith and 97 gets the blank
      // name. A name without a space is kept whole before " Smith".
      LabelledAccount& a = b.accounts[n - 1 - i];
      a.realName = i < surnameCrowd ? a.realName.substr(0, a.realName.find(' ')) + " Smith" : "";
    }
    writeBoard(writeDir, b);
    std::printf("%s: %zu accounts, %zu planted pairs\n", writeDir.c_str(), b.accounts.size(), b.planted.size());
    return 0;
  }
  // One tally per least score, declared outside the loop over the seeds so that the counts of all
  // boards add up.
  std::vector<Tally> tallies(std::size(kThresholds));
  std::map<std::string, std::pair<size_t, size_t>> byLinks;  // links: found, planted (at the default)
  // Generated boards are judged with the default settings; no TWINWARD.CFG is read on this path.
  const BoardSettings config;
  for (int s = 0; s < seeds; ++s) {
    BoardShape sh = shape;
    // Boards use consecutive seeds: a first seed of 5 with three boards gives 5, 6 and 7, the
    // range printed in the heading.
    sh.seed = shape.seed + uint64_t(s);
    const LabelledBoard b = makeLabelledBoard(sh);
    const std::vector<CompactAccount> accounts = compactBoard(b);
    SimilarOptions o;
    // With --misses every scored candidate, to show why a pair was missed.
    o.minScore = misses ? 0.0 : kThresholds[0];
    std::vector<SimilarPair> pairs = findSimilarPairs(accounts, config, o);
    std::map<uint64_t, const SimilarPair*> found_;
    for (const SimilarPair& p : pairs) found_[uint64_t(p.a) << 32 | uint64_t(p.b)] = &p;
    // Filled from the same pairs and keys as found_, so a key present here is present there; the
    // printing of missed pairs relies on that when it dereferences found_. Both maps are rebuilt
    // for each board, as the user numbers start again.
    std::map<uint64_t, double> scoreOf;
    for (const SimilarPair& p : pairs) scoreOf[uint64_t(p.a) << 32 | uint64_t(p.b)] = p.score;
    for (size_t t = 0; t < std::size(kThresholds); ++t) {
      Tally& y = tallies[t];
      // Done in the first pass only, or each pair would be counted once for every least score. The
      // score is not checked, so the table covers all pairs the engine returned.
      if (calibrate && t == 0)
        for (const SimilarPair& p : pairs) {
          // The key joins the pieces of positive weight, rounded to whole numbers: 2.6 is shown as
          // 3 and 2.4 as 2. A lone piece is named whatever its weight.
          std::string what;
          for (const Evidence& e : p.evidence)
            if (e.weight > 0 || p.evidence.size() == 1)
              what += std::string(what.empty() ? "" : " + ") + fieldName(e.field) + "/" + kindName(e.kind) + "(" +
                      std::to_string(int(e.weight + 0.5)) + ")";
          auto& c = byEvidence[what];
          (b.accounts[size_t(p.a - 1)].person == b.accounts[size_t(p.b - 1)].person ? c.first : c.second) += 1;
        }
      for (const SimilarPair& p : pairs) {
        if (p.score < kThresholds[t]) continue;
        ++y.reported;
        // Right or wrong comes from the person label the generator gave each account, not from the
        // planted list, so a pair of one person that was not planted as such still counts as
        // right.
        const bool right = b.accounts[size_t(p.a - 1)].person == b.accounts[size_t(p.b - 1)].person;
        y.right += right;
        if (misses && !right && kThresholds[t] == kDefaultMinScore) {
          const LabelledAccount &x = b.accounts[size_t(p.a - 1)], &z = b.accounts[size_t(p.b - 1)];
          std::printf("wrong %.2f (#%d p%u, #%d p%u):", p.score, p.a, x.person, p.b, z.person);
          for (const Evidence& e : p.evidence) std::printf(" %s/%s(%.1f)", fieldName(e.field), kindName(e.kind), e.weight);
          std::printf(" [%s|%s|%s|%s|%s] [%s|%s|%s|%s|%s]\n", x.handle.c_str(), x.realName.c_str(), x.voice.c_str(),
                      x.data.c_str(), x.password.c_str(), z.handle.c_str(), z.realName.c_str(), z.voice.c_str(),
                      z.data.c_str(), z.password.c_str());
        }
      }
      for (const PlantedPair& pp : b.planted) {
        if (pp.cls == PairClass::Hidden) continue;
        // Skipped before the totals are raised, so pairs the exact rules match change neither side
        // of the recall.
        if (compactReasons(compactSubject(config, accounts[pp.a]), accounts[pp.b]) != 0) continue;
        auto it = scoreOf.find(uint64_t(pp.a + 1) << 32 | uint64_t(pp.b + 1));
        const bool found = it != scoreOf.end() && it->second >= kThresholds[t];
        if (pp.cls == PairClass::Strong) {
          ++y.strong;
          y.strongFound += found;
        } else {
          ++y.weak;
          y.weakFound += found;
        }
        // As in scoreBoard, the groups by links are filled at the default score alone, here summed
        // over all boards.
        if (kThresholds[t] == kDefaultMinScore) {
          auto& bl = byLinks[std::string(className(pp.cls)) + " " + pp.links];
          bl.first += found;
          ++bl.second;
          if (misses && !found) {
            const LabelledAccount &x = b.accounts[pp.a], &z = b.accounts[pp.b];
            std::printf("missed %s %s (%s):", className(pp.cls), pp.links.c_str(),
                        it == scoreOf.end() ? "no evidence" : std::to_string(it->second).c_str());
            if (it != scoreOf.end())
              for (const Evidence& e : found_[it->first]->evidence)
                std::printf(" %s/%s(%.1f)", fieldName(e.field), kindName(e.kind), e.weight);
            std::printf(" [%s|%s|%s|%s|%s] [%s|%s|%s|%s|%s]\n", x.handle.c_str(), x.realName.c_str(),
                        x.voice.c_str(), x.data.c_str(), x.password.c_str(), z.handle.c_str(), z.realName.c_str(),
                        z.voice.c_str(), z.data.c_str(), z.password.c_str());
          }
        }
      }
    }
  }
  std::printf("%d boards of %zu accounts (seeds %llu..%llu), %.1f%% second accounts\n\n", seeds, shape.accounts,
              (unsigned long long)shape.seed, (unsigned long long)(shape.seed + uint64_t(seeds) - 1),
              shape.nearShare * 100);
  std::printf("| least score | reported | precision | recall, strong | recall, all findable |\n|---:|---:|---:|---:|---:|\n");
  for (size_t t = 0; t < std::size(kThresholds); ++t) {
    const Tally& y = tallies[t];
    // Recall is taken from the pooled counts: 30 of 40 strong and 5 of 20 weak pairs found give
    // 0.750 for strong and 35/60 = 0.583 for all.
    std::printf("| %.2f | %zu | %.3f | %.3f (%zu/%zu) | %.3f (%zu/%zu) |\n", kThresholds[t], y.reported,
                y.reported ? double(y.right) / double(y.reported) : 1.0,
                y.strong ? double(y.strongFound) / double(y.strong) : 1.0, y.strongFound, y.strong,
                double(y.strongFound + y.weakFound) / double(std::max<size_t>(1, y.strong + y.weak)),
                y.strongFound + y.weakFound, y.strong + y.weak);
  }
  if (calibrate) {
    std::printf("\nevidence: one caller / not\n");
    // Combinations seen in fewer than three pairs are not printed, so the rows need not add up to
    // all scored pairs.
    for (const auto& [what, c] : byEvidence)
      if (c.first + c.second >= 3) std::printf("  %-70s %zu / %zu\n", what.c_str(), c.first, c.second);
  }
  if (misses) {
    std::printf("\nat %.2f, by what was kept alike (found/planted):\n", kDefaultMinScore);
    for (const auto& [links, fp] : byLinks) std::printf("  %-50s %zu/%zu\n", links.c_str(), fp.first, fp.second);
  }
  return 0;
}

}  // namespace
}  // namespace twin::bench

// File errors surface here as IoError and give exit code 1, the code scoreBoard also returns for a
// bad truth line; wrong options give 2.
int main(int argc, char** argv) {
  try {
    return twin::bench::run(argc, argv);
  } catch (const twin::IoError& e) {
    std::fprintf(stderr, "similar_quality: %s\n", twin::ioErrorText(e).c_str());
    return 1;
  }
}
