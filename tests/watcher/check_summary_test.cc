// The watcher's log line names the likely duplicates of a sysop report.
#include <gtest/gtest.h>

#include "watcher/check_summary.h"

namespace twin {
namespace {

TEST(CheckSummary, LikelyDuplicatesOfTheReportAreNamed) {
  const std::string report =
      "\x03" "7\xaf\x03" "9\xaf\x03" "1\xaf \x03UPossible Dupe \x03" "2- \x03UUser \x03" "0#\x03" "14\r\n"
      "\x03" "7\xaf\x03" "9\xaf\x03" "1\xaf \x03ULikely Dupe \x03" "2- \x03UUser \x03" "0#\x03" "112 \x03UDark (#9)"
      "\x03" "0 (\x03" "10.93\x03" "0)\r\n"
      " \x03" "2\xf9 \x03UPhone 555 / 555\x03" "0: the same digits\r\n"
      "\x03ULikely Dupe \x03UUser \x03" "0#\x03" "1x \x03UBroken (\x03" "1high\x03" "0)\r\n";
  EXPECT_EQ(std::vector<std::string>{"#12 (0.93)"}, reportedLikely(report));
  EXPECT_EQ(std::vector<int32_t>{4}, reportedDuplicates(report));

  UserRecord rec;
  setAccountFields(rec, {"Newbie", "", "", "", "", 10, 0});
  CheckSummary s;
  s.reported = true;
  s.likely = {"#12 (0.93)", "#40 (0.81)"};
  s.mailed = {"sysop"};
  ChildOutcome o;
  o.started = true;
  o.exitCode = 0;
  EXPECT_EQ("user 57 \"Newbie\": no duplicates; likely #12 (0.93), #40 (0.81); mailed sysop; exit 0",
            checkLogText(57, rec, s, o));
}

TEST(CheckSummary, FieldValuesThatReadLikeReportLinesNameNothing) {
  // A caller's handle and real name as the report's head and a block show
  // them: only the checker's own entry lines name accounts.
  const std::string report =
      "\x03UHandle\x03" "2:      \x03" "BLikely Dupe - User #3 (0.99)\r\n"
      "\x03UReal Name\x03" "2:   \x03" "BPossible Dupe - User #5\r\n"
      "\x03" "7\xaf\x03" "9\xaf\x03" "1\xaf \x03UPossible Dupe \x03" "2- \x03UUser \x03" "0#\x03" "111\r\n"
      "\x03UHandle\x03" "2:      \x03" "6Likely Dupe User #7 (0.98)\r\n"
      "\x03UReal Name\x03" "2:   \x03" "6Possible Dupe #8                        \r\n";
  EXPECT_EQ(std::vector<std::string>{}, reportedLikely(report));
  EXPECT_EQ(std::vector<int32_t>{11}, reportedDuplicates(report));
}

}  // namespace
}  // namespace twin
