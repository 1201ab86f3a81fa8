#include "scan/dupe_index.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "kit/text.h"
#include "platform/parts.h"

namespace twin {

namespace {

// Which field a key comes from; the phones share one kind, because either
// phone of an account may equal either phone of the subject.
enum KeyKind : uint64_t { HandleKey = 1, NameKey = 2, PhoneKey = 3, PasswordKey = 4 };

// Mixes one word into the running hash.
inline uint64_t mixWord(uint64_t h, uint64_t w) {
  h = (h ^ w) * 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 29);
}

// The final avalanche, so that the top bits pick the bucket well.
inline uint64_t finish(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 33);
}

// Hashes a whole field of a fixed width, optionally folded, in words of
// eight bytes (the last one padded with zeros).
template <size_t Width, bool Fold>
uint64_t fieldHash(KeyKind kind, const uint8_t* field) {
  uint64_t h = kind * 0xD6E8FEB86659FD93ull;
  for (size_t at = 0; at < Width; at += 8) {
    uint64_t w = 0;
    std::memcpy(&w, field + at, std::min<size_t>(8, Width - at));
    h = mixWord(h, Fold ? foldWord(w) : w);
  }
  return finish(h);
}

// The hash of a record's field of the given layout.
template <size_t Width, bool Fold>
uint64_t recordHash(KeyKind kind, const UserRecord& rec, FieldSpec f) {
  return fieldHash<Width, Fold>(kind, reinterpret_cast<const uint8_t*>(wholeField(rec.bytes, f).data()));
}

// True when the field holds spaces only, i.e. its value is empty.
bool blankField(std::string_view field) {
  return field.find_first_not_of(' ') == std::string_view::npos;
}

// Sorts a range; the buckets hold two keys on average, which an insertion
// sort handles with the least overhead.
void sortSmall(uint64_t* first, uint64_t* last) {
  if (last - first > 16) {
    std::sort(first, last);
    return;
  }
  for (uint64_t* i = first + 1; i < last; ++i) {
    const uint64_t v = *i;
    uint64_t* j = i;
    for (; j > first && *(j - 1) > v; --j) *j = *(j - 1);
    *j = v;
  }
}

// The groups of one partition: its keys ordered by the next bits of their
// hashes (a counting sort that stays in the cache), then every run of keys
// with equal hashes within a bucket, at least two long, made a group.
void groupPartition(const std::vector<uint64_t>& hashes, const std::vector<uint32_t>& owners,
                    int partitionBits, std::vector<uint64_t>& words, std::vector<uint32_t>& inner,
                    DupeGroups& groups) {
  const size_t n = hashes.size();
  if (n < 2) return;
  // About two keys a bucket.
  const int innerBits = std::clamp(int(std::bit_width(n / 2)), 1, 24);
  const int innerShift = 64 - partitionBits - innerBits;
  const uint64_t innerMask = (uint64_t(1) << innerBits) - 1;
  inner.assign((size_t(1) << innerBits) + 1, 0);
  for (uint64_t h : hashes) ++inner[((h >> innerShift) & innerMask) + 1];
  for (size_t b = 1; b < inner.size(); ++b) inner[b] += inner[b - 1];
  // One word a key: the low 32 bits of its hash over its owner.  Keys whose
  // words are equal within a bucket agree in more than 50 bits of their
  // hash; a rare false agreement only adds candidates, which are confirmed.
  // inner[b] serves as bucket b's fill position and so ends up at the start
  // of bucket b + 1.
  words.resize(n);
  for (size_t i = 0; i < n; ++i)
    words[inner[(hashes[i] >> innerShift) & innerMask]++] = (hashes[i] << 32) | owners[i];
  uint32_t from = 0;
  for (size_t b = 0; b + 1 < inner.size(); ++b) {
    const uint32_t to = inner[b];
    if (to - from >= 2) {
      uint64_t* first = words.data() + from;
      uint64_t* last = words.data() + to;
      sortSmall(first, last);
      for (uint64_t* run = first; run != last;) {
        uint64_t* end = run + 1;
        while (end != last && (*end >> 32) == (*run >> 32)) ++end;
        if (end - run >= 2) {
          const uint32_t g = uint32_t(groups.groupStart.size() - 1);
          for (uint64_t* k = run; k != end; ++k) {
            const uint32_t owner = uint32_t(*k);
            groups.members.push_back(owner);
            groups.byAccount.push_back(uint64_t(owner & ~kCanBeDuplicate) << 32 | g);
          }
          groups.groupStart.push_back(uint32_t(groups.members.size()));
        }
        run = end;
      }
    }
    from = to;
  }
}

}  // namespace

// Partitions of up to about 130,000 keys: few, so that filling them is a
// few streams of writes, yet small enough that grouping one stays within
// the cache.  Each is reserved with some room.
int partitionBitsFor(size_t expected) { return std::clamp(int(std::bit_width(expected / 131072)), 0, 12); }

void reserveKeys(DupeKeys& keys, size_t expected, int partitionBits) {
  keys.partitionBits = partitionBits >= 0 ? partitionBits : partitionBitsFor(expected);
  const size_t parts = size_t(1) << keys.partitionBits;
  keys.hashes.assign(parts, {});
  keys.owners.assign(parts, {});
  const size_t each = expected / parts + expected / parts / 4 + 16;
  if (expected == 0) return;
  for (size_t p = 0; p < parts; ++p) {
    keys.hashes[p].reserve(each);
    keys.owners[p].reserve(each);
  }
}

// Adds one key per switched-on comparison; a phone only when not blank,
// and a data phone equal to the voice phone only once.
void addAccountKeys(DupeKeys& keys, const BoardSettings& config, int32_t userNumber,
                    const UserRecord& rec) {
  const int16_t level = getInt16(rec.bytes, userField::SecurityLevel);
  if (level == 0 || userNumber < 1) return;
  const uint32_t owner = uint32_t(userNumber) | (level > 0 ? kCanBeDuplicate : 0);
  if (keys.hashes.empty()) reserveKeys(keys, 0);
  const int shift = 64 - keys.partitionBits;
  auto add = [&](uint64_t h) {
    const size_t part = keys.partitionBits == 0 ? 0 : size_t(h >> shift);
    keys.hashes[part].push_back(h);
    keys.owners[part].push_back(owner);
  };
  static_assert(userField::Handle.width == 40 && userField::RealName.width == 40 &&
                userField::VoicePhone.width == 12 && userField::DataPhone.width == 12 &&
                userField::Password.width == 8);
  if (config.checkHandles) add(recordHash<40, true>(HandleKey, rec, userField::Handle));
  if (config.checkNames) add(recordHash<40, true>(NameKey, rec, userField::RealName));
  if (config.checkPhones) {
    std::string_view voice = wholeField(rec.bytes, userField::VoicePhone);
    std::string_view data = wholeField(rec.bytes, userField::DataPhone);
    if (!blankField(voice)) add(recordHash<12, false>(PhoneKey, rec, userField::VoicePhone));
    if (!blankField(data) && data != voice) add(recordHash<12, false>(PhoneKey, rec, userField::DataPhone));
  }
  if (config.checkPasswords) add(recordHash<8, true>(PasswordKey, rec, userField::Password));
}

// Groups partition after partition, releasing each when done.
DupeGroups groupKeys(DupeKeys&& keys) {
  DupeGroups groups;
  groups.groupStart.push_back(0);
  std::vector<uint64_t> words;
  std::vector<uint32_t> inner;
  for (size_t p = 0; p < keys.hashes.size(); ++p) {
    groupPartition(keys.hashes[p], keys.owners[p], keys.partitionBits, words, inner, groups);
    keys.hashes[p] = std::vector<uint64_t>();
    keys.owners[p] = std::vector<uint32_t>();
  }
  keys = DupeKeys{};
  std::sort(groups.byAccount.begin(), groups.byAccount.end());
  return groups;
}

// Each thread groups a run of partitions into groups of its own; they are
// joined in partition order, the group numbers shifted.
DupeGroups groupKeys(std::vector<DupeKeys>&& parts, int threads) {
  if (parts.empty()) return groupKeys(DupeKeys{});
  if (parts.size() == 1) return groupKeys(std::move(parts[0]));
  const size_t partitions = parts[0].hashes.size();
  const size_t workers = std::clamp<size_t>(size_t(std::max(threads, 1)), 1, partitions);
  std::vector<DupeGroups> local(workers);
  auto work = [&](size_t w) {
    DupeGroups& groups = local[w];
    groups.groupStart.push_back(0);
    std::vector<uint64_t> words, hashes;
    std::vector<uint32_t> inner, owners;
    for (size_t p = partitions * w / workers; p < partitions * (w + 1) / workers; ++p) {
      hashes.clear();
      owners.clear();
      for (DupeKeys& k : parts) {
        hashes.insert(hashes.end(), k.hashes[p].begin(), k.hashes[p].end());
        owners.insert(owners.end(), k.owners[p].begin(), k.owners[p].end());
        k.hashes[p] = std::vector<uint64_t>();
        k.owners[p] = std::vector<uint32_t>();
      }
      groupPartition(hashes, owners, parts[0].partitionBits, words, inner, groups);
    }
  };
  runInParts(workers, work);
  parts.clear();
  DupeGroups groups = std::move(local[0]);
  for (size_t w = 1; w < workers; ++w) {
    const uint32_t shift = uint32_t(groups.groupStart.size() - 1);
    const uint32_t base = uint32_t(groups.members.size());
    groups.members.insert(groups.members.end(), local[w].members.begin(), local[w].members.end());
    for (size_t g = 1; g < local[w].groupStart.size(); ++g) groups.groupStart.push_back(base + local[w].groupStart[g]);
    for (uint64_t e : local[w].byAccount) groups.byAccount.push_back(e + shift);
    local[w] = DupeGroups{};
  }
  std::sort(groups.byAccount.begin(), groups.byAccount.end());
  return groups;
}

// Gathers the other members of the account's groups that can be
// duplicates, then sorts them and drops repeats.
void candidatesOf(const DupeGroups& groups, int32_t userNumber, std::vector<int32_t>& out) {
  out.clear();
  if (userNumber < 1) return;
  const uint64_t from = uint64_t(uint32_t(userNumber)) << 32;
  auto it = std::lower_bound(groups.byAccount.begin(), groups.byAccount.end(), from);
  for (; it != groups.byAccount.end() && (*it >> 32) == uint32_t(userNumber); ++it) {
    const uint32_t g = uint32_t(*it);
    for (uint32_t m = groups.groupStart[g]; m < groups.groupStart[g + 1]; ++m) {
      const uint32_t owner = groups.members[m];
      const int32_t account = int32_t(owner & ~kCanBeDuplicate);
      if ((owner & kCanBeDuplicate) && account != userNumber) out.push_back(account);
    }
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

}  // namespace twin
