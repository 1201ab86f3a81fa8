// The commented sample TWINWARD.CFG that `twinhost new` puts on a board and
// that is installed as documentation.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace twin {

// The sample's lines: every key explained by comment lines, the keys that
// have a default written with it, the others as commented examples.
const std::vector<std::string_view>& sampleConfigLines();

// The sample as DOS text (CR LF line ends).
std::string sampleConfigText();

}  // namespace twin
