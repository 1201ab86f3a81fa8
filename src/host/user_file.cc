#include "host/user_file.h"

#include <algorithm>
#include <cerrno>

#include "host/host_failure.h"
#include "kit/report_text.h"
#include "platform/clock.h"

namespace twin {

void setAccountFields(UserRecord& rec, const AccountFields& f) {
  setField(rec.bytes, userField::Handle, f.handle);
  setField(rec.bytes, userField::RealName, f.realName);
  setField(rec.bytes, userField::VoicePhone, f.voicePhone);
  setField(rec.bytes, userField::DataPhone, f.dataPhone);
  setField(rec.bytes, userField::Password, f.password);
  setField(rec.bytes, userField::Flags, "");
  for (int n = 1; n <= 8; ++n) setField(rec.bytes, userField::Extra(n), "");
  setInt16(rec.bytes, userField::SecurityLevel, f.securityLevel);
  setInt32(rec.bytes, userField::Credits, f.credits);
}

IoError partialUserFile(const std::string& path, uint64_t size) {
  uint64_t whole = size / kUserRecordSize;
  return IoError{"", path, 0,
                 "USERFILE.DAT ends in part of a record: " + std::to_string(size % kUserRecordSize) + " bytes after " +
                     counted(whole, "record", "records") + " (" + path + ")"};
}

int32_t userCount(uint64_t fileSize) {
  uint64_t n = fileSize / kUserRecordSize;
  return n > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(n);
}

std::optional<std::string> lookForUserFile(FileSystem& fs, const HostPaths& paths, const std::string& folder) {
  std::string found = findHostFile(fs, "USERFILE.DAT", dataDir(paths), folder);
  if (found.empty()) return std::nullopt;
  return found;
}

std::string findUserFile(FileSystem& fs, const HostPaths& paths) {
  std::optional<std::string> path = lookForUserFile(fs, paths);
  if (!path)
    throw HostFailure{HostFailure::Kind::NoUserFile, "USERFILE.DAT missing!", unmappedDriveNote(dataDir(paths))};
  return *path;
}

CreationPolicy boardCreationPolicy(FileSystem& fs, const HostPaths& paths) {
  return creationPolicyFor(lookForUserFile(fs, paths).value_or(""));
}

namespace {

// Tries at two reads of a record that agree.  The reads lie a pause apart,
// so that both cannot fall between two writes of one host rewrite.
constexpr int kReadTries = 20;
constexpr long kReadPauseUs = 200;

// Reads one whole record at an offset; fewer bytes is an error.
void readRecordAt(FileSystem& fs, File& f, uint64_t offset, UserRecord& rec) {
  if (readAt(fs, f, offset, rec.bytes.data(), rec.bytes.size()) != rec.bytes.size())
    throw IoError{"reading", f.path, EIO};
}

// Reads the record twice, a pause apart, until both reads give the same
// bytes; a record that keeps changing is an input/output failure rather
// than a torn copy.
void readSteadyRecord(FileSystem& fs, File& f, uint64_t offset, UserRecord& rec) {
  UserRecord again;
  readRecordAt(fs, f, offset, rec);
  for (int i = 0; i < kReadTries; ++i) {
    pauseUs(kReadPauseUs);
    readRecordAt(fs, f, offset, again);
    if (again.bytes == rec.bytes) return;
    rec = again;
  }
  throw IoError{"reading", f.path, EAGAIN};
}

// Opens USERFILE.DAT anew and checks n against its size; throws
// HostFailure UserNumberInvalid outside 1..userCount.  Returns userCount.
int32_t openUser(FileSystem& fs, const HostPaths& paths, int32_t n, File& f, OpenMode mode) {
  f = openFile(fs, findUserFile(fs, paths), mode);
  int32_t count = userCount(fileSize(fs, f));
  if (n < 1 || n > count) {
    closeFile(fs, f);
    throw HostFailure{HostFailure::Kind::UserNumberInvalid, "User Number Invalid"};
  }
  return count;
}

uint64_t recordOffset(int32_t n) { return uint64_t(n - 1) * kUserRecordSize; }

}  // namespace

int32_t readUser(FileSystem& fs, const HostPaths& paths, int32_t n, UserRecord& rec, OpenMode mode) {
  File f;
  FileGuard guard{f};
  int32_t count = openUser(fs, paths, n, f, mode);
  readSteadyRecord(fs, f, recordOffset(n), rec);
  closeFile(fs, f);
  return count;
}

void readUserAt(FileSystem& fs, File& f, int32_t n, UserRecord& rec) { readRecordAt(fs, f, recordOffset(n), rec); }

size_t readUserBlock(FileSystem& fs, File& f, int64_t first, std::span<UserRecord> block) {
  static_assert(sizeof(UserRecord) == kUserRecordSize, "UserRecord must be the bare record");
  size_t got = readAt(fs, f, uint64_t(first) * kUserRecordSize, block.data(), block.size() * kUserRecordSize);
  return got / kUserRecordSize;
}

namespace {

// Records of consecutive numbers are read together, this many at most.
constexpr size_t kRunRecords = 256;

// How many numbers from i on follow each other by one, up to kRunRecords.
size_t runAt(std::span<const int32_t> numbers, size_t i) {
  size_t k = 1;
  while (i + k < numbers.size() && k < kRunRecords && int64_t(numbers[i + k]) == int64_t(numbers[i]) + int64_t(k))
    ++k;
  return k;
}

// Reads count whole records from user first on in one read; fewer bytes
// is an error, as for one record.
void readRun(FileSystem& fs, File& f, int32_t first, size_t count, UserRecord* out) {
  const size_t bytes = count * kUserRecordSize;
  if (readAt(fs, f, recordOffset(first), out, bytes) != bytes) throw IoError{"reading", f.path, EIO};
}

}  // namespace

void readUsersSteady(FileSystem& fs, File& f, std::span<const int32_t> numbers, std::vector<UserRecord>& out) {
  out.resize(numbers.size());
  size_t run = 0;
  for (size_t i = 0; i < numbers.size(); i += run) {
    run = runAt(numbers, i);
    readRun(fs, f, numbers[i], run, &out[i]);
  }
  if (numbers.empty()) return;
  pauseUs(kReadPauseUs);
  std::vector<UserRecord> again(std::min(numbers.size(), kRunRecords));
  for (size_t i = 0; i < numbers.size(); i += run) {
    run = runAt(numbers, i);
    readRun(fs, f, numbers[i], run, again.data());
    for (size_t k = 0; k < run; ++k)
      if (again[k].bytes != out[i + k].bytes) readSteadyRecord(fs, f, recordOffset(numbers[i + k]), out[i + k]);
  }
}

void writeUserFields(FileSystem& fs, const HostPaths& paths, int32_t n, const UserRecord& rec,
                     const std::vector<FieldSpec>& fields) {
  if (fields.empty()) return;
  File f;
  FileGuard guard{f};
  openUser(fs, paths, n, f, OpenMode::ReadWrite);
  for (const FieldSpec& field : fields)
    writeAt(fs, f, recordOffset(n) + field.offset, rec.bytes.data() + field.offset, field.width);
  closeFile(fs, f);
}

}  // namespace twin
