// Reading the screen model of a console back in a test.
#pragma once

#include <string>

#include "platform/console.h"

namespace twin {

// The text of one row (1-based) as stored bytes, trailing spaces kept.
inline std::string rowBytes(const Console& con, int row) {
  std::string s(kScreenCols, ' ');
  for (int c = 1; c <= kScreenCols; ++c) s[c - 1] = static_cast<char>(cellAt(con, row, c).ch);
  return s;
}

}  // namespace twin
