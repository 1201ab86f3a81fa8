// Replays the committed fuzz corpus, past findings included, through the
// fuzz targets, so that every case stays fixed in normal test runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fuzz_targets.h"

namespace twin::fuzz {

namespace {

namespace fs = std::filesystem;

// Feeds the files of one corpus folder to the target and returns how many there were. A missing
// folder makes the iterator throw, which fails the test. Files come in no set order, so a case
// must not depend on another.
template <typename Fn>
int replay(const std::string& corpus, Fn&& target) {
  int n = 0;
  for (const auto& entry : fs::directory_iterator(std::string(TWIN_FUZZ_CORPUS) + "/" + corpus)) {
    // Binary mode keeps line ends and zero bytes as they were stored.
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string bytes = ss.str();
    SCOPED_TRACE(entry.path().string());
    // The pointer is good for the length of this call; the string dies with the loop's round.
    target(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ++n;
  }
  return n;
}

}  // namespace

TEST(FuzzCorpus, ParsersAndWriters) {
  // The count must be above zero, or an empty folder would pass without testing anything.
  EXPECT_GT(replay("config", fuzzConfig), 0);
  EXPECT_GT(replay("number", fuzzNumber), 0);
  EXPECT_GT(replay("mail_address", fuzzMailAddress), 0);
  EXPECT_GT(replay("text_lines", fuzzTextLines), 0);
  EXPECT_GT(replay("colour_writer", fuzzColourWriter), 0);
  EXPECT_GT(replay("similar", fuzzSimilar), 0);
}

TEST(FuzzCorpus, ReadersOfOutsideFiles) {
  EXPECT_GT(replay("watch_state", fuzzWatchState), 0);
  EXPECT_GT(replay("network_list", fuzzNetworkList), 0);
  // An array rather than a pointer to a literal, because mkdtemp writes the chosen name over the
  // X's.
  char tmpl[] = "/tmp/twinfuzz-XXXXXX";
  std::string parent = mkdtemp(tmpl);
  EXPECT_GT(replay("account_csv", [&](const uint8_t* d, size_t n) { fuzzAccountCsv(d, n, parent); }), 0);
  EXPECT_GT(replay("restrict_list", [&](const uint8_t* d, size_t n) { fuzzRestrictList(d, n, parent); }), 0);
  EXPECT_GT(replay("mail_walk", [&](const uint8_t* d, size_t n) { fuzzMailWalk(d, n, parent); }), 0);
  // Removed last, as the three targets above share the folder.
  fs::remove_all(parent);
}

TEST(FuzzCorpus, UserRecordsThroughBothPrograms) {
  char tmpl[] = "/tmp/twinfuzz-XXXXXX";
  std::string parent = mkdtemp(tmpl);
  EXPECT_GT(replay("user_record", [&](const uint8_t* d, size_t n) { fuzzUserRecord(d, n, parent); }), 0);
  fs::remove_all(parent);
}

}  // namespace twin::fuzz
