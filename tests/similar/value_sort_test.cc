#include "similar/value_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace twin {
namespace {

// Values laid out as the engine's are: hashes under a few tags, packed
// pairs, many repeats, and ranges that agree in their high bits.
struct SortCase {
  const char* name;
  size_t count;
  uint64_t (*make)(std::mt19937_64& rng, size_t i);
};

const SortCase kSortCases[] = {
    {"random", 100000, [](std::mt19937_64& rng, size_t) { return uint64_t(rng()); }},
    {"just past the small range", 513, [](std::mt19937_64& rng, size_t) { return uint64_t(rng()); }},
    {"tags in the top bits", 50000,
     [](std::mt19937_64& rng, size_t) { return (rng() % 18) << 59 | (rng() & ((uint64_t(1) << 40) - 1)); }},
    {"all equal", 5000, [](std::mt19937_64&, size_t) { return uint64_t(0xABCDEF0123456789ull); }},
    {"two values", 5000, [](std::mt19937_64& rng, size_t) { return rng() % 2 ? ~uint64_t(0) : 0; }},
    {"few values, many repeats", 80000, [](std::mt19937_64& rng, size_t) { return uint64_t(rng() % 37) * 0x1000001; }},
    {"only low bits differ", 20000, [](std::mt19937_64& rng, size_t) { return uint64_t(0xFF00) << 48 | (rng() % 700); }},
    {"packed pairs", 60000,
     [](std::mt19937_64& rng, size_t) { return (rng() % 5000) << 32 | (rng() % 1000000); }},
    {"descending", 30000, [](std::mt19937_64&, size_t i) { return uint64_t(1000000 - i) * 12345; }},
    // Stretches of one top byte long enough to be sorted by their low bits,
    // in an even and an odd number of passes, and one far longer than the rest.
    {"random, large", 300000, [](std::mt19937_64& rng, size_t) { return uint64_t(rng()); }},
    {"low bits in three passes", 300000,
     [](std::mt19937_64& rng, size_t) { return (rng() % 256) << 56 | (rng() & ((uint64_t(1) << 33) - 1)); }},
    {"one long stretch", 200000,
     [](std::mt19937_64& rng, size_t i) { return (i % 10 ? uint64_t(7) : rng() % 256) << 56 | (rng() >> 20); }},
};

TEST(ValueSort, SortsLikeStdSort) {
  for (const SortCase& c : kSortCases) {
    std::mt19937_64 rng(7);
    std::vector<uint64_t> values(c.count);
    for (size_t i = 0; i < c.count; ++i) values[i] = c.make(rng, i);
    std::vector<uint64_t> expected = values;
    std::sort(expected.begin(), expected.end());
    sortValues(values);
    EXPECT_EQ(values, expected) << c.name;
  }
}

}  // namespace
}  // namespace twin
