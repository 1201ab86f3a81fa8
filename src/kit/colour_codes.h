// The colour codes of the programs' own texts, named by the colours they
// select, and the pieces of text the programs build from them.
#pragma once

#include <string>
#include <string_view>

namespace twin {

inline constexpr char kDarkGray[] = "\x03-";
inline constexpr char kLightGray[] = "\x03" "0";
inline constexpr char kLightCyan[] = "\x03" "1";
inline constexpr char kYellow[] = "\x03" "2";
inline constexpr char kMagenta[] = "\x03" "3";
inline constexpr char kLightRed[] = "\x03" "6";
inline constexpr char kLightBlue[] = "\x03" "7";
inline constexpr char kCyan[] = "\x03" "9";
inline constexpr char kLightMagenta[] = "\x03" "B";
inline constexpr char kWhite[] = "\x03U";

// A status line: a yellow " \xf9 " (the bullet) and the text in white.
std::string bullet(std::string_view text);

// A field label of the account panels: the name in white, a yellow colon
// and spaces up to the value, which follows in light magenta.
std::string fieldLabel(std::string_view name, size_t spaces);

}  // namespace twin
