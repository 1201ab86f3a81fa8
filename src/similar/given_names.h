// Common English given names and their familiar forms: Bob and Robert,
// Peggy and Margaret.  A name belongs to the families of every formal name
// it is a form of ("AL" to Albert, Alan, Alfred, Alexander).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace twin {

// The families of an upper-cased given name, ascending, as small numbers;
// empty for a name the table does not know.
const std::vector<uint16_t>& givenNameFamilies(std::string_view upperName);

// The number of (formal, familiar) pairs the table holds.
size_t givenNamePairCount();

}  // namespace twin
