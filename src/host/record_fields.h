// Fixed-width fields of the host's records.  Offsets live in the layout
// tables below (the mail header's in host/mail_base.h) and nowhere else;
// code reads and writes fields through the helpers.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "kit/text.h"

namespace twin {

struct FieldSpec {
  size_t offset;
  size_t width;
};

// The whole field, padding included.
template <size_t N>
std::string_view wholeField(const std::array<uint8_t, N>& rec, FieldSpec f) {
  return std::string_view(reinterpret_cast<const char*>(rec.data()) + f.offset, f.width);
}

// The field without its trailing spaces.
template <size_t N>
Text fieldValue(const std::array<uint8_t, N>& rec, FieldSpec f) {
  return trimTrailing(wholeField(rec, f));
}

// Stores text left-aligned, padded with spaces, cut at the width.
template <size_t N>
void setField(std::array<uint8_t, N>& rec, FieldSpec f, std::string_view text) {
  size_t n = text.size() < f.width ? text.size() : f.width;
  std::memcpy(rec.data() + f.offset, text.data(), n);
  std::memset(rec.data() + f.offset + n, ' ', f.width - n);
}

// Little-endian integers.
template <size_t N>
int16_t getInt16(const std::array<uint8_t, N>& rec, FieldSpec f) {
  return int16_t(uint16_t(rec[f.offset] | (rec[f.offset + 1] << 8)));
}
template <size_t N>
int32_t getInt32(const std::array<uint8_t, N>& rec, FieldSpec f) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | rec[f.offset + size_t(i)];
  return int32_t(v);
}
template <size_t N>
void setInt16(std::array<uint8_t, N>& rec, FieldSpec f, int16_t v) {
  uint16_t u = uint16_t(v);
  rec[f.offset] = uint8_t(u & 0xFF);
  rec[f.offset + 1] = uint8_t(u >> 8);
}
template <size_t N>
void setInt32(std::array<uint8_t, N>& rec, FieldSpec f, int32_t v) {
  uint32_t u = uint32_t(v);
  for (size_t i = 0; i < 4; ++i) rec[f.offset + i] = uint8_t((u >> (8 * i)) & 0xFF);
}

// SYSPATHS.CFG: one record of 360 bytes.
constexpr size_t kHostPathsSize = 360;
namespace pathField {
constexpr FieldSpec DataDir{80, 40};
constexpr FieldSpec TextDir{160, 40};
constexpr FieldSpec WorkDir{240, 40};
constexpr FieldSpec MailDir{280, 40};
}  // namespace pathField

// USERFILE.DAT: one record of 1048 bytes per account.
constexpr size_t kUserRecordSize = 1048;
namespace userField {
constexpr FieldSpec Handle{0, 40};
constexpr FieldSpec RealName{40, 40};
constexpr FieldSpec VoicePhone{165, 12};
constexpr FieldSpec DataPhone{177, 12};
constexpr FieldSpec Password{189, 8};
constexpr FieldSpec Flags{343, 26};
constexpr FieldSpec SecurityLevel{373, 2};
constexpr FieldSpec Credits{852, 4};
constexpr FieldSpec Extra(int n) { return FieldSpec{406 + size_t(n - 1) * 12, 12}; }  // n = 1..8
constexpr FieldSpec Flag(char letter) { return FieldSpec{343 + size_t(letter - 'A'), 1}; }
}  // namespace userField

// The mask shown wherever a password field is shown.
constexpr std::string_view kPasswordMask = "********";

}  // namespace twin
