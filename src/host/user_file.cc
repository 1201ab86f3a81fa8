#include "host/user_file.h"

#include "kit/fatal_display.h"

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
                     std::to_string(whole) + (whole == 1 ? " record (" : " records (") + path + ")"};
}

int32_t userCount(uint64_t fileSize) {
  uint64_t n = fileSize / kUserRecordSize;
  return n > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(n);
}

std::string findUserFile(Sys& sys, const HostPaths& paths) {
  std::string path = findHostFile(sys.fs, "USERFILE.DAT", dataDir(paths));
  if (path.empty()) fatalError(sys.con, "USERFILE.DAT missing!");
  return path;
}

namespace {

// Opens USERFILE.DAT anew, checks n against its size and reads or writes
// exactly record n; returns userCount.
int32_t accessUser(Sys& sys, const HostPaths& paths, int32_t n, UserRecord& rec, bool write, OpenMode mode) {
  std::string path = findUserFile(sys, paths);
  File f = openFile(sys.fs, path, mode);
  FileGuard guard{f};
  int32_t count = userCount(fileSize(sys.fs, f));
  if (n < 1 || n > count) {
    closeFile(sys.fs, f);
    fatalError(sys.con, "User Number Invalid");
  }
  seekTo(sys.fs, f, uint64_t(n - 1) * kUserRecordSize);
  if (write)
    writeAll(sys.fs, f, rec.bytes.data(), rec.bytes.size());
  else
    readExact(sys.fs, f, rec.bytes.data(), rec.bytes.size());
  closeFile(sys.fs, f);
  return count;
}

}  // namespace

int32_t readUser(Sys& sys, const HostPaths& paths, int32_t n, UserRecord& rec, OpenMode mode) {
  return accessUser(sys, paths, n, rec, false, mode);
}

void writeUser(Sys& sys, const HostPaths& paths, int32_t n, const UserRecord& rec) {
  UserRecord copy = rec;
  accessUser(sys, paths, n, copy, true, OpenMode::ReadWrite);
}

}  // namespace twin
