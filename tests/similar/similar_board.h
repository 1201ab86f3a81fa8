// Accounts for the near-duplicate engine's tests: unrelated filler that
// shares nothing, and accounts made from a few fields.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/user_file.h"
#include "scan/dupe_scan.h"

namespace twin::test {

struct Fields {
  std::string handle, realName, voice, data, password;
  int16_t level = 10;
  Fields(std::string h = "", std::string n = "", std::string v = "", std::string d = "", std::string p = "",
         int16_t l = 10)
      : handle(std::move(h)), realName(std::move(n)), voice(std::move(v)), data(std::move(d)), password(std::move(p)),
        level(l) {}
};

// An account of the fields; a password left empty becomes one of its own
// (empty passwords are equal under the exact rules).
inline CompactAccount compactOf(const Fields& f) {
  UserRecord r;
  std::string password = f.password;
  if (password.empty()) {
    uint64_t h = std::hash<std::string>{}(f.handle + "|" + f.realName + "|" + f.voice);
    password = "Q" + std::to_string(h % 10000000);
  }
  setAccountFields(r, AccountFields{f.handle, f.realName, f.voice, f.data, password, f.level, 0});
  return compactAccount(r);
}

// A word of random letters (a fixed sequence from seed).
inline std::string randomWord(uint64_t& seed, size_t length, bool capital) {
  std::string w;
  for (size_t i = 0; i < length; ++i) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    w += char((capital && i == 0 ? 'A' : 'a') + (seed >> 33) % 26);
  }
  return w;
}

inline std::string randomDigits(uint64_t& seed, size_t length) {
  std::string d;
  for (size_t i = 0; i < length; ++i) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    d += char('0' + (seed >> 33) % 10);
  }
  return d;
}

// n accounts of random words and numbers: no two share anything.
inline std::vector<CompactAccount> fillerAccounts(size_t n, uint64_t seed = 7) {
  std::vector<CompactAccount> out;
  for (size_t i = 0; i < n; ++i) {
    Fields f;
    f.handle = randomWord(seed, 9, true);
    f.realName = randomWord(seed, 7, true) + " " + randomWord(seed, 9, true);
    f.voice = randomDigits(seed, 3) + "-" + randomDigits(seed, 3) + "-" + randomDigits(seed, 4);
    f.password = randomWord(seed, 8, false);
    out.push_back(compactOf(f));
  }
  return out;
}

}  // namespace twin::test
