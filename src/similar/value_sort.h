// Sorting 64-bit values (blocking keys, packed pairs) ascending: in place
// by the eight highest bits in which the values of a range differ, then
// each range of one such byte by its lower bits, eleven at a time, through
// a buffer as long as the longest such range; small ranges by std::sort.
// Keys and pairs are hashes or packed numbers, spread evenly, which this
// sorts several times faster than comparing does, with a buffer of a
// small part of the values.
#pragma once

#include <cstdint>
#include <vector>

namespace twin {

void sortValues(uint64_t* first, uint64_t* last);
void sortValues(std::vector<uint64_t>& values);

}  // namespace twin
