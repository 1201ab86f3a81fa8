#include "similar/value_sort.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>
#include <vector>

namespace twin {
namespace {

constexpr size_t kSmall = 512;  // ranges sorted by comparing

// The bits in which a value of the range differs from its first, when
// the range is left to sort by them; 0 when it is sorted already: a small
// range by comparing, or one whose values are all equal.
uint64_t differingUnlessSorted(uint64_t* first, uint64_t* last) {
  if (size_t(last - first) < kSmall) {
    std::sort(first, last);
    return 0;
  }
  uint64_t differ = 0;
  for (const uint64_t* p = first; p != last; ++p) differ |= *p ^ *first;
  return differ;
}

// By each group of 11 bits in which the values differ, lowest first, each
// pass moving the values into the other buffer (scratch, at least as
// long as the range), each value's group in the order they came.
void sortByLowBits(uint64_t* first, uint64_t* last, uint64_t* scratch) {
  const size_t n = size_t(last - first);
  const uint64_t differ = differingUnlessSorted(first, last);
  if (differ == 0) return;
  constexpr int kBits = 11;
  constexpr size_t kDigits = size_t(1) << kBits;
  const int low = std::countr_zero(differ);
  const int passes = (int(std::bit_width(differ)) - low + kBits - 1) / kBits;
  std::array<std::array<uint32_t, kDigits>, (64 + kBits - 1) / kBits> counts;
  for (int k = 0; k < passes; ++k) counts[size_t(k)].fill(0);
  for (const uint64_t* p = first; p != last; ++p)
    for (int k = 0; k < passes; ++k) ++counts[size_t(k)][(*p >> (low + k * kBits)) & (kDigits - 1)];
  uint64_t* from = first;
  uint64_t* to = scratch;
  for (int k = 0; k < passes; ++k) {
    std::array<uint32_t, kDigits>& c = counts[size_t(k)];
    uint32_t sum = 0;
    for (uint32_t& x : c) sum += std::exchange(x, sum);
    const int shift = low + k * kBits;
    for (size_t i = 0; i < n; ++i) {
      const uint64_t v = from[i];
      to[c[(v >> shift) & (kDigits - 1)]++] = v;
    }
    std::swap(from, to);
  }
  if (from != first) std::copy(from, from + n, first);
}

}  // namespace

// By the byte of the highest bits in which the range's values differ
// (American flag sort: each value swapped straight into its byte's
// stretch), then each stretch by its low bits through a buffer as long as
// the longest stretch.
void sortValues(uint64_t* first, uint64_t* last) {
  const uint64_t differ = differingUnlessSorted(first, last);
  if (differ == 0) return;
  const int shift = std::max(0, int(std::bit_width(differ)) - 8);
  std::array<size_t, 257> start{};
  for (const uint64_t* p = first; p != last; ++p) ++start[((*p >> shift) & 0xFF) + 1];
  for (size_t d = 0; d < 256; ++d) start[d + 1] += start[d];
  std::array<size_t, 256> next;
  std::copy(start.begin(), start.end() - 1, next.begin());
  for (size_t d = 0; d < 256; ++d)
    while (next[d] < start[d + 1]) {
      uint64_t v = first[next[d]];
      size_t to = (v >> shift) & 0xFF;
      while (to != d) {
        std::swap(v, first[next[to]++]);
        to = (v >> shift) & 0xFF;
      }
      first[next[d]++] = v;
    }
  size_t longest = 0;
  for (size_t d = 0; d < 256; ++d) longest = std::max(longest, start[d + 1] - start[d]);
  std::vector<uint64_t> scratch(longest >= kSmall ? longest : 0);
  for (size_t d = 0; d < 256; ++d)
    if (start[d + 1] - start[d] > 1) sortByLowBits(first + start[d], first + start[d + 1], scratch.data());
}

void sortValues(std::vector<uint64_t>& values) { sortValues(values.data(), values.data() + values.size()); }

}  // namespace twin
