// Small pieces of what the programs report: a count with its noun, and the
// byte columns of a hex dump.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace twin {

// "1 byte", "12 bytes", "0 bytes": the count, a space and one of the nouns.
std::string counted(uint64_t n, const char* one, const char* many);

// The bytes a hex dump shows per line.
constexpr size_t kDumpLineBytes = 16;

// The hex columns of one dump line: " xx" for each byte (at most 16), the
// missing ones as spaces, so that every line is 48 columns wide.
std::string dumpHexColumns(std::string_view bytes);

// The same bytes as printable ASCII, every other byte as '.'.
std::string dumpCharColumns(std::string_view bytes);

}  // namespace twin
