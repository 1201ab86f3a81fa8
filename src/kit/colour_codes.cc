#include "kit/colour_codes.h"

namespace twin {

std::string bullet(std::string_view text) {
  return std::string(kYellow) + " \xf9 " + kWhite + std::string(text);
}

std::string fieldLabel(std::string_view name, size_t spaces) {
  return std::string(kWhite) + std::string(name) + kYellow + ":" + std::string(spaces, ' ') + kLightMagenta;
}

}  // namespace twin
