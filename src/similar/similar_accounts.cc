/*
 * Turns the user records of an open file into compact accounts, several stretches of the file at a
 * time. Both public functions go through one reader, which splits the record range, converts each
 * block in a buffer of its part's own and passes it to a visitor. Visits come from several threads
 * at once, so a visitor must keep its parts apart.
 */
#include "similar/similar_accounts.h"

#include <algorithm>
#include <cerrno>

#include "host/user_file.h"

namespace twin {
namespace {

constexpr size_t kBlockRecords = 256;  // records handed over at once: about 256 KiB
constexpr size_t kLeastPart = 16384;   // records a part reads at the least

// Reads the first `records` records in up to `parts` parts, each on a
// thread of its own, handing each block of accounts to visit.
void readParts(FileSystem& fs, File& f, size_t records, size_t parts, const AccountVisit& visit) {
  parts = std::max<size_t>(1, std::min(parts, records / kLeastPart + 1));
  std::vector<uint64_t> starts;
  // Starts fall on whole records: 160,000 records in 8 parts start at records 0, 20,000, 40,000
  // and so on.
  for (size_t k = 0; k < parts; ++k) starts.push_back(uint64_t(records * k / parts) * kUserRecordSize);
  std::vector<uint64_t> got(parts, 0);
  std::vector<std::vector<CompactAccount>> blocks(parts, std::vector<CompactAccount>(kBlockRecords));
  const uint64_t end = uint64_t(records) * kUserRecordSize;
  readInParts(fs, f, starts, kBlockRecords * kUserRecordSize,
              [&](size_t part, uint64_t offset, const char* data, size_t n) {
                // Bytes past the asked records, such as a trailing partial record, are dropped
                // here and not counted.
                if (offset >= end) return;
                n = size_t(std::min<uint64_t>(n, end - offset));
                const auto* recs = reinterpret_cast<const UserRecord*>(data);
                std::vector<CompactAccount>& block = blocks[part];
                const size_t count = n / kUserRecordSize;
                for (size_t i = 0; i < count; ++i) block[i] = compactAccount(recs[i]);
                visit(part, size_t(offset / kUserRecordSize), block.data(), count);
                got[part] += count * kUserRecordSize;
              });
  // Each part must have delivered exactly the bytes up to the next part's start, or to the end for
  // the last.
  for (size_t k = 0; k < parts; ++k)
    if (got[k] != (k + 1 < parts ? starts[k + 1] : end) - starts[k]) throw IoError{"reading", f.path, EIO};
}

}  // namespace

std::vector<CompactAccount> readCompactAccounts(FileSystem& fs, File& f) {
  const size_t records = size_t(fileSize(fs, f) / kUserRecordSize);
  std::vector<CompactAccount> out(records);
  // The copies need no lock, since the parts' record ranges do not overlap.
  readParts(fs, f, records, 8, [&out](size_t, size_t first, const CompactAccount* accounts, size_t n) {
    std::copy(accounts, accounts + n, out.begin() + ptrdiff_t(first));
  });
  return out;
}

AccountSource fileAccounts(FileSystem& fs, File& f, size_t records) {
  return [&fs, &f, records](size_t parts, const AccountVisit& visit) { readParts(fs, f, records, parts, visit); };
}

}  // namespace twin
