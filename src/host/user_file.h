// USERFILE.DAT: one 1048-byte record per account, user number n at
// (n - 1) * 1048.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_paths.h"
#include "host/record_fields.h"

namespace twin {

struct UserRecord {
  std::array<uint8_t, kUserRecordSize> bytes{};
};

// The number of whole records in a file of the given size.
int32_t userCount(uint64_t fileSize);

// The one finder of USERFILE.DAT: its absolute path in folder ("" the
// current directory) first, then in DataDir (a relative DataDir is taken
// from folder); nullopt when there is none.
std::optional<std::string> lookForUserFile(FileSystem& fs, const HostPaths& paths, const std::string& folder = "");

// The path lookForUserFile finds; throws HostFailure NoUserFile
// ("USERFILE.DAT missing!") when there is none.
std::string findUserFile(FileSystem& fs, const HostPaths& paths);

// What the files a run creates on this board are given: the owner of
// their folder and the bits of the board's USERFILE.DAT (found as
// findUserFile finds it; a board without one keeps the umask's bits).
CreationPolicy boardCreationPolicy(FileSystem& fs, const HostPaths& paths);

// Reads record n; returns userCount.  An n outside 1..userCount throws
// HostFailure UserNumberInvalid ("User Number Invalid").  The host may be rewriting the record right
// now: it is read until two reads in a row agree, so the copy is never
// half one version and half another.  A program that never writes the
// file opens it read-only.
int32_t readUser(FileSystem& fs, const HostPaths& paths, int32_t n, UserRecord& rec,
                 OpenMode mode = OpenMode::ReadWrite);

// Reads record n of the open file, once; fewer than a whole record is an
// input/output failure.
void readUserAt(FileSystem& fs, File& f, int32_t n, UserRecord& rec);

// Reads up to block.size() whole records of the open file, from record
// index first (0 for user 1); returns how many it got.
size_t readUserBlock(FileSystem& fs, File& f, int64_t first, std::span<UserRecord> block);

// Reads the records of the given numbers from the open file, each copy
// steady as readUser's: all are read, then after one pause read again, and
// only those that changed meanwhile are read until two reads agree.  The
// records of consecutive numbers are read together.  A number the file
// does not hold whole is an input/output failure.
void readUsersSteady(FileSystem& fs, File& f, std::span<const int32_t> numbers, std::vector<UserRecord>& out);

// Writes only the given fields of rec into record n, each field in one
// write; every other byte stays as the host last wrote it.
void writeUserFields(FileSystem& fs, const HostPaths& paths, int32_t n, const UserRecord& rec,
                     const std::vector<FieldSpec>& fields);

// The failure of a USERFILE.DAT whose size is not a whole number of
// records, said as what it is rather than as a failing disk:
// "USERFILE.DAT ends in part of a record: 500 bytes after 15 records (path)".
IoError partialUserFile(const std::string& path, uint64_t size);

// The fields of a new account, as a board builder fills them in.
struct AccountFields {
  std::string_view handle;
  std::string_view realName;
  std::string_view voicePhone;
  std::string_view dataPhone;
  std::string_view password;
  int16_t securityLevel = 0;
  int32_t credits = 0;
};

// Sets the named fields of a new account, clears its flags and extra
// fields; the host bytes stay as they are.
void setAccountFields(UserRecord& rec, const AccountFields& f);

inline Text handleValue(const UserRecord& r) { return fieldValue(r.bytes, userField::Handle); }
inline Text realNameValue(const UserRecord& r) { return fieldValue(r.bytes, userField::RealName); }
inline Text voicePhoneValue(const UserRecord& r) { return fieldValue(r.bytes, userField::VoicePhone); }
inline Text dataPhoneValue(const UserRecord& r) { return fieldValue(r.bytes, userField::DataPhone); }
inline int16_t securityLevel(const UserRecord& r) { return getInt16(r.bytes, userField::SecurityLevel); }

}  // namespace twin
