// twinhost similar and twinhost dupes on a small board whose pairs and
// non-pairs are known; the JSON lines are read back by a real JSON parser
// (python3's json module).
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "support/board.h"

namespace twin {

using namespace twin::test;

namespace {

// Thirty accounts that share nothing, then the planted ones.
std::vector<UserRecord> knownBoard() {
  std::vector<UserRecord> users;
  const char* given[] = {"Ann", "Carl", "Dora", "Emil", "Fay", "Gus"};
  const char* family[] = {"Abbot", "Brandt", "Crowe", "Dunmore", "Ellery"};
  for (int i = 0; i < 30; ++i) {
    std::string n = std::to_string(100 + i);
    // Letters that no look-alike digit folds onto, and no trailing number.
    const char* letters = "BCDFGHJKMNPQRVWXYZ";
    // 18 letters in two places keep the handles apart: account 1 is FillerBB, account 18 is
    // FillerZB, account 19 is FillerBC and account 30 is FillerQC.
    const std::string handle = std::string("Filler") + letters[i % 18] + letters[i / 18];
    // Six given names and five family names share no factor, so the 30 pairs do not repeat. The
    // number from 100 to 129 goes into the name, phone and password as well: account 1 is "Ann
    // Abbot100", 212-100-1000, PW100.
    users.push_back(makeUser({handle,
                              std::string(given[i % 6]) + " " + family[i % 5] + n, "212-" + n + "-" + n + "0", "",
                              "PW" + n, 20},
                             i));
  }
  // The test expectations name accounts by number, which is their place in this list, so an
  // account put in before these shifts them all. 33 and 34 carry a quote, a backslash and byte
  // 0x82, é in code page 437, to exercise JSON escaping and the change to UTF-8. 35 and 36 differ
  // in case alone, which the exact rules already match.
  users.push_back(makeUser({"DarkKnight", "Robert Smith", "555-123-4567", "", "MARLIN", 20}));   // 31
  users.push_back(makeUser({"D4rk_Kn1ght2", "Bob Smith", "(555)1234567", "", "MARLIN7", 20}));  // 32
  users.push_back(makeUser({"Q\"uote\\Man", "Jos\x82 Quartermaine", "", "", "ONE1", 20}));       // 33
  users.push_back(makeUser({"Q\"uote\\Man2", "QUARTERMAINE, Jos\x82", "", "", "TWO2", 20}));     // 34
  users.push_back(makeUser({"Same", "Pat Exact", "", "", "THREE", 20}));                         // 35
  users.push_back(makeUser({"SAME", "Lee Other", "", "", "FOUR", 20}));                          // 36
  users.push_back(makeUser({"Wanderer", "Alice Jones", "555-777-1111", "", "FIVE", 20}));        // 37
  users.push_back(makeUser({"Homebody", "Bob Miller", "555-888-2222", "", "SIX", 20}));          // 38
  return users;
}

// Ties the board's folder to the test's scope, so it is removed also when an ASSERT leaves the
// test early.
struct SimilarBoard {
  Board b;
  SimilarBoard() : b(makeBoard("")) { writeUsers(b, knownBoard()); }
  ~SimilarBoard() { removeBoard(b); }
  // No folder is given on the command line; the program finds the board through its working
  // directory.
  RunResult run(const std::vector<std::string>& args) const { return runProgram(TWINHOST_EXE, args, b.root); }
};

// The JSON lines read back by python3, one line a pair:
// "a b score | field kind a-value b-value | ...", the values as UTF-8.
std::string parsedJson(const Board& b, const std::string& json) {
  // This file and the script below go into the board folder and so disappear with it.
  const std::string path = b.root + "/out.json";
  writeFileBytes(path, json);
  // The script checks as it prints: a line that is not JSON, bytes that are not UTF-8, a missing
  // or extra key, or a pair not in ascending order ends it with an error, and its message then
  // comes back in place of the pairs.
  const std::string script =
      "import json,sys\n"
      "for line in open(sys.argv[1], encoding='utf-8'):\n"
      "  o = json.loads(line)\n"
      "  assert set(o) == {'a', 'b', 'score', 'evidence'} and o['a'] < o['b']\n"
      "  ev = ' | '.join('%s %s %s %s' % (e['field'], e['kind'], e['a'], e['b']) for e in o['evidence'])\n"
      "  print(o['a'], o['b'], '%.2f' % o['score'], '|', ev)\n";
  writeFileBytes(b.root + "/check.py", script);
  RunResult r = runProgram("/usr/bin/env", {"python3", b.root + "/check.py", path}, b.root);
  // env exits with 127 when it cannot find the program it is asked to run.
  if (r.exitCode == 127) return "no python3";
  if (r.exitCode != 0) return "python3 failed: " + r.screen + r.errors;
  // Standard error is added even after success, so a warning from Python would also break the
  // exact comparison.
  return r.screen + r.errors;
}

bool hasPython() { return std::system("python3 -c 'import json' >/dev/null 2>&1") == 0; }

TEST(SimilarCommand, JsonLinesParseAndHoldTheKnownPairsOnly) {
  if (!hasPython()) GTEST_SKIP() << "python3 is not installed";
  SimilarBoard s;
  RunResult r = s.run({"similar", "--json"});
  ASSERT_EQ(0, r.exitCode) << r.errors;
  const std::string parsed = parsedJson(s.b, r.screen);
  // The strongest first; the exact pair 35/36 and the strangers 37/38
  // are not there; the password is a mask; José comes back as UTF-8.
  EXPECT_EQ(
      "31 32 1.00 | Handle folded DarkKnight D4rk_Kn1ght2 | RealName nickname Robert Smith Bob Smith | "
      "VoicePhone same-digits 555-123-4567 (555)1234567 | Password trailing-digit ******** ********\n"
      "33 34 1.00 | Handle folded Q\"uote\\Man Q\"uote\\Man2 | "
      "RealName folded Jos\u00e9 Quartermaine QUARTERMAINE, Jos\u00e9\n",
      parsed);
  // Looks at the raw output, before parsing, for the password that 31 and 32 nearly share. The
  // mask above is eight stars for both MARLIN and MARLIN7, so it does not give away the length
  // either.
  EXPECT_EQ(std::string::npos, r.screen.find("MARLIN"));
}

TEST(SimilarCommand, AllAndDupesGiveTheExactPairsInTheSameShape) {
  if (!hasPython()) GTEST_SKIP() << "python3 is not installed";
  SimilarBoard s;
  RunResult dupes = s.run({"dupes", "--json"});
  ASSERT_EQ(0, dupes.exitCode) << dupes.errors;
  // The whole output is compared: the near pairs 31/32 and 33/34 must not be in it, since dupes
  // goes by the exact rules.
  EXPECT_EQ("35 36 1.00 | Handle exact Same SAME\n", parsedJson(s.b, dupes.screen));
  RunResult all = s.run({"similar", "--all", "--json", "--min-score", "0.1"});
  ASSERT_EQ(0, all.exitCode) << all.errors;
  // At a floor as low as 0.1 weaker pairs may be listed too, so this looks for the exact pair
  // alone and leaves the rest open.
  EXPECT_NE(std::string::npos, parsedJson(s.b, all.screen).find("35 36 "));
}

TEST(SimilarCommand, TextGroupsShowEvidenceAndNeverThePassword) {
  SimilarBoard s;
  // Asking for 32 brings its partner 31 into the group, and the pair is still shown with the lower
  // number first. The other likely pair, 33/34, must be absent from both the listing and the
  // count.
  RunResult r = s.run({"similar", "--account", "32"});
  ASSERT_EQ(0, r.exitCode) << r.errors;
  EXPECT_EQ(
      "Group 1: #31, #32\n"
      "  #31 DarkKnight / #32 D4rk_Kn1ght2: 1.00\n"
      "    handle DarkKnight / D4rk_Kn1ght2: the same after folding case, separators, look-alike digits and a "
      "trailing number\n"
      "    real name Robert Smith / Bob Smith: a nickname of the same given name\n"
      "    phone 555-123-4567 / (555)1234567: the same digits\n"
      "    password: the same but for a trailing number\n"
      "\n"
      "1 likely pair in 1 group at a score of at least 0.85; the pairs the exact rules match are left out "
      "(twinroll lists them).\n",
      r.screen);
}

TEST(SimilarCommand, BadOptionsAndValuesExitWithTwo) {
  SimilarBoard s;
  const std::vector<std::vector<std::string>> bad = {
      {"similar", "--min-score", "1.5"}, {"similar", "--min-score", "x"}, {"similar", "--account", "0"},
      {"similar", "--account", "99"},    {"similar", "--bogus"},          {"similar", "--account"},
      {"dupes", "--all"},                {"similar", "a", "b"},
      // A score is written as SIMILAR= takes it: digits and one ".".
      {"similar", "--min-score", "0x1p-3"}, {"similar", "--min-score", "1e-1"}, {"similar", "--min-score", "+0.5"},
      {"similar", "--min-score", "\t0.5"},  {"similar", "--min-score", "nan"},  {"similar", "--min-score", ""},
      {"similar", "--min-score", "-0"},
  };
  for (const auto& args : bad) {
    RunResult r = s.run(args);
    // Exit code 2 stands for a command line that is refused; the missing user file at the end of
    // this test gives 1.
    EXPECT_EQ(2, r.exitCode) << args.back();
    // rfind with position 0 can match only at the start, so 0 means that the message begins with
    // the program's name.
    EXPECT_EQ(0u, r.errors.rfind("twinhost: ", 0)) << r.errors;
    EXPECT_EQ("", r.screen);
  }
  // Both ends of the range are allowed, and so is a score without a digit before the point.
  for (const char* score : {"0", "1", ".5", "0.85", "1.0"}) {
    RunResult r = s.run({"similar", "--min-score", score});
    EXPECT_EQ(0, r.exitCode) << score << ": " << r.errors;
  }
  // Has to come last, because the runs above need the user file.
  std::remove((s.b.dataDir + "/USERFILE.DAT").c_str());
  RunResult missing = s.run({"similar"});  // no USERFILE.DAT
  EXPECT_EQ(1, missing.exitCode);
}

// The number that starts at, and where it ends; -1 when no digit is there.
int numberAt(const std::string& line, size_t at, size_t* end = nullptr) {
  size_t e = at;
  while (e < line.size() && line[e] >= '0' && line[e] <= '9') ++e;
  // Without a digit at the start, end is set to the start itself. For "#12 x" read from 1 the
  // result is 12 and end is 3.
  if (end) *end = e;
  return e == at ? -1 : std::stoi(line.substr(at, e - at));
}

// The pairs of twinroll's report (an entry and each of its dupes, as
// "a b HN#P" with a < b) and of dupes --json (the fields of its evidence).
std::set<std::string> listedPairs(const std::string& report) {
  std::set<std::string> out;
  int entry = 0;
  size_t start = 0;
  // A line counts only with its CR LF; anything after the last one is not looked at.
  for (size_t end; (end = report.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = report.substr(start, end - start);
    // The number follows the 8 characters of "Name:  #". It stays the current entry for the Dupe
    // lines below it, until the next such line.
    if (line.starts_with("Name:  #") && numberAt(line, 8) >= 0) entry = numberAt(line, 8);
    // "Dupe:  {H-#P} #5 ..."
    if (!line.starts_with("Dupe:  {") || line.size() < 16 || line.compare(12, 3, "} #") != 0) continue;
    // Fixed columns: the reasons stand at 8 to 11, "} #" at 12 to 14 and the account number from
    // 15.
    const int other = numberAt(line, 15);
    if (other < 0) continue;
    std::string reasons;
    // Dashes mark reasons that do not apply and are dropped, so "--#P" becomes "#P".
    for (size_t k = 8; k < 12; ++k)
      if (line[k] != '-') reasons += line[k];
    // The lower number goes first, so a pair listed under both of its accounts becomes the same
    // string and the set keeps it once.
    out.insert(std::to_string(std::min(entry, other)) + " " + std::to_string(std::max(entry, other)) + " " + reasons);
  }
  return out;
}

std::set<std::string> jsonPairs(const std::string& json) {
  std::set<std::string> out;
  size_t start = 0;
  for (size_t end; (end = json.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = json.substr(start, end - start);
    // {"a": 1, "b": 2, ...
    size_t after = 0;
    if (!line.starts_with("{\"a\": ")) continue;
    // The number starts after the 6 characters of {"a": and its end tells where the 7 characters
    // before b's number must follow.
    const int a = numberAt(line, 6, &after);
    if (a < 0 || line.compare(after, 7, ", \"b\": ") != 0) continue;
    const int b = numberAt(line, after + 7);
    if (b < 0) continue;
    std::string reasons;
    const std::string field = "\"field\": \"";
    for (size_t at = line.find(field); at != std::string::npos; at = line.find(field, at + 1)) {
      const size_t from = at + field.size();
      const std::string f = line.substr(from, line.find('"', from) - from);
      // Whatever is not a handle, a real name or a password counts as a phone. The letters keep
      // the order of the evidence, so "7 8 #P" also needs the phone to come before the password
      // there.
      reasons += f == "Handle" ? "H" : f == "RealName" ? "R" : f == "Password" ? "P" : "#";
    }
    out.insert(std::to_string(a) + " " + std::to_string(b) + " " + reasons);
  }
  return out;
}

TEST(DupesCommand, GivesTheSamePairsAsTwinrollWhateverTheLevels) {
  // A negative level is compared but is never another's duplicate; level 0
  // takes no part.
  Board b = makeBoard("");
  // 7, 8 and 9 share one number, but 8 has it as its data phone, so the two phone fields are
  // compared across. 7 and 8 also have the same password in different case. 7 is negative and
  // still pairs with both, because the other account of the pair is not.
  writeUsers(b, {
                    makeUser({"Twin", "Ann One", "", "", "PA", 20}),                 // 1
                    makeUser({"TWIN", "Ben Two", "", "", "PB", -5}),                 // 2: pair 1 2
                    makeUser({"Alone", "Cy Same", "", "", "PC", -5}),                // 3
                    makeUser({"Apart", "CY SAME", "", "", "PD", -3}),                // 4: both negative
                    makeUser({"Gone", "Di Four", "555-111-2222", "", "PE", 0}),      // 5
                    makeUser({"Here", "Ed Five", "555-111-2222", "", "PF", 20}),     // 6: 5 is deleted
                    makeUser({"Low", "Fay Six", "555-333-4444", "", "SECRET", -1}),  // 7
                    makeUser({"Mid", "Gil Sev", "", "555-333-4444", "secret", 20}),  // 8
                    makeUser({"Top", "Hal Eig", "555-333-4444", "", "PG", 30}),      // 9
                });
  RunResult dupes = runProgram(TWINHOST_EXE, {"dupes", "--json"}, b.root);
  ASSERT_EQ(0, dupes.exitCode) << dupes.errors;
  RunResult roll = runTwinroll(b);
  ASSERT_EQ(0, roll.exitCode) << roll.errors;
  const std::set<std::string> listed = listedPairs(readFileBytes(b.dataDir + "/TWINROLL.TXT"));
  // Compared with a written-out set first: two programs that both listed nothing, or made the same
  // mistake, would still agree with each other in the next line.
  EXPECT_EQ((std::set<std::string>{"1 2 H", "7 8 #P", "7 9 #", "8 9 #"}), listed);
  EXPECT_EQ(listed, jsonPairs(dupes.screen)) << dupes.screen;
  removeBoard(b);
}

}  // namespace
}  // namespace twin
