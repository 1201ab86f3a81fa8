#include "lister/user_view.h"

#include <algorithm>

namespace twin {

namespace {

// Records read at once, for the build and for the walk: about 1 MiB.
constexpr size_t kBlockRecords = 1000;

static_assert(sizeof(UserRecord) == kUserRecordSize, "UserRecord must be the bare record");

// Reads the whole file in blocks and gathers the keys of every whole
// record; a trailing part of a record is noted.
void buildView(Sys& sys, const CheckerConfig& config, UserView& view, int64_t nowNs) {
  view.racy = nowNs - view.stamp.modifiedNs < kRacyWindowNs;
  view.blockCount = 0;
  view.groups = DupeGroups{};
  DupeKeys keys;
  const size_t expected = size_t(std::min<uint64_t>(view.stamp.size / kUserRecordSize, INT32_MAX));
  const size_t kinds = size_t(config.checkHandles) + config.checkNames + 2 * config.checkPhones +
                       config.checkPasswords;
  reserveKeys(keys, expected * kinds);
  view.block.resize(kBlockRecords);
  char* base = reinterpret_cast<char*>(view.block.data());
  const size_t blockBytes = kBlockRecords * kUserRecordSize;
  uint64_t offset = 0;
  int32_t n = 0;
  bool partial = false;
  for (;;) {
    size_t got = readAt(sys.fs, view.file, offset, base, blockBytes);
    size_t whole = got / kUserRecordSize;
    for (size_t i = 0; i < whole && n < INT32_MAX; ++i) addAccountKeys(keys, config, ++n, view.block[i]);
    if (got % kUserRecordSize != 0) {
      // Part of a record at the end is what the file holds; a read that
      // stops short of the end is a failing read.
      if (offset + got < view.stamp.size) throw IoError{"reading", view.path, EIO};
      partial = true;
    }
    if (got < blockBytes || n == INT32_MAX) break;
    offset += got;
  }
  view.count = n;
  view.partial = partial;
  view.groups = groupKeys(std::move(keys));
}

// Replaces the view's descriptor with a new one.
void adopt(Sys& sys, UserView& view, File& fresh) {
  File old = view.file;
  view.file = fresh;
  fresh.fd = -1;
  FileGuard guard{old};
  closeFile(sys.fs, old);
}

}  // namespace

// Nanoseconds since the epoch, as file times count.
int64_t wallClockNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Finds, opens and builds.
void openUserView(Sys& sys, const HostPaths& paths, const CheckerConfig& config, UserView& view,
                  int64_t nowNs) {
  view.path = findUserFile(sys, paths);
  view.file = openFile(sys.fs, view.path, OpenMode::Read);
  view.stamp = fileStamp(sys.fs, view.file);
  buildView(sys, config, view, nowNs);
  view.checkedAt = std::chrono::steady_clock::now();
}

// Opens the file anew (it may have been replaced), compares the stamps and
// rebuilds when they differ or the last build was racy.
bool checkUserView(Sys& sys, const HostPaths& paths, const CheckerConfig& config, UserView& view,
                   int64_t nowNs) {
  view.blockCount = 0;
  std::string path = findUserFile(sys, paths);
  File fresh = openFile(sys.fs, path, OpenMode::Read);
  FileGuard guard{fresh};
  FileStamp stamp = fileStamp(sys.fs, fresh);
  const bool changed = path != view.path || !(stamp == view.stamp) || view.racy;
  adopt(sys, view, fresh);
  view.path = path;
  view.stamp = stamp;
  if (changed) {
    buildView(sys, config, view, nowNs);
    ++view.rebuilds;
  }
  view.checkedAt = std::chrono::steady_clock::now();
  return changed;
}

// Serves n from the block, reading a block that starts at n when needed.
const UserRecord* walkRecord(Sys& sys, UserView& view, int32_t n) {
  if (n < 1) return nullptr;
  if (n >= view.blockFirst && n - view.blockFirst < view.blockCount)
    return &view.block[size_t(n - view.blockFirst)];
  view.block.resize(kBlockRecords);
  size_t got = readAt(sys.fs, view.file, uint64_t(n - 1) * kUserRecordSize, view.block.data(),
                      kBlockRecords * kUserRecordSize);
  view.blockFirst = n;
  view.blockCount = int32_t(got / kUserRecordSize);
  return view.blockCount > 0 ? &view.block[0] : nullptr;
}

// Reads one record at its offset, from the block when it is there.
bool readRecord(Sys& sys, UserView& view, int32_t n, UserRecord& rec) {
  if (n < 1) return false;
  if (n >= view.blockFirst && n - view.blockFirst < view.blockCount) {
    rec = view.block[size_t(n - view.blockFirst)];
    return true;
  }
  return readAt(sys.fs, view.file, uint64_t(n - 1) * kUserRecordSize, rec.bytes.data(),
                kUserRecordSize) == kUserRecordSize;
}

// Closes the file.
void closeUserView(Sys& sys, UserView& view) { closeFile(sys.fs, view.file); }

}  // namespace twin
