#include "platform/terminal_codes.h"

namespace twin {

namespace {

// Text-mode colour number (blue = 1, red = 4) to ANSI colour digit
// (red = 1, blue = 4).
constexpr char kAnsiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

}  // namespace

void appendSgr(std::string& out, uint8_t fg, uint8_t bg) {
  out += "\x1b[0;";
  out.push_back(fg >= 8 ? '9' : '3');
  out.push_back(kAnsiDigit[fg & 7]);
  out += ";4";
  out.push_back(kAnsiDigit[bg & 7]);
  out.push_back('m');
}

std::optional<uint32_t> decodeUtf8(std::string_view s, size_t& i) {
  uint8_t c = uint8_t(s[i]);
  int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + size_t(len) > s.size()) return std::nullopt;
  uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (int k = 1; k < len; ++k) {
    uint8_t cc = uint8_t(s[i + size_t(k)]);
    if ((cc & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (cc & 0x3F);
  }
  static constexpr uint32_t kMinForLen[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMinForLen[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  i += size_t(len);
  return cp;
}

// A byte that starts no allowed character goes out as "?" and the next
// byte is looked at afresh.
std::string terminalSafe(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t start = i;
    std::optional<uint32_t> cp = decodeUtf8(text, i);
    if (cp && ((*cp >= 0x20 && *cp < 0x7F) || *cp >= 0xA0)) {
      out.append(text.substr(start, i - start));
    } else {
      out += '?';
      i = start + 1;
    }
  }
  return out;
}

}  // namespace twin
