// What a terminal is sent: the SGR colour sequences of the text-mode
// colours and UTF-8, for the console's renderer, the toolbox's listings and
// the lines on standard error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace twin {

// Resets the terminal's colours.
constexpr std::string_view kSgrReset = "\x1b[0m";

// Appends the SGR sequence that selects a text-mode foreground (0..15) and
// background (0..7): bright foregrounds as 90..97, so that dark grey stays
// visible where bold is not bright.
void appendSgr(std::string& out, uint8_t fg, uint8_t bg);

// Decodes one UTF-8 character at s[i] and advances i past it; nullopt (i
// unchanged) for a malformed, overlong or surrogate sequence.
std::optional<uint32_t> decodeUtf8(std::string_view s, size_t& i);

// Text for a terminal that must not act on it: printable ASCII and whole
// UTF-8 characters from U+00A0 stay, every other byte (C0 and C1 controls,
// DEL, bytes that are no UTF-8) becomes "?".
std::string terminalSafe(std::string_view text);

}  // namespace twin
