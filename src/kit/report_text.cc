/*
 * Formats counts and the two column groups of a hex dump line; both column functions ignore bytes
 * past kDumpLineBytes, so longer data must be passed one line at a time.
 */
#include "kit/report_text.h"

namespace twin {

std::string counted(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Two lower-case hex digits after a space for each byte, then padding.
std::string dumpHexColumns(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(3 * kDumpLineBytes);
  for (size_t i = 0; i < bytes.size() && i < kDumpLineBytes; ++i) {
    // Where char is signed, a byte such as 0xE9 would otherwise turn negative and index before
    // kDigits.
    auto b = static_cast<unsigned char>(bytes[i]);
    out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  // Five bytes fill 15 columns and get 33 spaces.
  out.resize(3 * kDumpLineBytes, ' ');
  return out;
}

// Unlike the hex columns, a short line is not padded.
std::string dumpCharColumns(std::string_view bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size() && i < kDumpLineBytes; ++i) {
    auto b = static_cast<unsigned char>(bytes[i]);
    out += (b >= 0x20 && b < 0x7F) ? char(b) : '.';
  }
  return out;
}

}  // namespace twin
