// The engine on boards of unrelated filler with planted pairs: which
// evidence each kind of near-duplicate shows, how scores order, and that
// the result does not depend on threads or on asking for one account.
#include <gtest/gtest.h>

#include <algorithm>

#include "similar/similar_engine.h"
#include "similar_board.h"

namespace twin {
namespace {

using test::Fields;

// The pair of the two last accounts, if the engine found it.
std::optional<SimilarPair> lastPair(const std::vector<CompactAccount>& accounts, const BoardSettings& config,
                                    SimilarOptions o = {}) {
  o.minScore = 0;
  const int32_t a = int32_t(accounts.size()) - 1, b = int32_t(accounts.size());
  for (const SimilarPair& p : findSimilarPairs(accounts, config, o))
    if (p.a == a && p.b == b) return p;
  return std::nullopt;
}

bool hasKind(const SimilarPair& p, EvidenceKind k) {
  return std::any_of(p.evidence.begin(), p.evidence.end(), [k](const Evidence& e) { return e.kind == k; });
}

struct PlantCase {
  const char* name;
  Fields a, b;
  std::vector<EvidenceKind> kinds;  // every one must be among the evidence
  bool likely;                      // at or above the default score
};

void PrintTo(const PlantCase& c, std::ostream* os) { *os << c.name; }

class PlantedPair : public testing::TestWithParam<PlantCase> {};

TEST_P(PlantedPair, ShowsItsEvidenceAndScore) {
  const PlantCase& c = GetParam();
  // A board of some size: on a small one every value is rare, and a
  // single weak link looks stronger than it is.
  static const std::vector<CompactAccount> filler = test::fillerAccounts(20000);
  std::vector<CompactAccount> accounts = filler;
  accounts.push_back(test::compactOf(c.a));
  accounts.push_back(test::compactOf(c.b));
  std::optional<SimilarPair> p = lastPair(accounts, BoardSettings{});
  if (c.kinds.empty()) {
    EXPECT_FALSE(p && p->score >= kDefaultMinScore);
    return;
  }
  ASSERT_TRUE(p) << "pair not found";
  for (EvidenceKind k : c.kinds) EXPECT_TRUE(hasKind(*p, k)) << kindName(k);
  EXPECT_EQ(c.likely, p->score >= kDefaultMinScore) << p->score;
  EXPECT_EQ(0, p->exactReasons);
}

const PlantCase kPlanted[] = {
    {"PhoneFormatting", {"Alpha", "Ann Arbor", "555-123-4567"}, {"Omega", "Otto Brisk", "(555)1234567"},
     {EvidenceKind::SameDigits}, true},
    {"PhoneAreaCode", {"Alpha", "Ann Arbor", "555-123-4567"}, {"Omega", "Otto Brisk", "123-4567"},
     {EvidenceKind::AreaCode}, false},  // seven digits are one's own only within an area code
    {"PhoneVoiceData", {"Alpha", "Ann Arbor", "555-123-4567", "555-987-6543"},
     {"Omega", "Otto Brisk", "5559876543", "5551234560"}, {EvidenceKind::VoiceData}, true},
    {"PhoneOneDigitAlone", {"Alpha", "Ann Arbor", "555-123-4567"}, {"Omega", "Otto Brisk", "555-123-4568"},
     {EvidenceKind::OneDigit}, false},
    {"PhoneSwapAndNickname", {"Alpha", "Robert Smith", "555-123-4567"}, {"Omega", "Bob Smith", "555-123-4657"},
     {EvidenceKind::SwappedDigits, EvidenceKind::Nickname}, true},
    {"NameOrder", {"Alpha", "Zebulon Quartermaine"}, {"Omega", "QUARTERMAINE, Zebulon"}, {EvidenceKind::SameName},
     true},
    {"RareNickname", {"Alpha", "Zebulon Quartermaine"}, {"Omega", "Zeb Quartermaine"}, {EvidenceKind::Nickname},
     true},
    {"RareTypo", {"Alpha", "Zebulon Quartermaine"}, {"Omega", "Zebulon Quatermaine"}, {EvidenceKind::NameTypo},
     true},
    {"RareMiddleName", {"Alpha", "Zebulon Quartermaine"}, {"Omega", "Zebulon K. Quartermaine"},
     {EvidenceKind::MiddleName}, true},
    {"InitialAlone", {"Alpha", "Zebulon Quartermaine"}, {"Omega", "Z Quartermaine"}, {EvidenceKind::Initial}, false},
    {"HandleLookAlike", {"DarkKnight", "Ann Arbor"}, {"D4rk_Kn1ght2", "Otto Brisk"}, {EvidenceKind::HandleFolded},
     false},  // a handle alone, however rare, stays below the default
    {"HandleTypoAlone", {"DarkKnight", "Ann Arbor"}, {"DarkKnigth", "Otto Brisk"}, {EvidenceKind::HandleTypo},
     false},
    {"HandleTypoAndPassword", {"DarkKnight", "Ann Arbor", "", "", "MARLIN"},
     {"DarkKnigth", "Otto Brisk", "", "", "MARLIN7"},
     {EvidenceKind::HandleTypo, EvidenceKind::PasswordTrailingDigit}, true},  // two weak links in two fields
    {"InitialAndPhoneDigit", {"Alpha", "Zebulon Quartermaine", "555-123-4567"},
     {"Omega", "Z Quartermaine", "555-123-4568"}, {EvidenceKind::Initial, EvidenceKind::OneDigit}, true},
    {"HandleTypoAndPhoneSwap", {"DarkKnight", "Ann Arbor", "555-123-4567"},
     {"DarkKnigth", "Otto Brisk", "555-123-4657"}, {EvidenceKind::HandleTypo, EvidenceKind::SwappedDigits}, true},
    {"PasswordOneCharAndPhoneDigit", {"Alpha", "Ann Arbor", "555-123-4567", "", "ZQXWVUT"},
     {"Omega", "Otto Brisk", "555-123-4568", "", "ZQXWVUS"},
     {EvidenceKind::PasswordOneChar, EvidenceKind::OneDigit}, true},
    {"PasswordCutByTheFieldAfterAnInsertAndPhoneDigit", {"Alpha", "Ann Arbor", "555-123-4567", "", "EFHJHUBW"},
     {"Omega", "Otto Brisk", "555-123-4568", "", "EFFHJHUB"},
     {EvidenceKind::PasswordOneChar, EvidenceKind::OneDigit}, true},
    {"HandleKeepsItsNumberAndPassword", {"Red_326", "Ann Arbor", "", "", "ZQXWVUT"},
     {"r3d326", "Otto Brisk", "", "", "ZQXWVUS"}, {EvidenceKind::HandleFolded, EvidenceKind::PasswordOneChar}, true},
    {"HandleLookAlikeEndingItsWordsAndPassword", {"Knight924", "Ann Arbor", "", "", "ZQXWVUT"},
     {"Knigh792450", "Otto Brisk", "", "", "ZQXWVUS"},
     {EvidenceKind::HandleFolded, EvidenceKind::PasswordOneChar}, true},
    {"SevenDigitsAgainstTenWithADigitChangedAndInitial", {"Alpha", "Zebulon Quartermaine", "123-4567"},
     {"Omega", "Z Quartermaine", "555-123-4568"}, {EvidenceKind::Initial, EvidenceKind::OneDigit}, true},
    {"HandleTypoKeepingItsNumber", {"Cobra137", "Ann Arbor"}, {"Cbra137", "Otto Brisk"}, {EvidenceKind::HandleTypo},
     false},
    {"PasswordOneCharAlone", {"Alpha", "Ann Arbor", "", "", "ZQXWVUT"}, {"Omega", "Otto Brisk", "", "", "ZQXWVUS"},
     {EvidenceKind::PasswordOneChar}, false},
    {"RelativesSharingAPhone", {"Alpha", "Robert Quartermaine", "555-123-4567"},
     {"Omega", "Alice Quartermaine", "555.123.4567"}, {EvidenceKind::OtherGivenName, EvidenceKind::SameDigits},
     false},
    {"RelativeWithAnInitialSharingAPhone", {"Alpha", "Robert Quartermaine", "555-123-4567"},
     {"Omega", "A. Quartermaine", "555.123.4567"}, {EvidenceKind::OtherGivenName, EvidenceKind::SameDigits}, false},
    {"RareNameWithASpaceInserted", {"Alpha", "Zebulon Quarter Maine"}, {"Omega", "Zebulon Quartermaine"},
     {EvidenceKind::SameName}, true},
    {"RareSurnameAloneAndPhoneDigit", {"Alpha", "Quartermaine", "555-123-4567"},
     {"Omega", "Zebulon Quartermaine", "555-123-4568"}, {EvidenceKind::NamePart, EvidenceKind::OneDigit}, true},
    {"RareSurnameAlone", {"Alpha", "Quartermaine"}, {"Omega", "Zebulon Quartermaine"}, {EvidenceKind::NamePart},
     false},
    {"RareNameTypedWrongInBothParts", {"Alpha", "Zebulon Quartermaine"}, {"Omega", "Zebulom Quartermane"},
     {EvidenceKind::NameTypo}, false},
    {"BlankFieldsAreNoEvidence", {"Alpha", "", "", "", ""}, {"Omega", "", "", "", ""}, {}, false},
    {"NewEverything", {"Alpha", "Ann Arbor", "555-123-4567", "", "ONE"}, {"Omega", "Otto Brisk", "777-000-1111", "", "TWO"},
     {}, false},
};

INSTANTIATE_TEST_SUITE_P(Kinds, PlantedPair, testing::ValuesIn(kPlanted),
                         [](const testing::TestParamInfo<PlantCase>& i) { return std::string(i.param.name); });

// A board where many share an exchange, handle words, a surname and
// common passwords: pairs of strangers that meet only in those values.
const std::vector<CompactAccount>& crowdedBoard() {
  static const std::vector<CompactAccount> board = [] {
    std::vector<CompactAccount> accounts = test::fillerAccounts(20000);
    uint64_t seed = 41;
    const char* words[] = {"Dark", "Night", "Wolf", "Star"};
    const char* given[] = {"John", "Mary", "Robert", "Linda", "James"};
    for (int i = 0; i < 400; ++i) {
      Fields f;
      f.handle = std::string(words[i % 4]) + words[(i / 4) % 4] + test::randomDigits(seed, 2);
      f.realName = i % 3 ? std::string(given[i % 5]) + " Smith" : "Smith, " + std::string(given[i % 5]);
      f.voice = "555-200-" + test::randomDigits(seed, 4);
      f.password = i % 2 ? "PASSWORD" : "PASSWORD" + test::randomDigits(seed, 1);
      accounts.push_back(test::compactOf(f));
    }
    return accounts;
  }();
  return board;
}

struct NegativeCase {
  const char* name;
  Fields a, b;
};

void PrintTo(const NegativeCase& c, std::ostream* os) { *os << c.name; }

class HardNegative : public testing::TestWithParam<NegativeCase> {};

TEST_P(HardNegative, StaysBelowTheDefault) {
  std::vector<CompactAccount> accounts = crowdedBoard();
  accounts.push_back(test::compactOf(GetParam().a));
  accounts.push_back(test::compactOf(GetParam().b));
  std::optional<SimilarPair> p = lastPair(accounts, BoardSettings{});
  EXPECT_FALSE(p && p->score >= kDefaultMinScore) << p->score;
}

const NegativeCase kNegatives[] = {
    {"NamesakesInAnotherOrder", {"Alpha", "John Smith", "777-301-1111"}, {"Omega", "Smith, John", "777-402-2222"}},
    {"NamesakeWithAMiddleInitial", {"Alpha", "Mary Smith"}, {"Omega", "Mary K. Smith"}},
    {"NeighboursInACrowdedExchange", {"Alpha", "Ann Arbor", "555-200-1234"}, {"Omega", "Otto Brisk", "555-200-1235"}},
    {"CommonHandleWordsAndExchange", {"DarkWolf17", "Ann Arbor", "555-200-4321"},
     {"Dark_Wolf", "Otto Brisk", "555-200-4312"}},
    {"CommonPasswordsAndSurname", {"Alpha", "Linda Smith", "", "", "PASSWORD"},
     {"Omega", "L. Smith", "", "", "PASSWORD7"}},
    {"RelativesOfOneHousehold", {"Alpha", "Robert Smith", "555-200-9999"}, {"Omega", "Mary Smith", "(555)2009999"}},
    {"CommonHandleWordsWithAnotherNumber", {"DarkWolf887", "Ann Arbor", "555-200-4321"},
     {"D4rk_Wolf123", "Otto Brisk", "555-200-4312"}},
    {"LookAlikeEndingCommonWordsWithAnotherNumber", {"StarNight12", "Ann Arbor", "555-200-4321"},
     {"St4rNigh7345", "Otto Brisk", "555-200-4312"}},
    {"SevenDigitsAgainstTenInACrowdedExchange", {"Alpha", "Linda Smith", "200-1234"},
     {"Omega", "L. Smith", "555-200-1235"}},
    {"CommonHandleWordsWithANumberOneOffInACrowdedExchange", {"DarkWolf58", "Ann Arbor", "555-200-4321"},
     {"DarkWolf59", "Otto Brisk", "555-200-4312"}},
    {"HandleNumberLengthenedAlone", {"DarkWolf887", "Ann Arbor"}, {"D4rkWolf88798", "Otto Brisk"}},
    {"HandleNumberTypedWithALetterAlone", {"DarkWolf274", "Ann Arbor"}, {"DarkWolf27w", "Otto Brisk"}},
    {"HandleNumbersSharingTwoDigitsInACrowdedExchange", {"DarkWolf887", "Ann Arbor", "555-200-4321"},
     {"DarkWolf8812", "Otto Brisk", "555-200-4322"}},
    // Handles made of their own given names repeat what the names say.
    {"HandlesOfGivenNamesAlikeUnderOneSurname", {"BryanRapid", "Bryan Smith", "777-301-1111"},
     {"BrianRapid", "Brian Smith", "777-402-2222"}},
    {"HandlesOfOneGivenNameAndOtherWords", {"ThomasLone", "Thomas Smith"}, {"ThomasIron", "Smith, Thomas"}},
};

INSTANTIATE_TEST_SUITE_P(Crowds, HardNegative, testing::ValuesIn(kNegatives),
                         [](const testing::TestParamInfo<NegativeCase>& i) { return std::string(i.param.name); });

// Second accounts varied a little in two fields at once, on the crowded
// board: the handle's words are common there, its number is not.
class CrowdedPositive : public testing::TestWithParam<PlantCase> {};

TEST_P(CrowdedPositive, RisesAboveTheDefault) {
  const PlantCase& c = GetParam();
  std::vector<CompactAccount> accounts = crowdedBoard();
  accounts.push_back(test::compactOf(c.a));
  accounts.push_back(test::compactOf(c.b));
  std::optional<SimilarPair> p = lastPair(accounts, BoardSettings{});
  ASSERT_TRUE(p) << "pair not found";
  for (EvidenceKind k : c.kinds) EXPECT_TRUE(hasKind(*p, k)) << kindName(k);
  EXPECT_EQ(c.likely, p->score >= kDefaultMinScore) << p->score;
}

const PlantCase kCrowdedPositives[] = {
    {"HandleNumberLengthenedAndPhoneDigit", {"DarkWolf887", "Ann Arbor", "777-301-1111"},
     {"D4rkWolf88798", "Otto Brisk", "777-301-1112"}, {EvidenceKind::HandleFolded, EvidenceKind::OneDigit}, true},
    {"HandleNumberShortenedAndPassword", {"Star_Night4521", "Ann Arbor", "", "", "ZQXWVUT"},
     {"StarNight45", "Otto Brisk", "", "", "ZQXWVUS"}, {EvidenceKind::HandleFolded, EvidenceKind::PasswordOneChar},
     true},
    {"ShortGivenNameTypoAndPhoneDigit", {"Alpha", "Amy Ruloley", "777-301-1111"},
     {"Omega", "Amz Ruloley", "777-301-1112"}, {EvidenceKind::NameTypo, EvidenceKind::OneDigit}, true},
    {"HandleNumberMistypedAndInitial", {"DarkWolf587", "Zebulon Quartermaine"}, {"DarkWolf57", "Z Quartermaine"},
     {EvidenceKind::HandleTypo, EvidenceKind::Initial}, true},
    {"HandleOfTheGivenNameKeepingItsNumber", {"JulieDark72", "Julie Smith"}, {"Jul1e_Dark72", "Smith, Julie"},
     {EvidenceKind::HandleFolded, EvidenceKind::SameName}, true},
    {"HandleNumberTypedWithALetterAndInitial", {"DarkWolf274", "Zebulon Quartermaine"},
     {"Dark_Wolf27w", "Z. Quartermaine"}, {EvidenceKind::HandleTypo, EvidenceKind::Initial}, true},
    {"HandleNumberWithALetterInItAndInitial", {"StarNight734", "Zebulon Quartermaine"},
     {"StarNight7j4", "Z. Quartermaine"}, {EvidenceKind::HandleTypo, EvidenceKind::Initial}, true},
    {"HandleWordsEndingInSeveralLookAlikeDigitsAndInitial", {"DarkPirate62", "Zebulon Quartermaine"},
     {"DarkPir473_62", "Z. Quartermaine"}, {EvidenceKind::HandleFolded, EvidenceKind::Initial}, true},
};

INSTANTIATE_TEST_SUITE_P(SeveralSmallChanges, CrowdedPositive, testing::ValuesIn(kCrowdedPositives),
                         [](const testing::TestParamInfo<PlantCase>& i) { return std::string(i.param.name); });

// Accounts with common values raise the count of the agreeing value.
std::vector<CompactAccount> withCommon(size_t n, const Fields& like) {
  std::vector<CompactAccount> accounts = test::fillerAccounts(3000);
  uint64_t seed = 99;
  for (size_t i = 0; i < n; ++i) {
    Fields f = like;
    f.handle = test::randomWord(seed, 9, true);
    accounts.push_back(test::compactOf(f));
  }
  return accounts;
}

TEST(SimilarScore, RareAgreementOutweighsCommon) {
  // Forty callers named John Smith: Jon Smith against one of them says
  // less than Zeb against the only Zebulon Quartermaine.
  std::vector<CompactAccount> common = withCommon(40, {"", "John Smith"});
  common.push_back(test::compactOf({"Alpha", "John Smith"}));
  common.push_back(test::compactOf({"Omega", "Jon Smith"}));
  std::vector<CompactAccount> rare = test::fillerAccounts(3040);
  rare.push_back(test::compactOf({"Alpha", "Zebulon Quartermaine"}));
  rare.push_back(test::compactOf({"Omega", "Zeb Quartermaine"}));
  std::optional<SimilarPair> c = lastPair(common, BoardSettings{}), r = lastPair(rare, BoardSettings{});
  ASSERT_TRUE(r);
  EXPECT_TRUE(!c || c->score < r->score);
  EXPECT_TRUE(!c || c->score < kDefaultMinScore);

  // A phone that twenty accounts share against one only two share.
  std::vector<CompactAccount> shared = withCommon(20, {"", "", "555-123-4567"});
  shared.push_back(test::compactOf({"Alpha", "Ann Arbor", "555-123-4567"}));
  shared.push_back(test::compactOf({"Omega", "Otto Brisk", "5551234567"}));
  std::vector<CompactAccount> single = test::fillerAccounts(3020);
  single.push_back(test::compactOf({"Alpha", "Ann Arbor", "555-123-4567"}));
  single.push_back(test::compactOf({"Omega", "Otto Brisk", "5551234567"}));
  std::optional<SimilarPair> s = lastPair(shared, BoardSettings{}), u = lastPair(single, BoardSettings{});
  ASSERT_TRUE(s && u);
  EXPECT_LT(s->score, u->score);
}

TEST(SimilarScore, ANameWrittenSurnameFirstWeighsAsTheCommonName) {
  // Twenty callers named John Smith: "Smith John" against "Smith, John" or
  // "John Smith" is that common name, not a rare given name Smith with a
  // rare surname John.
  for (const char* other : {"Smith, John", "John Smith"}) {
    SCOPED_TRACE(other);
    std::vector<CompactAccount> accounts = withCommon(20, {"", "John Smith"});
    accounts.push_back(test::compactOf({"Alpha", "Smith John", "777-301-1111"}));
    accounts.push_back(test::compactOf({"Omega", other, "777-402-2222"}));
    std::optional<SimilarPair> p = lastPair(accounts, BoardSettings{});
    ASSERT_TRUE(p);
    EXPECT_LT(p->score, kDefaultMinScore);
  }
}

TEST(SimilarScore, AJoinedOrPartNameWeighsByItsParts) {
  // Twenty callers named John Smith.  "John Sm Ith" weighs as John Smith
  // does; "Smith" alone as that common surname, "John" alone as that
  // common given name, both less than a rare surname alone.
  const std::vector<CompactAccount> board = withCommon(20, {"", "John Smith"});
  auto nameWeight = [&board](const char* a, const char* b) {
    std::vector<CompactAccount> accounts = board;
    accounts.push_back(test::compactOf({"Alpha", a}));
    accounts.push_back(test::compactOf({"Omega", b}));
    std::optional<SimilarPair> p = lastPair(accounts, BoardSettings{});
    if (!p) return -1.0;
    for (const Evidence& e : p->evidence)
      if (e.field == EvidenceField::RealName) return e.weight;
    return -1.0;
  };
  const double common = nameWeight("John Smith", "John Smith.");
  ASSERT_GE(common, 0);
  EXPECT_NEAR(common, nameWeight("John Sm Ith", "John Smith"), 0.1);  // one Smith fewer
  const double rare = nameWeight("Quartermaine", "Zebulon Quartermaine");
  EXPECT_GT(rare, nameWeight("Smith", "Zebulon Smith") + 3);
  EXPECT_GT(rare, nameWeight("John", "John Quartermaine") + 3);
  EXPECT_GT(nameWeight("Zebulon Quartermaine", "Zebulom Quartermain"), nameWeight("Zebulon", "Zebulon Quartermaine"));
}

TEST(SimilarScore, AHandleKeepingItsNumberOutweighsItsWordAlone) {
  // Forty handles of the word Red with numbers: the same word and number
  // singles a pair out, the word with another number does not.
  std::vector<CompactAccount> board = test::fillerAccounts(3000);
  uint64_t seed = 17;
  for (int i = 0; i < 40; ++i) board.push_back(test::compactOf({"Red" + test::randomDigits(seed, 3), "Ann Arbor"}));
  std::vector<CompactAccount> kept = board, changed = board;
  kept.push_back(test::compactOf({"Red_326", "Ann Arbor"}));
  kept.push_back(test::compactOf({"r3d326", "Otto Brisk"}));
  changed.push_back(test::compactOf({"Red_326", "Ann Arbor"}));
  changed.push_back(test::compactOf({"Red_91", "Otto Brisk"}));
  std::optional<SimilarPair> k = lastPair(kept, BoardSettings{}), c = lastPair(changed, BoardSettings{});
  ASSERT_TRUE(k);
  EXPECT_TRUE(!c || c->score < k->score);
}

TEST(SimilarScore, ANearNumberAmongMoreNumbersWeighsLess) {
  // One digit off between one number each, and the same when each account
  // holds a second number: four comparisons find a near number by chance
  // four times as often.
  std::vector<CompactAccount> one = test::fillerAccounts(3000), two = one;
  one.push_back(test::compactOf({"Alpha", "Ann Arbor", "777-301-1111"}));
  one.push_back(test::compactOf({"Omega", "Otto Brisk", "777-301-1112"}));
  two.push_back(test::compactOf({"Alpha", "Ann Arbor", "777-301-1111", "888-402-5555"}));
  two.push_back(test::compactOf({"Omega", "Otto Brisk", "777-301-1112", "999-503-6666"}));
  std::optional<SimilarPair> p1 = lastPair(one, BoardSettings{}), p2 = lastPair(two, BoardSettings{});
  ASSERT_TRUE(p1 && p2);
  ASSERT_EQ(1u, p1->evidence.size());
  ASSERT_EQ(1u, p2->evidence.size());
  EXPECT_EQ(EvidenceKind::OneDigit, p2->evidence[0].kind);
  EXPECT_NEAR(p1->evidence[0].weight - 2.0, p2->evidence[0].weight, 1e-9);
}

// Seven digits against ten with one changed weigh by the crowd of their
// local number's block with three digits open, which holds ten times the
// numbers near one: in a block whose every line is taken the near number
// still links the field beside an initial.
TEST(SimilarScore, SevenDigitsAgainstTenOneOffWeighBesideAnInitial) {
  std::vector<CompactAccount> accounts = test::fillerAccounts(20000);
  uint64_t seed = 3;
  for (int line = 0; line < 300; ++line)
    accounts.push_back(test::compactOf(Fields(test::randomWord(seed, 9, true),
                                              test::randomWord(seed, 6, true) + " " + test::randomWord(seed, 9, true),
                                              "555-200-" + std::to_string(7000 + line))));
  accounts.push_back(test::compactOf(Fields("Alpha", "Charlotte Proson", "200-7314")));
  accounts.push_back(test::compactOf(Fields("Omega", "C. Proson", "555-200-7394")));
  std::optional<SimilarPair> p = lastPair(accounts, BoardSettings{});
  ASSERT_TRUE(p);
  EXPECT_TRUE(hasKind(*p, EvidenceKind::OneDigit));
  EXPECT_GE(p->score, kDefaultMinScore);
}

TEST(SimilarScore, TwoPiecesOutweighOne) {
  std::vector<CompactAccount> one = test::fillerAccounts(3000), two = one;
  one.push_back(test::compactOf({"Alpha", "Ann Arbor", "555-123-4567"}));
  one.push_back(test::compactOf({"Omega", "Otto Brisk", "555 123 4567"}));
  two.push_back(test::compactOf({"DarkKnight", "Ann Arbor", "555-123-4567"}));
  two.push_back(test::compactOf({"DarkKnigth", "Otto Brisk", "555 123 4567"}));
  std::optional<SimilarPair> p1 = lastPair(one, BoardSettings{}), p2 = lastPair(two, BoardSettings{});
  ASSERT_TRUE(p1 && p2);
  EXPECT_LT(p1->score, p2->score);
  EXPECT_EQ(1u, p1->evidence.size());
  EXPECT_EQ(2u, p2->evidence.size());
}

TEST(SimilarPairs, ExactPairsOnlyWhenAsked) {
  std::vector<CompactAccount> accounts = test::fillerAccounts(100);
  accounts.push_back(test::compactOf({"Alpha", "Zebulon Quartermaine", "555-123-4567"}));
  accounts.push_back(test::compactOf({"Omega", "Zeb Quartermaine", "555-123-4567"}));  // same phone bytes
  EXPECT_FALSE(lastPair(accounts, BoardSettings{}));
  SimilarOptions all;
  all.includeExact = true;
  std::optional<SimilarPair> p = lastPair(accounts, BoardSettings{}, all);
  ASSERT_TRUE(p);
  EXPECT_EQ(kSamePhone, p->exactReasons);
  // With PHONES=NO the exact rules no longer match the pair.
  BoardSettings noPhones;
  noPhones.checkPhones = false;
  EXPECT_TRUE(lastPair(accounts, noPhones));
}

// A number that ALLOWPHONE= lists is shared by design: no evidence, as
// written or with the area code added or dropped, on the whole board and
// for one account; a number next to it, and the other fields, still count.
TEST(SimilarPairs, AllowedNumbersAreNoEvidence) {
  struct Case {
    const char *allowed, *voiceA, *voiceB;
    bool paired;
  };
  const Case cases[] = {
      {"555-867-5309", "555-867-5309", "(555)8675309", false},
      {"555-867-5309", "867-5309", "867 5309", false},
      {"867-5309", "555-867-5309", "5558675309", false},
      {"555-867-5309", "555-867-5310", "(555)8675310", true},
      {"", "555-867-5309", "(555)8675309", true},
  };
  for (const Case& c : cases) {
    std::vector<CompactAccount> accounts = test::fillerAccounts(100);
    accounts.push_back(test::compactOf({"Alpha", "Ann Arbor", c.voiceA}));
    accounts.push_back(test::compactOf({"Omega", "Otto Brisk", c.voiceB}));
    BoardSettings config;
    config.allowedPhones[3] = c.allowed;
    EXPECT_EQ(c.paired, bool(lastPair(accounts, config))) << c.allowed << " " << c.voiceA << " " << c.voiceB;
    SimilarOptions one;
    one.account = int32_t(accounts.size());
    EXPECT_EQ(c.paired, bool(lastPair(accounts, config, one))) << "one account, " << c.allowed;
  }
  // The allowed number leaves the pair's other evidence as it was.
  std::vector<CompactAccount> accounts = test::fillerAccounts(100);
  accounts.push_back(test::compactOf({"Alpha", "Zebulon Quartermaine", "555-867-5309", "", "WXQZPL"}));
  accounts.push_back(test::compactOf({"Omega", "Quartermaine, Zebulon", "(555)8675309", "", "WXQZPL7"}));
  BoardSettings config;
  config.allowedPhones[0] = "555-867-5309";
  const std::optional<SimilarPair> p = lastPair(accounts, config);
  ASSERT_TRUE(p);
  EXPECT_FALSE(hasKind(*p, EvidenceKind::SameDigits));
  EXPECT_TRUE(hasKind(*p, EvidenceKind::PasswordTrailingDigit));
  EXPECT_GE(p->score, kDefaultMinScore);
}

TEST(SimilarPairs, InactiveAccountsTakeNoPart) {
  std::vector<CompactAccount> accounts = test::fillerAccounts(100);
  accounts.push_back(test::compactOf({"Alpha", "Ann Arbor", "555-123-4567"}));
  accounts.push_back(test::compactOf({"Omega", "Otto Brisk", "555 123 4567", "", "", 0}));
  EXPECT_FALSE(lastPair(accounts, BoardSettings{}));
}

// A board with many planted pairs and crowds sharing common values.
std::vector<CompactAccount> busyBoard() {
  std::vector<CompactAccount> accounts = test::fillerAccounts(4000, 3);
  uint64_t seed = 5;
  const char* given[] = {"Robert", "Bob", "William", "Bill", "Margaret", "Peggy", "R."};
  for (int i = 0; i < 600; ++i) {
    Fields f;
    // A third of the handles one word with numbers that lengthen each other.
    f.handle = i % 3 == 1 ? "Wolf" + std::to_string(10 + (i / 3) % 50) + std::string(size_t(i / 150 % 3), '7')
                          : test::randomWord(seed, 6, true) + (i % 3 == 0 ? "2" : "");
    f.realName = std::string(given[i % 7]) + " " + (i % 2 ? "Smith" : test::randomWord(seed, 4, true));
    f.voice = "555-12" + test::randomDigits(seed, 1) + "-" + test::randomDigits(seed, 4);
    f.password = i % 5 ? "PASS" + test::randomDigits(seed, 1) : test::randomWord(seed, 6, false);
    accounts.push_back(test::compactOf(f));
  }
  return accounts;
}

bool samePairs(const std::vector<SimilarPair>& x, const std::vector<SimilarPair>& y) {
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i) {
    if (x[i].a != y[i].a || x[i].b != y[i].b || x[i].score != y[i].score ||
        x[i].evidence.size() != y[i].evidence.size())
      return false;
    for (size_t k = 0; k < x[i].evidence.size(); ++k)
      if (x[i].evidence[k].kind != y[i].evidence[k].kind || x[i].evidence[k].weight != y[i].evidence[k].weight)
        return false;
  }
  return true;
}

TEST(SimilarPairs, SameOnAnyNumberOfThreads) {
  const std::vector<CompactAccount> accounts = busyBoard();
  SimilarOptions o;
  o.minScore = 0;
  o.threads = 1;
  const std::vector<SimilarPair> one = findSimilarPairs(accounts, BoardSettings{}, o);
  ASSERT_GT(one.size(), 50u);
  for (int t : {2, 3, 8}) {
    o.threads = t;
    EXPECT_TRUE(samePairs(one, findSimilarPairs(accounts, BoardSettings{}, o))) << t << " threads";
  }
}

TEST(SimilarPairs, OneAccountGivesItsPairsOfTheWholeBoard) {
  const std::vector<CompactAccount> accounts = busyBoard();
  SimilarOptions o;
  o.minScore = 0;
  const std::vector<SimilarPair> all = findSimilarPairs(accounts, BoardSettings{}, o);
  for (int32_t n : {4001, 4002, 4100, 4599, 17}) {
    std::vector<SimilarPair> want;
    for (const SimilarPair& p : all)
      if (p.a == n || p.b == n) want.push_back(p);
    o.account = n;
    EXPECT_TRUE(samePairs(want, findSimilarPairs(accounts, BoardSettings{}, o))) << "account " << n;
  }
}

// Small families of accounts whose fields come near each other in every
// way a key can: a letter added, dropped, changed or two swapped in
// handles, passwords and names, names in either order or with a comma,
// surnames that sound alike (a vowel changed), bytes above 0x7F, phones a
// digit or an area code apart; only every third account active when
// `sparse` (fewer than half: the pass reads the board twice then).
std::vector<CompactAccount> nearBoard(bool sparse) {
  std::vector<CompactAccount> accounts = test::fillerAccounts(sparse ? 200 : 1500, 9);
  uint64_t seed = 21;
  auto pick = [&seed](uint64_t n) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return size_t((seed >> 33) % n);
  };
  auto vary = [&pick](std::string w) {
    const size_t at = 1 + pick(w.size() - 1);
    switch (pick(5)) {
      case 0: w.insert(at, 1, char('a' + pick(26))); break;
      case 1: w.erase(at, 1); break;
      case 2: w[at] = char('a' + pick(26)); break;
      case 3: if (at + 1 < w.size()) std::swap(w[at], w[at + 1]); break;
      default: w[at] = "aeiou"[pick(5)]; break;  // mostly the same Soundex code
    }
    return w;
  };
  const char* given[] = {"Robert", "Bob", "Margaret", "Peggy", "R.", "Ren\x82"};
  for (int family = 0; family < 150; ++family) {
    const std::string surname = test::randomWord(seed, 5 + pick(3), true);
    const std::string handle = test::randomWord(seed, 4 + pick(8), true);
    const std::string password = test::randomWord(seed, 4 + pick(4), false);
    const std::string phone = test::randomDigits(seed, 7);
    for (int member = 0; member < 4; ++member) {
      Fields f;
      const std::string g = given[pick(6)], sur = member ? vary(surname) : surname;
      switch (pick(4)) {
        case 0: f.realName = g + " " + sur; break;
        case 1: f.realName = sur + " " + g; break;
        case 2: f.realName = sur + ", " + g + " J"; break;
        default: f.realName = sur; break;
      }
      f.handle = member && pick(2) ? vary(handle) : handle + (pick(2) ? "2" : "");
      f.password = member && pick(2) ? vary(password) : password + (pick(3) ? "" : "7");
      std::string digits = phone;
      if (member && pick(2)) digits[pick(7)] = char('0' + pick(10));
      f.voice = (pick(2) ? "555-" : "") + digits.substr(0, 3) + "-" + digits.substr(3);
      if (pick(4) == 0) f.data = "(555)" + phone;
      accounts.push_back(test::compactOf(f));
    }
  }
  // Handles whose words may end in the look-alike digit that begins their
  // number, read both ways.
  for (const char* h : {"Knight924", "Knigh7924", "Knigh792450", "KNIGHT92", "Knigh7", "Pirat3490", "Pirate490",
                        "PIRAT349", "Zer0Nov453", "ZeroNova53", "Zer0Nov4"}) {
    Fields f;
    f.handle = h;
    f.realName = test::randomWord(seed, 6, true);
    accounts.push_back(test::compactOf(f));
  }
  // Numbers of seven digits and of ten whose local numbers differ in up
  // to three digits of one stretch.
  for (const char* phone : {"123-4567", "555-123-4568", "(212)123-4999", "124-4567", "555-1324567", "123-4567"}) {
    Fields f;
    f.handle = test::randomWord(seed, 7, true);
    f.realName = test::randomWord(seed, 6, true);
    f.voice = phone;
    accounts.push_back(test::compactOf(f));
  }
  // Names with a space inserted, of one word and their parts.
  for (const char* name : {"Amber Black Well", "Amber Blackwell", "Blackwell", "Amber", "Amber Bl Ackwell",
                           "Blackwell Amber", "Black Well", "Amber Jane Blackwell"}) {
    Fields f;
    f.handle = test::randomWord(seed, 7, true);
    f.realName = name;
    accounts.push_back(test::compactOf(f));
  }
  if (sparse)
    for (size_t i = 0; i < accounts.size(); ++i)
      if (i % 3) accounts[i].level = 0;
  return accounts;
}

// The pass over the board for one account finds, for every account, what
// the whole board's run finds for it, on one thread and on several, also
// when most accounts are inactive.
TEST(SimilarPairs, OneAccountPassAgreesForEveryAccount) {
  for (bool sparse : {false, true}) {
    const std::vector<CompactAccount> accounts = nearBoard(sparse);
    SimilarOptions o;
    o.minScore = 0;
    o.includeExact = true;
    const std::vector<SimilarPair> all = findSimilarPairs(accounts, BoardSettings{}, o);
    ASSERT_GT(all.size(), sparse ? 20u : 250u);
    // Every third account, and each of the handles and numbers that end
    // the board.
    const int32_t last = int32_t(accounts.size());
    for (int32_t n = 1; n <= last; n += sparse || n + 18 > last ? 1 : 3) {
      std::vector<SimilarPair> want;
      for (const SimilarPair& p : all)
        if (p.a == n || p.b == n) want.push_back(p);
      o.account = n;
      o.threads = n % 2 ? 1 : 8;
      ASSERT_TRUE(samePairs(want, findSimilarPairs(accounts, BoardSettings{}, o))) << "account " << n << ", " << sparse;
    }
  }
}

// Pairs of one name each way it can link (an initial, the other word
// order, a comma, a typo or a sound-alike surname, a nickname), on their
// own or beside a phone one digit off, the same digits or a password
// near the other, among strangers.
std::vector<CompactAccount> namesBoard() {
  std::vector<CompactAccount> accounts = test::fillerAccounts(1000, 11);
  uint64_t seed = 5;
  const char* given[][2] = {{"Jonathan", "J"},       {"Elizabeth", "Liz"},  {"Christopher", "Chris"},
                            {"Margaret", "Peggy"},   {"Bartholomew", "B."}, {"Zebulon", "Zebulun"}};
  for (int i = 0; i < 120; ++i) {
    const std::string surname = test::randomWord(seed, 6 + size_t(i % 3), true);
    std::string other = surname;
    if (i % 5 == 3) other[2] = char('a' + (other[2] - 'a' + 1) % 26);  // a typo
    if (i % 5 == 4) other[other.size() - 1] = other[other.size() - 1] == 'e' ? 'i' : 'e';  // sounds alike
    const auto& g = given[i % 6];
    const std::string b = g[(i / 6) % 2];
    std::string name;
    switch (i % 4) {
      case 0: name = b + " " + other; break;
      case 1: name = other + " " + b; break;
      case 2: name = other + ", " + b; break;
      default: name = b + " Q " + other; break;
    }
    std::string phone = test::randomDigits(seed, 7), nearby = phone;
    nearby[size_t(i) % 7] = char('0' + (nearby[size_t(i) % 7] - '0' + 1) % 10);
    const std::string password = test::randomWord(seed, 7, false);
    test::Fields first(test::randomWord(seed, 8, true), std::string(g[0]) + " " + surname, phone, "", password);
    test::Fields second(test::randomWord(seed, 8, true), name, i % 3 == 0 ? nearby : i % 3 == 1 ? "" : "555" + phone,
                        "", i % 7 == 0 ? password + "9" : "");
    accounts.push_back(test::compactOf(first));
    accounts.push_back(test::compactOf(second));
  }
  // Names that meet in ways of more words: a space put into a word, a
  // name of one word against a part of a longer one (as typed or not),
  // typing errors in both parts, another order with a typing error, a
  // middle name joined to the surname.
  for (int i = 0; i < 72; ++i) {
    const std::string given = test::randomWord(seed, 6, true), surname = test::randomWord(seed, 8, true);
    std::string typoGiven = given, typoSurname = surname;
    typoGiven[3] = char('a' + (typoGiven[3] - 'a' + 1) % 26);
    std::swap(typoSurname[4], typoSurname[5]);
    std::string name;
    switch (i % 6) {
      case 0: name = given + " " + surname.substr(0, 4) + " " + surname.substr(4); break;
      case 1: name = i % 12 < 6 ? surname : given; break;
      case 2: name = typoSurname; break;
      case 3: name = typoGiven + " " + typoSurname; break;
      case 4: name = typoSurname + " " + given; break;
      default: name = given + " " + surname.substr(0, 5) + surname.substr(5); break;
    }
    const std::string firstName = i % 6 == 5 ? given + " " + surname.substr(0, 5) + " " + surname.substr(5)
                                             : given + " " + surname;
    std::string phone = test::randomDigits(seed, 7), nearby = phone;
    nearby[size_t(i) % 7] = char('0' + (nearby[size_t(i) % 7] - '0' + 1) % 10);
    const std::string password = test::randomWord(seed, 7, false);
    test::Fields first(test::randomWord(seed, 8, true), firstName, phone, "", password);
    test::Fields second(test::randomWord(seed, 8, true), name, i % 3 == 0 ? nearby : i % 3 == 1 ? "" : "555" + phone,
                        "", i % 7 == 0 ? password + "9" : "");
    accounts.push_back(test::compactOf(first));
    accounts.push_back(test::compactOf(second));
  }
  return accounts;
}

// A least score turns away only the pairs that score below it: the first
// look, which drops candidates before their evidence is weighed in full,
// keeps every pair of boards of near values at a least score of exactly
// its score (a sample of the scores).
TEST(SimilarPairs, ALeastScoreKeepsEveryPairAtOrAboveIt) {
  for (int board = 0; board < 3; ++board) {
    const std::vector<CompactAccount> accounts = board == 2 ? namesBoard() : nearBoard(board == 1);
    SimilarOptions o;
    o.minScore = 0;
    o.includeExact = true;
    const std::vector<SimilarPair> all = findSimilarPairs(accounts, BoardSettings{}, o);
    std::vector<double> scores;
    for (const SimilarPair& p : all) scores.push_back(p.score);
    scores.erase(std::unique(scores.begin(), scores.end()), scores.end());
    ASSERT_GT(scores.size(), 20u);
    for (size_t k = 0; k < scores.size(); k += scores.size() / 60 + 1) {
      std::vector<SimilarPair> want;
      for (const SimilarPair& p : all)
        if (p.score >= scores[k]) want.push_back(p);
      o.minScore = scores[k];
      ASSERT_TRUE(samePairs(want, findSimilarPairs(accounts, BoardSettings{}, o))) << scores[k] << ", board " << board;
    }
  }
}

// Pairs that only a near key of one field makes (a letter or a digit
// off), their other fields the same as a crowd's past every cap, beside
// accounts of equal values whose pairs the near keys leave to the exact
// key: the near pair is still found.
TEST(SimilarPairs, ADeletionKeyAloneStillMakesItsPair) {
  struct Case {
    const char* name;
    std::vector<Fields> crowd;  // crowds the pair's other keys
    Fields a, b;
  };
  std::vector<Fields> namesakes, sounds;
  // Given names of one initial and Soundex code, each more than one edit
  // from the pair's and from each other.
  for (const char* g : {"Zavalin", "Zabelyn", "Zipolano", "Zofelina", "Zubaylen", "Zevlon", "Zaphlin", "Zopalan",
                        "Zibilyn", "Zuvlen", "Zepeliny", "Zafalon", "Zobolino"})
    sounds.push_back(Fields("Sound" + std::string(g), std::string(g) + " Quartermaine"));
  sounds.push_back(Fields("Echo1", "Zebulon Quartermaine"));  // the same name as a
  for (int i = 0; i < 40; ++i) namesakes.push_back(Fields("Namesake" + std::string(1, char('A' + i % 26)) +
                                                          std::string(1, char('A' + i / 26)), "John Smith"));
  namesakes.push_back(Fields("Xylophonic42", "Ann Other"));  // the same handle as a
  std::vector<Fields> callers;  // one voice number shared far and wide
  for (int i = 0; i < 40; ++i)
    callers.push_back(Fields("Caller" + std::string(1, char('A' + i % 26)) + std::string(1, char('A' + i / 26)),
                             "Person " + std::string(1, char('A' + i % 26)) + std::string(1, char('A' + i / 26)) +
                                 "son",
                             "555-010-0000"));
  const Case cases[] = {
      {"a typo in a given name under a surname", sounds, Fields("Alpha1", "Zebulon Quartermaine"),
       Fields("Omega2", "Zebulun Quartermaine")},
      {"a typo in a handle of one common name", namesakes, Fields("Xylophonic42", "John Smith"),
       Fields("Xylophnic42", "John Smith")},
      {"a data phone one digit off beside a voice phone many share", callers,
       Fields("Alpha1", "Ann Alpha", "555-010-0000", "616-555-2468"),
       Fields("Omega2", "Otto Omega", "555-010-0000", "616-555-2469")},
      {"a password one letter off under one common name", namesakes,
       Fields("Alpha1", "John Smith", "", "", "Zebrfish"), Fields("Omega2", "John Smith", "", "", "Zebrfisk")},
  };
  for (const Case& c : cases) {
    std::vector<CompactAccount> accounts = test::fillerAccounts(200);
    for (const Fields& f : c.crowd) accounts.push_back(test::compactOf(f));
    accounts.push_back(test::compactOf(c.a));
    accounts.push_back(test::compactOf(c.b));
    SimilarOptions o;
    o.includeExact = true;  // a shared voice number or real name is an exact pair
    EXPECT_TRUE(lastPair(accounts, BoardSettings{}, o)) << c.name;
  }
}

// Handles whose numbers were typed with a letter in them meet the handle
// they stand for, and only where one character apart; handles whose words
// end in look-alike digits meet the words; on the whole board and for
// each account alone.
TEST(SimilarPairs, HandlesReadOtherWaysMeetForEitherAccount) {
  std::vector<CompactAccount> accounts = test::fillerAccounts(300);
  for (const char* h : {"Hawk274", "Hawk27w", "Wild734", "Wild7j4", "Lone_Star16", "Lone_Star1w", "Wolf66", "Wolf9x",
                        "Thief_Pirate62", "ThIEf_Pir47362"})
    accounts.push_back(test::compactOf(Fields(h, "Ann " + std::string(h).substr(0, 4) + std::to_string(accounts.size()))));
  SimilarOptions o;
  o.minScore = 0;
  const std::vector<SimilarPair> all = findSimilarPairs(accounts, BoardSettings{}, o);
  auto linked = [](const std::vector<SimilarPair>& pairs, int32_t a, int32_t b) {
    return std::any_of(pairs.begin(), pairs.end(), [&](const SimilarPair& p) {
      return p.a == a && p.b == b && hasKind(p, EvidenceKind::HandleTypo);
    });
  };
  for (int32_t a : {301, 303, 305}) EXPECT_TRUE(linked(all, a, a + 1)) << a;
  EXPECT_FALSE(linked(all, 307, 308));  // two characters apart
  EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const SimilarPair& p) {
    return p.a == 309 && p.b == 310 && hasKind(p, EvidenceKind::HandleFolded);
  }));
  for (int32_t n = 301; n <= 310; ++n) {
    std::vector<SimilarPair> want;
    for (const SimilarPair& p : all)
      if (p.a == n || p.b == n) want.push_back(p);
    o.account = n;
    EXPECT_TRUE(samePairs(want, findSimilarPairs(accounts, BoardSettings{}, o))) << "account " << n;
  }
}

TEST(SimilarPairs, CrowdsSharingOneValueMakeNoPairsFromIt) {
  // 20,000 accounts of one surname and 20,000 of a blank name: no pair
  // comes from the crowd alone.
  std::vector<CompactAccount> accounts;
  uint64_t seed = 11;
  for (int i = 0; i < 40000; ++i) {
    Fields f;
    f.handle = test::randomWord(seed, 10, true);
    f.realName = i % 2 ? test::randomWord(seed, 8, true) + " Smith" : "";
    f.password = test::randomWord(seed, 8, false);
    accounts.push_back(test::compactOf(f));
  }
  SimilarOptions o;
  o.minScore = 0;
  EXPECT_LT(findSimilarPairs(accounts, BoardSettings{}, o).size(), 1000u);
}

TEST(SimilarGroups, LinkedPairsFormOneGroupInOrderOfStrength) {
  std::vector<SimilarPair> pairs(3);
  pairs[0] = {5, 9, 0.9, 0, {}};
  pairs[1] = {1, 2, 0.8, 0, {}};
  pairs[2] = {2, 9, 0.7, 0, {}};
  EXPECT_EQ((std::vector<std::vector<int32_t>>{{1, 2, 5, 9}}), similarGroups(pairs));
  pairs.pop_back();
  EXPECT_EQ((std::vector<std::vector<int32_t>>{{5, 9}, {1, 2}}), similarGroups(pairs));
}

}  // namespace
}  // namespace twin
