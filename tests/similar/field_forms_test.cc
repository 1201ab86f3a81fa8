// The normalisers and comparisons of single fields.
#include <gtest/gtest.h>

#include <random>

#include "similar/field_forms.h"
#include "similar/given_names.h"
#include "similar/text_distance.h"

namespace twin {
namespace {

constexpr auto kNone = std::nullopt;

TEST(TextDistance, EditsJaroWinklerAndSoundex) {
  EXPECT_EQ(0, editDistance("ROBERT", "ROBERT"));
  EXPECT_EQ(1, editDistance("ROBERT", "ROBRT"));
  EXPECT_EQ(1, editDistance("SMITH", "SMIHT"));  // two neighbours swapped count once
  EXPECT_EQ(2, editDistance("SMITH", "SMYTHE"));
  EXPECT_EQ(3, editDistance("", "ABC"));
  // The bounded form agrees up to its bound, also after cutting equal ends.
  struct Bounded {
    const char *a, *b;
    int most, want;
  } bounded[] = {{"DARKKNIGHT", "DARKNIGHT", 2, 1}, {"XABCY", "XBACY", 2, 1}, {"ABCDEFGH", "ABCDXYGH", 2, 2},
                 {"ABCDEFGH", "AXCDXYGH", 2, 3}, {"SHORT", "SHORTER!", 2, 3}, {"SAME", "SAME", 1, 0}};
  for (const Bounded& c : bounded) EXPECT_EQ(c.want, editDistanceUpTo(c.a, c.b, c.most)) << c.a << " " << c.b;
  EXPECT_NEAR(0.961, jaroWinkler("MARTHA", "MARHTA"), 0.001);
  EXPECT_NEAR(0.840, jaroWinkler("DWAYNE", "DUANE"), 0.001);
  EXPECT_EQ(0.0, jaroWinkler("ABC", "XYZ"));
  EXPECT_EQ("R163", soundex("ROBERT"));
  EXPECT_EQ("R163", soundex("RUPERT"));
  EXPECT_EQ("A261", soundex("ASHCRAFT"));  // H does not part S and C
  EXPECT_EQ("T522", soundex("TYMCZAK"));
  EXPECT_EQ("P236", soundex("PFISTER"));
  EXPECT_EQ("", soundex("123"));
}

// The bounded distance is the full one cut at the bound, on texts of few
// letters (many near misses, swaps and repeats) of every length up to 12;
// the second alphabet pairs bytes alike in their low six bits ('!' and
// 'a', 'A' and 0x81).
TEST(TextDistance, BoundedAgreesWithFullOnRandomTexts) {
  for (const std::string letters : {"ABC", "A!a\x81"}) {
    std::mt19937 rng(7);
    auto letter = [&] { return letters[rng() % letters.size()]; };
    auto text = [&] {
      std::string s(rng() % 13, 'A');
      for (char& c : s) c = letter();
      return s;
    };
    for (int round = 0; round < 20000; ++round) {
      const std::string a = text();
      std::string b = round % 2 ? text() : a;
      // Half the pairs: a few edits of a, so that small distances are common.
      if (round % 2 == 0)
        for (unsigned e = rng() % 4; e > 0 && !b.empty(); --e) b[rng() % b.size()] = letter();
      const int most = int(rng() % 4);
      ASSERT_EQ(std::min(editDistance(a, b), most + 1), editDistanceUpTo(a, b, most))
          << a << " " << b << " " << most;
    }
  }
}

TEST(GivenNames, TableHoldsSeveralHundredPairsBothWays) {
  EXPECT_GE(givenNamePairCount(), 400u);
  struct Pair {
    const char *a, *b;
  };
  for (Pair p : {Pair{"BOB", "ROBERT"}, {"LIZ", "ELIZABETH"}, {"BILL", "WILLIAM"}, {"PEGGY", "MARGARET"},
                 {"BETSY", "LIZ"}, {"AL", "ALFRED"}, {"AL", "ALBERT"}}) {
    std::vector<uint16_t> a = givenNameFamilies(p.a), b = givenNameFamilies(p.b);
    bool shared = false;
    for (uint16_t f : a) shared = shared || std::find(b.begin(), b.end(), f) != b.end();
    EXPECT_TRUE(shared) << p.a << " " << p.b;
  }
  EXPECT_TRUE(givenNameFamilies("ZORBLAX").empty());
}

TEST(FieldForms, PhoneDigits) {
  EXPECT_EQ("5551234567", phoneDigits("(555)123-4567"));
  EXPECT_EQ("5551234567", phoneDigits("1-555-123-4567"));
  EXPECT_EQ("1234567", phoneDigits("123-4567"));
  EXPECT_EQ("", phoneDigits("555-12"));  // too short to say anything
  EXPECT_EQ("", phoneDigits(""));
}

TEST(FieldForms, ComparePhones) {
  struct Case {
    const char *a, *b;
    std::optional<EvidenceKind> want;
  } cases[] = {
      {"5551234567", "5551234567", EvidenceKind::SameDigits},
      {"1234567", "5551234567", EvidenceKind::AreaCode},
      {"5551234567", "1234567", EvidenceKind::AreaCode},
      {"4441234567", "5551234567", EvidenceKind::OtherAreaCode},
      {"5551234567", "5551234568", EvidenceKind::OneDigit},
      {"5551234567", "5551243567", EvidenceKind::SwappedDigits},
      {"5551234567", "5551234576", EvidenceKind::SwappedDigits},
      {"5551234567", "5551234499", kNone},
      {"5551234567", "6551234568", kNone},  // area code and line both differ
      {"5551234567", "5552134567", EvidenceKind::SwappedDigits},
      {"1234567", "1234568", EvidenceKind::OneDigit},
      // Seven digits against ten: the local numbers compared.
      {"1234567", "5551234568", EvidenceKind::OneDigit},
      {"5551243567", "1234567", EvidenceKind::SwappedDigits},
      {"1234567", "5559994568", kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, comparePhones(c.a, c.b)) << c.a << " " << c.b;
}

TEST(FieldForms, NameFormReadsOrderTitlesAndPunctuation) {
  NameForm n = nameForm("SMITH, Robert J.");
  EXPECT_EQ("ROBERT", n.given);
  EXPECT_EQ("SMITH", n.surname);
  EXPECT_EQ(std::vector<std::string>{"J"}, n.middles);
  n = nameForm("Mr. Patrick O'Brien Jr");
  EXPECT_EQ("PATRICK", n.given);
  EXPECT_EQ("OBRIEN", n.surname);
  EXPECT_TRUE(n.reversible);
  n = nameForm("Cher");
  EXPECT_EQ("", n.given);
  EXPECT_EQ("CHER", n.surname);
  EXPECT_EQ("", nameForm("  ., ").surname);
  // A surname's particles join the word after them, never a given name.
  n = nameForm("Ludwig van der Rohe");
  EXPECT_EQ("LUDWIG", n.given);
  EXPECT_EQ("VANDERROHE", n.surname);
  EXPECT_TRUE(n.middles.empty());
  n = nameForm("Van Morrison");
  EXPECT_EQ("VAN", n.given);
  EXPECT_EQ("MORRISON", n.surname);
  n = nameForm("Anna Maria de la Cruz");
  EXPECT_EQ(std::vector<std::string>{"MARIA"}, n.middles);
  EXPECT_EQ("DELACRUZ", n.surname);
}

TEST(FieldForms, CompareNames) {
  struct Case {
    const char *a, *b;
    std::optional<EvidenceKind> want;
  } cases[] = {
      {"Robert Smith", "SMITH, Robert", EvidenceKind::SameName},
      {"Robert Smith", "robert  smith.", EvidenceKind::SameName},
      {"Robert Smith", "Smith Robert", EvidenceKind::SameName},
      {"Robert Smith", "Bob Smith", EvidenceKind::Nickname},
      {"Elizabeth Taylor", "Taylor, Liz", EvidenceKind::Nickname},
      {"Margaret Hughes", "Peggy Hughes", EvidenceKind::Nickname},
      {"Robert Smith", "R. Smith", EvidenceKind::Initial},
      {"Robert Smith", "Robert James Smith", EvidenceKind::MiddleName},
      {"Robert J Smith", "Robert James Smith", EvidenceKind::MiddleName},
      {"Robert Smith", "Robrt Smith", EvidenceKind::NameTypo},
      {"Robert Smith", "Robert Smiht", EvidenceKind::NameTypo},
      {"Robert Quartermaine", "Robert Quatermain", EvidenceKind::NameTypo},
      {"Robert Smith", "Robert Smyth", EvidenceKind::NameTypo},
      {"Amy Ruloley", "Amz Ruloley", EvidenceKind::NameTypo},  // one error in a short given name
      {"Amy Ruloley", "Ruloley, Amz", EvidenceKind::NameTypo},
      {"Amy Ruloley", "Ann Ruloley", EvidenceKind::OtherGivenName},  // two names the table knows
      {"Amy Ruloley", "Amz Rulolez", kNone},  // a short given name's error under another surname
      {"Robert Meyer", "Robert Maier", EvidenceKind::SoundsAlike},
      {"Robert Smith", "Alice Smith", EvidenceKind::OtherGivenName},
      {"Robert Smith", "A. Smith", EvidenceKind::OtherGivenName},  // an initial of another name
      {"R. Smith", "A Smith", EvidenceKind::OtherGivenName},
      {"Robert Smith", "Robert Jones", kNone},
      {"Robert Smith", "Alice Jones", kNone},
      {"Cher", "CHER", EvidenceKind::SameName},
      // A surname of several words written as one or before a comma.
      {"Seth de Bono", "Seth Debono", EvidenceKind::SameName},
      {"Jamie Van Galen", "Van Galen, Jamie", EvidenceKind::SameName},
      {"Jessica Mac Kinder", "Jessica Mackinder", EvidenceKind::SameName},
      {"Jessica Mac Kinder", "Jessica Mackindre", EvidenceKind::NameTypo},
      // A space inserted into a word: read with the two words joined.
      {"Amber Blackwell", "Amber Black Well", EvidenceKind::SameName},
      {"Imogen Braithw Aite", "Imogen Braithwaite", EvidenceKind::SameName},
      {"Blackwell", "Black Well", EvidenceKind::SameName},
      {"Briony Dunst Ohe", "Briongy Dunstone", EvidenceKind::NameTypo},
      {"Braitwaite Imogen", "Imogen Braithw Aite", EvidenceKind::NameTypo},
      {"Robert J Smith", "Robert Smith", EvidenceKind::MiddleName},  // not RobertJ Smith
      {"Catherine K. Smith", "Smith, Katherine", EvidenceKind::OtherGivenName},  // not CatherineK
      // A name of one word against one part of a longer one.
      {"Morrison", "Grace Morrison", EvidenceKind::NamePart},
      {"Grace Morrison", "Morrison", EvidenceKind::NamePart},
      {"Dominic", "Dominic Flockhart", EvidenceKind::NamePart},
      {"Morrison", "Grace Anne Morrisn", EvidenceKind::NamePart},
      {"Grace", "Grace Anne Morrison", kNone},  // the given name of three words is no surname
      {"Morrison", "Grace Jones", kNone},
      // Typing errors in both parts, also reversed.
      {"Dansiel Jardine", "Daniel Jardnie", EvidenceKind::NameTypo},
      {"Annabdlle Weetra", "Annabelle Weerta", EvidenceKind::NameTypo},
      {"Sach Jasmwine", "Jasmine Sah", EvidenceKind::NameTypo},
      {"Webb Sam", "Sma Webb", EvidenceKind::NameTypo},
      {"Mark Jones", "Mary Jonse", kNone},  // two given names the table knows
      {"Robert Smith", "Alice Smyth", kNone},
  };
  for (const Case& c : cases) {
    std::optional<NameLink> got = compareNames(nameForm(c.a), nameForm(c.b));
    std::optional<EvidenceKind> kind = got ? std::optional(got->kind) : std::nullopt;
    EXPECT_EQ(c.want, kind) << c.a << " / " << c.b;
  }
}

TEST(FieldForms, CompareNamesSaysTheReadingAndTheFurtherTypo) {
  struct Case {
    const char *a, *b;
    int joinedA, joinedB;
    bool extraTypo;
    const char* reading;  // the joined name's given name and surname
  } cases[] = {
      {"Amber Black Well", "Amber Blackwell", 1, -1, false, "AMBER|BLACKWELL"},
      {"Briony Dunstone", "Briony Dunst Ohe", -1, 1, false, "BRIONY|DUNSTOHE"},
      {"Briongy Dunstone", "Briony Dunst Ohe", -1, 1, true, "BRIONY|DUNSTOHE"},
      {"Katel Byn Colegte", "Katelyn Colegate", 0, -1, true, "KATELBYN|COLEGTE"},
      {"Dansiel Jardine", "Daniel Jardnie", -1, -1, true, ""},
      {"Robert Smith", "Robert Smyth", -1, -1, false, ""},
      {"Morrison", "Grace Morrisn", -1, -1, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    const NameForm a = nameForm(c.a), b = nameForm(c.b);
    std::optional<NameLink> got = compareNames(a, b);
    ASSERT_TRUE(got);
    EXPECT_EQ(c.joinedA, got->joinedA);
    EXPECT_EQ(c.joinedB, got->joinedB);
    EXPECT_EQ(c.extraTypo, got->extraTypo);
    if (got->joinedA >= 0 || got->joinedB >= 0) {
      const NameForm j = got->joinedA >= 0 ? joinedName(a, size_t(got->joinedA)) : joinedName(b, size_t(got->joinedB));
      EXPECT_EQ(c.reading, j.given + "|" + j.surname);
      EXPECT_TRUE(j.reversible);
    }
  }
  // Only readings of three words or more whose joined words have two
  // letters or more are keyed.
  EXPECT_EQ((std::vector<size_t>{0, 1}), keyedJoins(nameForm("Amber Black Well")));
  EXPECT_EQ((std::vector<size_t>{}), keyedJoins(nameForm("Robert J. Smith")));
  EXPECT_EQ((std::vector<size_t>{}), keyedJoins(nameForm("Amber Blackwell")));
}

TEST(FieldForms, FoldAndCompareHandles) {
  EXPECT_EQ("DARKKNIGHT", foldHandle("DarkKnight"));
  EXPECT_EQ("DARKKNIGHT", foldHandle("Dark_Knight2"));
  EXPECT_EQ("DARKKNIGHT", foldHandle("D4rkKn1ght"));
  EXPECT_EQ("SIEEPER", foldHandle("5l33per"));
  EXPECT_EQ("", foldHandle("X1"));  // too little left to compare
  EXPECT_EQ("R2D", foldHandle("R2D2"));
  // The whole fold keeps the trailing number as it is.
  EXPECT_EQ("RED326", foldHandleWhole("Red_326"));
  EXPECT_EQ("RED326", foldHandleWhole("r3d326"));
  EXPECT_EQ("DARKKNIGHT", foldHandleWhole("Dark Knight"));
  EXPECT_EQ("", foldHandleWhole("X1"));
  struct Case {
    const char *a, *b;
    std::optional<EvidenceKind> want;
  } cases[] = {
      {"Dark Knight", "d4rk_kn1ght99", EvidenceKind::HandleFolded},
      {"DarkKnight", "DarkKnigt", EvidenceKind::HandleTypo},
      {"DarkKnight", "DrakKnihgt", EvidenceKind::HandleTypo},
      {"Zap", "Zip", kNone},  // a short handle one letter off is another handle
      {"DarkKnight", "WhiteKnight", kNone},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.want, compareHandles(foldHandle(c.a), foldHandle(c.b))) << c.a << " " << c.b;
}

TEST(FieldForms, ComparePasswords) {
  struct Case {
    const char *a, *b;
    std::optional<EvidenceKind> want;
  } cases[] = {
      {"SECRET", "SECRET", EvidenceKind::PasswordCase},
      {"SECRET", "SECRET1", EvidenceKind::PasswordTrailingDigit},
      {"SECRET12", "SECRET3", EvidenceKind::PasswordTrailingDigit},
      {"SECRET", "SECRAT", EvidenceKind::PasswordOneChar},
      {"SECRET", "SCERET", EvidenceKind::PasswordOneChar},
      {"ABC", "ABD", kNone},
      {"SECRET", "PASSWORD", kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, comparePasswords(c.a, c.b)) << c.a << " " << c.b;
}

}  // namespace
}  // namespace twin
