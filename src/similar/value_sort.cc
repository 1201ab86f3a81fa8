#include "similar/value_sort.h"

#include <algorithm>
#include <array>
#include <bit>

namespace twin {

// By the byte below the highest bit in which the range's values differ
// (American flag sort: each value swapped straight into its byte's
// stretch), then each stretch alike; the bits above are equal throughout.
void sortValues(uint64_t* first, uint64_t* last) {
  const size_t n = size_t(last - first);
  if (n < 512) {
    std::sort(first, last);
    return;
  }
  uint64_t differ = 0;
  for (const uint64_t* p = first; p != last; ++p) differ |= *p ^ *first;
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
  for (size_t d = 0; d < 256; ++d)
    if (start[d + 1] - start[d] > 1) sortValues(first + start[d], first + start[d + 1]);
}

void sortValues(std::vector<uint64_t>& values) { sortValues(values.data(), values.data() + values.size()); }

}  // namespace twin
