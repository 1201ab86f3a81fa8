#include "lister/user_view.h"

#include <algorithm>
#include <cerrno>

namespace twin {

namespace {

// Bytes read at once by each part of the build: about 1 MiB.
constexpr size_t kBlockBytes = 1000 * kUserRecordSize;

// Records read at once for the visits' fields, when they lie close.
constexpr int32_t kFieldRun = 64;

static_assert(sizeof(UserRecord) == kUserRecordSize, "UserRecord must be the bare record");

// What one part of the build gathers.
struct BuildPart {
  DupeKeys keys;
  std::vector<PanelMetrics> metrics;
  uint64_t bytes = 0;  // read, whole records and a trailing part
};

// Reads the whole file in parts and gathers the keys and metrics of every
// whole record; true when every part but the last read its whole share (a
// file that shrinks meanwhile is read again in one part).
bool readKeys(FileSystem& fs, const BoardSettings& config, UserView& view, size_t parts, std::vector<BuildPart>& out) {
  const uint64_t records = view.stamp.size / kUserRecordSize;
  const size_t kinds = size_t(config.checkHandles) + config.checkNames + 2 * config.checkPhones +
                       config.checkPasswords;
  const int bits = partitionBitsFor(size_t(records) * kinds);
  std::vector<uint64_t> starts;
  for (size_t k = 0; k < parts; ++k) starts.push_back(records * k / parts * kUserRecordSize);
  out.assign(parts, {});
  for (size_t k = 0; k < parts; ++k) {
    const uint64_t share = (k + 1 < parts ? starts[k + 1] : view.stamp.size) - starts[k];
    reserveKeys(out[k].keys, size_t(share / kUserRecordSize) * kinds, bits);
    out[k].metrics.reserve(size_t(share / kUserRecordSize) + 1);
  }
  readInParts(fs, view.file, starts, kBlockBytes,
              [&](size_t part, uint64_t offset, const char* data, size_t n) {
                BuildPart& p = out[part];
                const auto* recs = reinterpret_cast<const UserRecord*>(data);
                const uint64_t first = offset / kUserRecordSize;
                for (size_t i = 0; i < n / kUserRecordSize && first + i < INT32_MAX; ++i) {
                  addAccountKeys(p.keys, config, int32_t(first + i + 1), recs[i]);
                  p.metrics.push_back(panelMetrics(recs[i]));
                }
                p.bytes += n;
              });
  for (size_t k = 0; k + 1 < parts; ++k)
    if (out[k].bytes != starts[k + 1] - starts[k]) return false;
  return true;
}

// The accounts that have a group, where their groups start in byAccount,
// how many other members their groups have, and the visit of every member.
void numberVisits(UserView& view) {
  const DupeGroups& g = view.groups;
  view.visits.clear();
  view.visitEntries.clear();
  view.visitBound.clear();
  uint64_t bound = 0;
  for (size_t e = 0; e < g.byAccount.size(); ++e) {
    const int32_t account = int32_t(g.byAccount[e] >> 32);
    if (view.visits.empty() || view.visits.back() != account) {
      if (!view.visits.empty()) view.visitBound.push_back(uint32_t(std::min<uint64_t>(bound, UINT32_MAX)));
      bound = 0;
      view.visits.push_back(account);
      view.visitEntries.push_back(uint32_t(e));
    }
    const uint32_t group = uint32_t(g.byAccount[e]);
    bound += g.groupStart[group + 1] - g.groupStart[group] - 1;
  }
  if (!view.visits.empty()) view.visitBound.push_back(uint32_t(std::min<uint64_t>(bound, UINT32_MAX)));
  view.visitEntries.push_back(uint32_t(g.byAccount.size()));
  std::vector<uint32_t> visitOf(size_t(view.count) + 1, 0);
  for (size_t i = 0; i < view.visits.size(); ++i) visitOf[size_t(view.visits[i])] = uint32_t(i);
  view.memberVisit.resize(g.members.size());
  for (size_t m = 0; m < g.members.size(); ++m)
    view.memberVisit[m] = visitOf[g.members[m] & ~kCanBeDuplicate];
}

// The first visit of every piece, and the pieces that read the compared
// fields of the visits: from a visit on while the next visit follows
// closely, within a run of kFieldRun records.
void fieldPieces(const UserView& view, std::vector<size_t>& firstVisit, std::vector<FilePiece>& pieces) {
  for (size_t i = 0; i < view.visits.size();) {
    const int32_t n = view.visits[i];
    size_t j = i;
    while (j + 1 < view.visits.size() && view.visits[j + 1] - view.visits[j] <= 2 &&
           view.visits[j + 1] < n + kFieldRun)
      ++j;
    firstVisit.push_back(i);
    pieces.push_back({uint64_t(n - 1) * kUserRecordSize, size_t(view.visits[j] - n + 1) * kUserRecordSize});
    i = j + 1;
  }
  firstVisit.push_back(view.visits.size());
}

// Reads the fields of the visits not yet read, one at a time, from each
// such visit on (a file that shrank meanwhile leaves those past its end
// empty).
void readMissingFields(FileSystem& fs, UserView& view, const std::vector<char>& read) {
  std::vector<UserRecord> block(static_cast<size_t>(kFieldRun));
  int32_t blockFirst = 0, blockCount = 0;
  for (size_t i = 0; i < view.visits.size(); ++i) {
    if (read[i]) continue;
    const int32_t n = view.visits[i];
    if (n < blockFirst || n >= blockFirst + blockCount) {
      size_t j = i;
      while (j + 1 < view.visits.size() && view.visits[j + 1] - view.visits[j] <= 2 &&
             view.visits[j + 1] < n + kFieldRun)
        ++j;
      const int32_t span = view.visits[j] - n + 1;
      const size_t got = readAt(fs, view.file, uint64_t(n - 1) * kUserRecordSize, block.data(),
                                size_t(span) * kUserRecordSize);
      blockFirst = n;
      blockCount = int32_t(got / kUserRecordSize);
    }
    if (n - blockFirst < blockCount) view.fields[i] = compactAccount(block[size_t(n - blockFirst)]);
  }
}

// Reads the compared fields of every visit, neighbouring records together,
// in parts on the build's threads; a visit whose piece came back short is
// read again from that visit on.
void readVisitFields(FileSystem& fs, UserView& view, size_t parts) {
  view.fields.assign(view.visits.size(), CompactAccount{});
  std::vector<size_t> firstVisit;
  std::vector<FilePiece> pieces;
  fieldPieces(view, firstVisit, pieces);
  std::vector<char> read(view.visits.size(), 0);
  readPiecesInParts(fs, view.file, pieces, parts, [&](size_t piece, const char* data, size_t got) {
    const auto* recs = reinterpret_cast<const UserRecord*>(data);
    const int32_t first = view.visits[firstVisit[piece]];
    for (size_t i = firstVisit[piece]; i < firstVisit[piece + 1]; ++i) {
      const size_t at = size_t(view.visits[i] - first);
      if ((at + 1) * kUserRecordSize > got) break;
      view.fields[i] = compactAccount(recs[at]);
      read[i] = 1;
    }
  });
  if (std::find(read.begin(), read.end(), 0) != read.end()) readMissingFields(fs, view, read);
}

// Builds the view from the open file.
void buildView(FileSystem& fs, const BoardSettings& config, UserView& view, int64_t nowNs) {
  view.racy = nowNs - view.stamp.modifiedNs < kRacyWindowNs;
  view.groups = DupeGroups{};
  const uint64_t records = view.stamp.size / kUserRecordSize;
  size_t parts = size_t(std::clamp<uint64_t>(records / std::max<uint64_t>(view.recordsPerPart, 1), 1, uint64_t(std::max(view.threads, 1))));
  std::vector<BuildPart> built;
  if (!readKeys(fs, config, view, parts, built)) {
    parts = 1;
    readKeys(fs, config, view, parts, built);
  }
  uint64_t bytes = 0;
  size_t total = 0;
  for (const BuildPart& p : built) {
    bytes += p.bytes;
    total += p.metrics.size();
  }
  view.metrics.clear();
  view.metrics.reserve(total);
  std::vector<DupeKeys> keys;
  for (BuildPart& p : built) {
    view.metrics.insert(view.metrics.end(), p.metrics.begin(), p.metrics.end());
    p.metrics = {};
    keys.push_back(std::move(p.keys));
  }
  view.count = int32_t(std::min<size_t>(total, INT32_MAX));
  view.partial = bytes % kUserRecordSize != 0;
  // Part of a record at the end is what the file holds; a read that stops
  // short of the end is a failing read.
  if (view.partial && bytes < view.stamp.size) throw IoError{"reading", view.path, EIO};
  view.groups = groupKeys(std::move(keys), view.threads);
  numberVisits(view);
  readVisitFields(fs, view, parts);
}

// Replaces the view's descriptor with a new one.
void adopt(FileSystem& fs, UserView& view, File& fresh) {
  File old = view.file;
  view.file = fresh;
  fresh.fd = -1;
  FileGuard guard{old};
  closeFile(fs, old);
}

}  // namespace

// Nanoseconds since the epoch, as file times count.
int64_t wallClockNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Finds, opens and builds.
void openUserView(FileSystem& fs, const HostPaths& paths, const BoardSettings& config, UserView& view,
                  int64_t nowNs) {
  view.path = findUserFile(fs, paths);
  view.file = openFile(fs, view.path, OpenMode::Read);
  view.stamp = fileStamp(fs, view.file);
  buildView(fs, config, view, nowNs);
  view.checkedAt = std::chrono::steady_clock::now();
}

// Opens the file anew (it may have been replaced), compares the stamps and
// rebuilds when they differ, or when a racy build's stamp has aged.
bool checkUserView(FileSystem& fs, const HostPaths& paths, const BoardSettings& config, UserView& view,
                   int64_t nowNs) {
  std::string path = findUserFile(fs, paths);
  File fresh = openFile(fs, path, OpenMode::Read);
  FileGuard guard{fresh};
  FileStamp stamp = fileStamp(fs, fresh);
  const bool aged = nowNs - stamp.modifiedNs >= kRacyWindowNs;
  const bool changed = path != view.path || !(stamp == view.stamp) || (view.racy && aged);
  adopt(fs, view, fresh);
  view.path = path;
  view.stamp = stamp;
  if (changed) {
    buildView(fs, config, view, nowNs);
    ++view.rebuilds;
  }
  view.checkedAt = std::chrono::steady_clock::now();
  return changed;
}

// The visits are ascending.
size_t firstVisitFrom(const UserView& view, int32_t n) {
  return size_t(std::lower_bound(view.visits.begin(), view.visits.end(), n) - view.visits.begin());
}

// Gathers the members of the visit's groups that can be duplicates; one
// group's members are already in ascending order.
void candidateVisits(const UserView& view, size_t i, std::vector<uint32_t>& out) {
  out.clear();
  const DupeGroups& g = view.groups;
  const uint32_t from = view.visitEntries[i], to = view.visitEntries[i + 1];
  for (uint32_t e = from; e < to; ++e) {
    const uint32_t group = uint32_t(g.byAccount[e]);
    for (uint32_t m = g.groupStart[group]; m < g.groupStart[group + 1]; ++m)
      if ((g.members[m] & kCanBeDuplicate) && view.memberVisit[m] != i) out.push_back(view.memberVisit[m]);
  }
  if (to - from > 1) std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

// Counted when the visits were numbered.
size_t candidateBound(const UserView& view, size_t i) { return view.visitBound[i]; }

// Reads one record at its offset.
bool readRecord(FileSystem& fs, UserView& view, int32_t n, UserRecord& rec) {
  if (n < 1) return false;
  return readAt(fs, view.file, uint64_t(n - 1) * kUserRecordSize, rec.bytes.data(), kUserRecordSize) ==
         kUserRecordSize;
}

// Closes the file.
void closeUserView(FileSystem& fs, UserView& view) { closeFile(fs, view.file); }

}  // namespace twin
