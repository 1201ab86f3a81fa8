/*
 * Checks the lister's report text piece by piece, then as a whole. The first tests compare the
 * header, the account lines and single duplicate lines with literal strings, and try the restrict
 * rule on small hand-made match lists. The last test builds a real view over a written user file
 * and compares the block formatDupeLines gives for each visit with lines joined from dupeLine.
 * That reference is itself held to literal text by an earlier test, so the two ways of making a
 * line check each other.
 */
#include "lister/list_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lister/confirm_ahead.h"
#include "lister/entry_restrict.h"
#include "lister/reference_parts.h"
#include "support/board.h"
#include "support/board_fixture.h"

namespace twin {

using namespace twin::test;

namespace {

// A date with its day of the week.
LocalTime dateOf(int year, int month, int day) {
  LocalTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  // Worked out from the date, so the header test also depends on weekdayOf giving the right day.
  t.weekday = weekdayOf(year, month, day);
  return t;
}

// Settings with the four switches as given.
BoardSettings switches(bool handles, bool names, bool phones, bool passwords) {
  BoardSettings c;
  c.checkHandles = handles;
  c.checkNames = names;
  c.checkPhones = phones;
  c.checkPasswords = passwords;
  return c;
}

// A filled list entry with the given reasons.
DupeMatch match(int32_t n, bool h, bool r, bool ph, bool pw) {
  DupeMatch m;
  m.userNumber = n;
  // The reasons are set as given, whatever the switches say; dupeLine and dupeListed apply the
  // switches later.
  m.reasons =
      ReasonMask((h ? kSameHandle : 0) | (r ? kSameName : 0) | (ph ? kSamePhone : 0) | (pw ? kSamePassword : 0));
  return m;
}

}  // namespace

TEST(ListReport, HeaderNamesDayAndMonth) {
  // September is cut to four letters where the other months here have three, and the day has no
  // leading zero.
  EXPECT_EQ("TwinRoll v1.01 Report for Tue Sept 6, 1994", listHeader(dateOf(1994, 9, 6)));
  EXPECT_EQ("TwinRoll v1.01 Report for Sun May 19, 2024", listHeader(dateOf(2024, 5, 19)));
  EXPECT_EQ("TwinRoll v1.01 Report for Sat Jan 1, 2000", listHeader(dateOf(2000, 1, 1)));
  EXPECT_EQ("TwinRoll v1.01 Report for Fri Dec 31, 1999", listHeader(dateOf(1999, 12, 31)));
}

TEST(ListReport, NameLineFollowsTheSwitches) {
  UserRecord u = makeUser({"Alice", "Alice Smith", "555-1111", "", "pw"});
  EXPECT_EQ("Name:  #12 Alice (Alice Smith)", entryNameLine(switches(true, true, true, true), 12, u));
  // Without names the space after the handle stays; without handles the label and the number go
  // too.
  EXPECT_EQ("Name:  #12 Alice ", entryNameLine(switches(true, false, true, true), 12, u));
  EXPECT_EQ("(Alice Smith)", entryNameLine(switches(false, true, true, true), 12, u));
  EXPECT_EQ("", entryNameLine(switches(false, false, true, true), 12, u));
  EXPECT_EQ("Phone: 555-1111 / ", entryPhoneLine(u, false));
  EXPECT_EQ("Phone: 555-1111 /  (Added to RESTRICT.CBV)", entryPhoneLine(u, true));
}

TEST(ListReport, DupeLineShowsReasonsThatAreSwitchedOn) {
  UserRecord bob = makeUser({"Bob", "Bob Jones", "", "", ""});
  BoardSettings all = switches(true, true, true, true);
  EXPECT_EQ("Dupe:  {H--P} #40 Bob (Bob Jones)", dupeLine(all, match(40, true, false, false, true), comparedFields(bob)));
  EXPECT_EQ("Dupe:  {--#-} #77 Bob (Bob Jones)", dupeLine(all, match(77, false, false, true, false), comparedFields(bob)));
  BoardSettings noHandles = switches(false, true, true, true);
  // The handle reason is set but switched off, so its place shows "-", while the handle itself is
  // still printed.
  EXPECT_EQ("Dupe:  {-R--} #3 Bob (Bob Jones)", dupeLine(noHandles, match(3, true, true, false, false), comparedFields(bob)));
  EXPECT_FALSE(dupeListed(noHandles, match(3, true, false, false, false)));
  EXPECT_TRUE(dupeListed(noHandles, match(3, true, false, false, true)));
}

TEST(ListReport, RestrictDecisionUsesTheAccountsOwnPhoneMatches) {
  MatchList handleOnly{match(2, true, false, false, false)};
  MatchList twoPhones = handleOnly;
  for (int32_t n : {5, 9}) twoPhones.push_back(match(n, false, false, true, false));
  struct {
    int32_t threshold;
    bool phones;
    const MatchList& list;
    bool want;
  } cases[] = {
      {-1, true, twoPhones, false}, {0, true, handleOnly, true},  {1, true, handleOnly, false},
      {2, true, twoPhones, true},   {3, true, twoPhones, false},  {0, false, twoPhones, false},
  };
  // A threshold of -1 never restricts here, even with two phone matches, while 0 does so with
  // none; above that the count must reach the threshold, so 2 matches meet 2 but not 3. With
  // phones switched off even 0 gives false.
  for (const auto& c : cases) {
    BoardSettings config = switches(true, true, c.phones, true);
    config.restrictThreshold = c.threshold;
    EXPECT_EQ(c.want, listerRestrictDue(config, phoneMatches(c.list))) << c.threshold << " " << c.phones;
  }
  EXPECT_EQ(2, phoneMatches(twoPhones));
}

// The duplicate lines of a view with many visits, whose tails are formatted
// in runs on several threads and joined: every visit's lines are those of
// its duplicates' own fields, the longest values, digits and bytes above
// 0x7F included.
TEST(ListReport, DupeLinesOfManyVisitsAreEachDuplicatesOwn) {
  InsideBoard inside;
  std::vector<UserRecord> users;
  for (int i = 1; i <= 12000; ++i) {
    const std::string s = std::to_string(i);
    // Every seventh handle fills 40 bytes: account 7 gets 39 high bytes and "7". Handles stay
    // distinct, so only the names pair accounts: 1 and 2 both get "Name 1".
    const std::string wide = i % 7 == 0 ? std::string(40 - s.size(), '\x9a') + s : "U" + s;
    users.push_back(makeUser({wide, "Name " + std::to_string((i + 1) / 2), "V" + s, "", "pw" + s}, i));
  }
  writeUsers(inside.board, users);
  BoardSettings config = switches(true, true, true, true);
  UserView view;
  view.threads = 4;
  view.recordsPerPart = 1000;
  // Ten seconds past the clock, so that the file just written does not count as recently modified.
  openUserView(inside.sys.fs, inside.paths, config, view, wallClockNs() + 10'000'000'000);
  ASSERT_GT(view.visits.size(), 10000u);
  ListReport report;
  std::vector<uint32_t> candidates;
  std::vector<ListedDupe> dupes;
  for (size_t v = 0; v < view.visits.size(); ++v) {
    confirmVisit(config, view, v, candidates, dupes);
    const UserRecord account = recordOf(view.fields[v]);
    LineBlock lines;
    formatDupeLines(config, report, ListEntry{view.visits[v], &account, dupes, &view}, lines);
    std::string want;
    for (const ListedDupe& d : dupes) {
      DupeMatch m;
      // A listed duplicate holds an index into the visits, not an account number, so both number
      // and fields are looked up through it.
      m.userNumber = view.visits[d.visit];
      m.reasons = d.reasons;
      want += dupeLine(config, m, comparedFields(view.fields[d.visit])) + "\r\n";
    }
    // Only the first used bytes of the block belong to the result.
    ASSERT_EQ(want, std::string(lines.bytes.data(), lines.used)) << "account " << view.visits[v];
  }
  closeUserView(inside.sys.fs, view);
}

}  // namespace twin
