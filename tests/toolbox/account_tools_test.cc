/*
 * Tests what the toolbox shows of an account and how it edits one, on records in memory without a
 * board. accountText and recordDump must show the fields without giving away the password.
 * applyAssignments takes FIELD=VALUE texts, changes the record in place and returns the refusals,
 * an empty list meaning success. The edit tests compare whole records, so a stray change to
 * another byte is caught too.
 */
#include <gtest/gtest.h>

#include "support/board.h"
#include "toolbox/account_edit.h"
#include "toolbox/account_view.h"

namespace twin {

using namespace twin::test;

// The expected text is compared whole, so the order of the fields and the width of the labels
// count. A set flag shows its letter; the C byte 0x07 shows as ? and is listed again with its
// value.
TEST(AccountText, ShowsEveryNamedFieldAndOnlyTheMask) {
  UserRecord r = makeUser({"Alice", "Alice Cole", "555-0100", "555-0101", "SECRET", 20}, 3);
  setField(r.bytes, userField::Flag('A'), "A");
  setField(r.bytes, userField::Flag('T'), "T");
  setField(r.bytes, userField::Flag('C'), "\x07");  // neither its letter nor clear
  setField(r.bytes, userField::Extra(3), "ABC");
  setInt32(r.bytes, userField::Credits, -42);
  EXPECT_EQ("  Handle          \"Alice\"\n"
            "  Real name       \"Alice Cole\"\n"
            "  Voice phone     \"555-0100\"\n"
            "  Data phone      \"555-0101\"\n"
            "  Password        ********\n"
            "  Flags           A?T  (bytes that are no flag: C=0x07)\n"
            "  Security level  20\n"
            "  Extra 1         \"\"\n"
            "  Extra 2         \"\"\n"
            "  Extra 3         \"ABC\"\n"
            "  Extra 4         \"\"\n"
            "  Extra 5         \"\"\n"
            "  Extra 6         \"\"\n"
            "  Extra 7         \"\"\n"
            "  Extra 8         \"\"\n"
            "  Credits         -42\n",
            accountText(r));
}

TEST(AccountText, FullFieldsAndControlBytesAreShownAsGlyphs) {
  std::string full(40, 'H');
  full[39] = '\x1b';  // the last byte of the field
  // The length 5 is given because the text ends in a zero byte: 0x03, the digit 4, CR, LF and
  // 0x00.
  UserRecord r = makeUser({full, std::string("\x03" "4\r\n\x00", 5), "", "", "", 0}, 1);
  setField(r.bytes, userField::Extra(8), "123456789012");
  std::string out = accountText(r);
  // The cast matters where char is signed: the bytes of a UTF-8 glyph are 0x80 or more and would
  // compare as negative.
  for (char c : out) EXPECT_TRUE(c == '\n' || uint8_t(c) >= 0x20) << int(c);
  // The 40-character handle fills its field, and its last byte 0x1B appears as a left arrow, so
  // neither the end of the field nor the control byte is lost.
  EXPECT_NE(std::string::npos, out.find("\"" + std::string(39, 'H') + "\xe2\x86\x90\"\n"));
  EXPECT_NE(std::string::npos, out.find("\"123456789012\"\n"));
  EXPECT_NE(std::string::npos, out.find("Security level  0  (inactive)\n"));
}

TEST(RecordDump, MasksThePasswordBytes) {
  UserRecord r = makeUser({"Alice", "", "", "", "PW345678"}, 1);
  std::string dump = recordDump(r);
  EXPECT_EQ(std::string::npos, dump.find("PW345678"));
  EXPECT_EQ(std::string::npos, dump.find("50 57 33"));  // "PW3" in hex
  // 1048 / 16 is 65.5, so the last of the 66 lines is half full.
  EXPECT_EQ(66u, std::count(dump.begin(), dump.end(), '\n'));  // 1048 bytes, 16 a line
  EXPECT_EQ(0u, dump.find("0000    0  41 6c 69 63 65 20"));
  // Bytes 189..196 span two lines: the last three of 0xb0 and the first
  // five of 0xc0.
  size_t b0 = dump.find("\n00b0  176 ") + 1, c0 = dump.find("\n00c0  192 ") + 1;
  // A line starts with 10 characters of offsets, then takes 3 for each byte. The password begins
  // at byte 189, which is 189 - 176 = 13 bytes into this line; its three masked bytes take 9
  // characters.
  EXPECT_EQ(" 2a 2a 2a", dump.substr(b0 + 10 + 13 * 3, 9));
  EXPECT_EQ(" 2a 2a 2a 2a 2a", dump.substr(c0 + 10, 15));
}

TEST(ApplyAssignments, ChangesOnlyTheNamedFields) {
  struct Case {
    std::vector<std::string> assignments;
    // Makes the expected change directly on the record, without the parser under test.
    void (*expect)(UserRecord&);
  };
  const Case cases[] = {
      {{"sl=20"}, [](UserRecord& r) { setInt16(r.bytes, userField::SecurityLevel, 20); }},
      {{"SL=-32768"}, [](UserRecord& r) { setInt16(r.bytes, userField::SecurityLevel, -32768); }},
      {{"credits=2147483647"}, [](UserRecord& r) { setInt32(r.bytes, userField::Credits, 2147483647); }},
      {{"flags=+T-X"}, [](UserRecord& r) { setField(r.bytes, userField::Flag('T'), "T"); }},
      {{"flags=-A+bc"},
       [](UserRecord& r) {
         setField(r.bytes, userField::Flag('A'), " ");
         setField(r.bytes, userField::Flag('B'), "B");
         setField(r.bytes, userField::Flag('C'), "C");
       }},
      {{"extra3=ABC"}, [](UserRecord& r) { setField(r.bytes, userField::Extra(3), "ABC"); }},
      {{"extra8=123456789012"}, [](UserRecord& r) { setField(r.bytes, userField::Extra(8), "123456789012"); }},
      {{"extra1="}, [](UserRecord& r) { setField(r.bytes, userField::Extra(1), ""); }},
      {{"extra2=Jos\xc3\xa9"}, [](UserRecord& r) { setField(r.bytes, userField::Extra(2), "Jos\x82"); }},
      // In order: the last assignment of a field holds.
      {{"sl=5", "sl=6"}, [](UserRecord& r) { setInt16(r.bytes, userField::SecurityLevel, 6); }},
  };
  for (const Case& c : cases) {
    UserRecord r = makeUser({"Alice", "A", "1", "2", "pw", 10}, 7);
    setField(r.bytes, userField::Flag('A'), "A");
    setField(r.bytes, userField::Flag('X'), "X");
    // A value to start from, so that "extra1=" has something to clear.
    setField(r.bytes, userField::Extra(1), "old");
    UserRecord want = r;
    // The row "flags=+T-X" also clears X, which its own function leaves out; in the other rows X
    // must stay set.
    setField(want.bytes, userField::Flag('X'), c.assignments[0] == "flags=+T-X" ? " " : "X");
    c.expect(want);
    EXPECT_TRUE(applyAssignments(r, c.assignments).empty()) << c.assignments[0];
    EXPECT_TRUE(r.bytes == want.bytes) << c.assignments[0];
  }
}

// Number rows lie one past the range or are no whole number. The password is refused as an unknown
// field, so it cannot be set this way.
TEST(ApplyAssignments, RefusesBadValuesNamingThem) {
  struct Case {
    const char* assignment;
    const char* message;
  };
  const Case cases[] = {
      {"sl=32768", "sl \"32768\" is not a whole number from -32768 to 32767"},
      {"sl=ten", "sl \"ten\" is not a whole number from -32768 to 32767"},
      {"sl=", "sl \"\" is not a whole number from -32768 to 32767"},
      {"sl=5x", "sl \"5x\" is not a whole number from -32768 to 32767"},
      {"credits=2147483648", "credits \"2147483648\" is not a whole number from -2147483648 to 2147483647"},
      {"flags=T", "flags \"T\" is not + or - followed by flag letters A to Z, such as +T-X"},
      {"flags=+", "flags \"+\" is not + or - followed by flag letters A to Z, such as +T-X"},
      {"flags=+T1", "flags \"+T1\" is not + or - followed by flag letters A to Z, such as +T-X"},
      {"extra3=ABCDEFGHIJKLM", "extra3 \"ABCDEFGHIJKLM\" is 13 characters long; the field holds 12"},
      {"extra9=A", "unknown field \"extra9\" (sl, credits, flags, extra1 to extra8)"},
      {"extra1=A\x1b[2J", "extra1 \"A\xe2\x86\x90[2J\" holds the control character U+001B"},
      {"password=x", "unknown field \"password\" (sl, credits, flags, extra1 to extra8)"},
      {"sl", "\"sl\" is not FIELD=VALUE"},
  };
  for (const Case& c : cases) {
    UserRecord r = makeUser({"Alice", "", "", "", ""}, 2);
    UserRecord before = r;
    std::vector<std::string> refused = applyAssignments(r, {c.assignment});
    ASSERT_EQ(1u, refused.size()) << c.assignment;
    EXPECT_EQ(c.message, refused[0]);
    // A refused assignment leaves no part of itself behind: in "flags=+T1" the T is valid, yet it
    // must not be set.
    EXPECT_TRUE(r.bytes == before.bytes) << c.assignment;
  }
}

}  // namespace twin
