// Distances between short texts, and a phonetic key of a surname.
#pragma once

#include <string>
#include <string_view>

namespace twin {

// The edits (insert, delete, change one byte, swap two neighbours) that turn
// a into b, counting each byte at most once (the restricted
// Damerau-Levenshtein distance); texts longer than 64 bytes are cut there.
int editDistance(std::string_view a, std::string_view b);

// editDistance when it is at most `most`, else most + 1 (cheaper for
// texts of unlike lengths or long equal parts).
int editDistanceUpTo(std::string_view a, std::string_view b, int most);

// The Jaro-Winkler likeness of two texts, 0 (nothing alike) to 1 (equal).
double jaroWinkler(std::string_view a, std::string_view b);

// The American Soundex code of an upper-cased word ("ROBERT" is "R163");
// empty when the word has no letter A to Z.
std::string soundex(std::string_view upperWord);

}  // namespace twin
