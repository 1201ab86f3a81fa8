#include "similar/text_distance.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace twin {

int editDistance(std::string_view a, std::string_view b) {
  constexpr size_t kMax = 64;
  a = a.substr(0, kMax);
  b = b.substr(0, kMax);
  const size_t n = a.size(), m = b.size();
  // Three rows of the table in turn: two back, one back, this one.
  std::array<int, kMax + 1> rows[3];
  int* back2 = rows[0].data();
  int* back1 = rows[1].data();
  int* row = rows[2].data();
  for (size_t j = 0; j <= m; ++j) back1[j] = int(j);
  for (size_t i = 1; i <= n; ++i) {
    row[0] = int(i);
    for (size_t j = 1; j <= m; ++j) {
      const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
      int best = std::min({back1[j] + 1, row[j - 1] + 1, back1[j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) best = std::min(best, back2[j - 2] + 1);
      row[j] = best;
    }
    int* oldest = back2;
    back2 = back1;
    back1 = row;
    row = oldest;
  }
  return back1[m];
}

int editDistanceUpTo(std::string_view a, std::string_view b, int most) {
  const size_t gap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  if (gap > size_t(most)) return most + 1;
  // Equal heads and tails cost nothing.
  while (!a.empty() && !b.empty() && a.front() == b.front()) {
    a.remove_prefix(1);
    b.remove_prefix(1);
  }
  while (!a.empty() && !b.empty() && a.back() == b.back()) {
    a.remove_suffix(1);
    b.remove_suffix(1);
  }
  constexpr size_t kMax = 64;
  if (most < 0 || a.size() > kMax || b.size() > kMax) return std::min(editDistance(a, b), most + 1);
  // A byte the other text lacks takes an edit of its own, so more such
  // bytes than most need no table (bytes told apart by their low six bits:
  // a byte whose class the other lacks, it lacks too).
  uint64_t inA = 0, inB = 0;
  for (char c : a) inA |= uint64_t(1) << (uint8_t(c) & 63);
  for (char c : b) inB |= uint64_t(1) << (uint8_t(c) & 63);
  int onlyA = 0, onlyB = 0;
  for (char c : a) onlyA += int(~inB >> (uint8_t(c) & 63) & 1);
  for (char c : b) onlyB += int(~inA >> (uint8_t(c) & 63) & 1);
  if (std::max(onlyA, onlyB) > most) return most + 1;
  // An edit changes the counts of the bytes by two at the most (a
  // transposition not at all), so counts far apart need no table.
  std::array<int8_t, 256> count{};
  for (char c : a) ++count[uint8_t(c)];
  for (char c : b) --count[uint8_t(c)];
  int apart = 0;
  for (std::string_view s : {a, b})
    for (char c : s) apart += std::abs(int(std::exchange(count[uint8_t(c)], int8_t(0))));
  if ((apart + 1) / 2 > most) return most + 1;
  // The table of editDistance within the band |i - j| <= most only: a cell
  // outside it costs more than most, so every cell is kept at most + 1 at
  // the highest, and the answer stays the same.
  const int cap = most + 1;
  const size_t n = a.size(), m = b.size(), band = size_t(most);
  std::array<int, kMax + 1> rows[3];
  int* back2 = rows[0].data();
  int* back1 = rows[1].data();
  int* row = rows[2].data();
  for (size_t j = 0; j <= m; ++j) back1[j] = std::min(int(j), cap);
  for (size_t j = 0; j <= m; ++j) back2[j] = cap;
  for (size_t i = 1; i <= n; ++i) {
    const size_t lo = i > band ? i - band : 1, hi = std::min(m, i + band);
    row[0] = std::min(int(i), cap);
    if (lo > 1) row[lo - 1] = cap;
    int least = lo > 1 ? cap : row[0];
    for (size_t j = lo; j <= hi; ++j) {
      const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
      int best = std::min({back1[j] + 1, row[j - 1] + 1, back1[j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) best = std::min(best, back2[j - 2] + 1);
      row[j] = std::min(best, cap);
      least = std::min(least, row[j]);
    }
    if (hi < m) row[hi + 1] = cap;
    if (least >= cap) return cap;
    int* oldest = back2;
    back2 = back1;
    back1 = row;
    row = oldest;
  }
  return back1[m];
}

double jaroWinkler(std::string_view a, std::string_view b) {
  constexpr size_t kMax = 64;
  a = a.substr(0, kMax);
  b = b.substr(0, kMax);
  if (a.empty() && b.empty()) return 1.0;
  if (a.empty() || b.empty()) return 0.0;
  const size_t window = std::max(a.size(), b.size()) / 2 == 0 ? 0 : std::max(a.size(), b.size()) / 2 - 1;
  std::array<bool, kMax> usedA{}, usedB{};
  size_t matches = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const size_t lo = i > window ? i - window : 0, hi = std::min(b.size(), i + window + 1);
    for (size_t j = lo; j < hi; ++j) {
      if (usedB[j] || a[i] != b[j]) continue;
      usedA[i] = usedB[j] = true;
      ++matches;
      break;
    }
  }
  if (matches == 0) return 0.0;
  size_t half = 0;
  for (size_t i = 0, j = 0; i < a.size(); ++i) {
    if (!usedA[i]) continue;
    while (!usedB[j]) ++j;
    if (a[i] != b[j]) ++half;
    ++j;
  }
  const double m = double(matches);
  const double jaro = (m / double(a.size()) + m / double(b.size()) + (m - double(half) / 2) / m) / 3;
  size_t prefix = 0;
  while (prefix < 4 && prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
  return jaro + double(prefix) * 0.1 * (1 - jaro);
}

std::string soundex(std::string_view word) {
  //                            ABCDEFGHIJKLMNOPQRSTUVWXYZ
  static constexpr char kCode[] = "01230120022455012623010202";
  std::string out;
  char last = 0;
  for (char c : word) {
    if (c < 'A' || c > 'Z') continue;
    const char code = kCode[c - 'A'];
    if (out.empty()) {
      out += c;
      last = code;
      continue;
    }
    // H and W do not part two letters of one code; vowels do.
    if (c == 'H' || c == 'W') continue;
    if (code != '0' && code != last) out += code;
    last = code;
    if (out.size() == 4) break;
  }
  if (!out.empty()) out.resize(4, '0');
  return out;
}

}  // namespace twin
