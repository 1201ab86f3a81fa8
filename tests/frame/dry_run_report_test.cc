// The dry run's report of changed accounts, field by field.
#include "frame/dry_run_report.h"

#include <gtest/gtest.h>

#include "host/record_fields.h"
#include "support/board.h"

namespace twin {
namespace {

using namespace twin::test;

// The explicit length keeps zero bytes inside the record, so the whole record is compared.
std::string bytesOf(const UserRecord& r) { return std::string(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size()); }

// The expected text must match in full, so an extra or missing change fails the case.
struct ChangeCase {
  const char* name;
  std::function<void(UserRecord&)> change;
  const char* expected;
};

// Flipping a bit with ^= 1 changes the byte whatever it held, so bytes 1000 and 1001 must count as
// 2.
const ChangeCase kChanges[] = {
    {"nothing", [](UserRecord&) {}, ""},
    {"twitted",
     [](UserRecord& r) {
       setInt16(r.bytes, userField::SecurityLevel, 5);
       setField(r.bytes, userField::Flag('T'), "T");
       setInt32(r.bytes, userField::Credits, 0);
     },
     "user 2 Dark Knight: security level 20 -> 5, flag T on, credits 100 -> 0"},
    {"flag off and an extra",
     [](UserRecord& r) {
       // A blank in the flag's place means off; the letter itself means on.
       setField(r.bytes, userField::Flag('A'), " ");
       setField(r.bytes, userField::Extra(3), "TWIT");
     },
     "user 2 Dark Knight: flag A off, extra 3 \"old3\" -> \"TWIT\""},
    {"a password is never shown", [](UserRecord& r) { setField(r.bytes, userField::Password, "secret"); },
     "user 2 Dark Knight: password changed"},
    {"bytes outside the named fields", [](UserRecord& r) { r.bytes[1000] ^= 1; r.bytes[1001] ^= 1; },
     "user 2 Dark Knight: 2 other bytes changed"},
};

TEST(DryRunReport, AccountChangesAreNamedFieldByField) {
  UserRecord before = makeUser({"Dark Knight", "Tom Baker", "555-0100", "", "pw", 20}, 2);
  // All 26 flags are blanked first, so A is the only one on: setting T and clearing A are then
  // both real changes.
  setField(before.bytes, userField::Flags, std::string(26, ' '));
  setField(before.bytes, userField::Flag('A'), "A");
  setField(before.bytes, userField::Extra(3), "old3");
  for (const ChangeCase& c : kChanges) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case keeps earlier changes from adding up.
    UserRecord after = before;
    c.change(after);
    EXPECT_EQ(c.expected, accountChanges(2, bytesOf(before), bytesOf(after)));
  }
}

TEST(DryRunReport, NothingWhenNothingWouldChange) {
  FileSystem fs;
  // The dry run is started but no file is written, so the report must be empty, without even a
  // heading.
  startDryRun(fs);
  EXPECT_EQ("", dryRunReport(fs));
}

}  // namespace
}  // namespace twin
