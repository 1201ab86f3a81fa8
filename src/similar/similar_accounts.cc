#include "similar/similar_accounts.h"

#include <algorithm>
#include <cerrno>

#include "host/user_file.h"

namespace twin {

std::vector<CompactAccount> readCompactAccounts(FileSystem& fs, File& f) {
  constexpr size_t kBlock = 1000;  // records read at once: about 1 MiB
  const uint64_t size = fileSize(fs, f);
  const int64_t count = int64_t(size / kUserRecordSize);
  std::vector<CompactAccount> out;
  out.reserve(size_t(count));
  std::vector<UserRecord> block(kBlock);
  for (int64_t at = 0; at < count;) {
    size_t got = std::min<size_t>(readUserBlock(fs, f, at, block), size_t(count - at));
    if (got == 0) throw IoError{"reading", f.path, EIO};
    for (size_t i = 0; i < got; ++i) out.push_back(compactAccount(block[i]));
    at += int64_t(got);
  }
  return out;
}

}  // namespace twin
