// The host's mail files: the 582-byte message header of EMAIL.DAT and
// SPOOL.NET, where each file puts a message's text, the PostedAt stamp in
// both directions, and the walk that tells whether a file ends in a whole
// record.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/record_fields.h"
#include "kit/text.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace twin {

// The header of one message, the same in EMAIL.DAT and in SPOOL.NET.
constexpr size_t kMailHeaderSize = 582;
namespace mailField {
constexpr FieldSpec FromUser{0, 4};
constexpr FieldSpec ToUser{4, 4};
constexpr FieldSpec FromName{8, 40};
constexpr FieldSpec ToName{48, 40};
constexpr FieldSpec FromNode{88, 80};
constexpr FieldSpec ToNode{168, 80};
constexpr FieldSpec FromNet{248, 2};
constexpr FieldSpec ToNet{250, 2};
constexpr FieldSpec PostedAt{252, 4};
constexpr FieldSpec Subject{268, 64};
constexpr FieldSpec PostedOn{334, 40};
constexpr FieldSpec AttachSize{378, 4};
constexpr FieldSpec AttachName{382, 12};
constexpr FieldSpec AttachDir{394, 64};
constexpr FieldSpec MailKind{470, 8};
constexpr FieldSpec TextOffset{478, 4};
constexpr FieldSpec TextLength{482, 4};
}  // namespace mailField
// Every other byte of a header is reserved and written as 0.

// PostedAt counts seconds from this many seconds after 1970-01-01 local.
constexpr int64_t kStampOffset = 1454900;

inline constexpr std::string_view kMailBaseFile = "EMAIL.DAT";  // headers, in MailDir
inline constexpr std::string_view kMailTextFile = "EMAIL.BIN";  // their texts, in MailDir
inline constexpr std::string_view kSpoolFile = "SPOOL.NET";     // header + text each, in DataDir

// One message header, as typed values.  Texts are the field values (without
// their padding); writing pads them with spaces and cuts them at the width.
struct MailHeader {
  int32_t FromUser = 0;
  int32_t ToUser = 0;
  Text FromName;
  Text ToName;
  Text FromNode;
  Text ToNode;
  int16_t FromNet = 0;
  int16_t ToNet = 0;
  int32_t PostedAt = 0;
  Text Subject;
  Text PostedOn;
  int32_t AttachSize = 0;
  Text AttachName;
  Text AttachDir;
  Text MailKind = "EMAIL";
  int32_t TextOffset = 0;
  int32_t TextLength = 0;
  bool operator==(const MailHeader&) const = default;
};

using MailHeaderBytes = std::array<uint8_t, kMailHeaderSize>;

// The 582 bytes of a header: texts space-padded, reserved bytes zero.
MailHeaderBytes encodeMailHeader(const MailHeader& h);
// The same as bytes in a string, as the header is appended.
std::string mailHeaderBytes(const MailHeader& h);
// The values of a stored header.
MailHeader decodeMailHeader(const MailHeaderBytes& bytes);
MailHeader decodeMailHeader(std::string_view bytes);  // at least 582 bytes

// PostedAt: seconds of the local date and time from 1970 by the host's
// calendar (every fourth year a leap year), less the stamp offset; a count
// past 32 bits wraps as the host's does.
int32_t clockSeconds(const LocalTime& now);
// The local date and time a PostedAt stamp was taken at (to the second).
LocalTime stampTime(int32_t postedAt);

// Where text lies.  EMAIL.BIN counts TextOffset from 1; SPOOL.NET counts it
// from 0, and a message's text follows its own header.  Positions and
// lengths are signed 32-bit, so a text that would end past 2 GiB - 1 cannot
// be addressed: these give nothing then.
std::optional<int32_t> localTextOffset(uint64_t binSize, uint64_t textLength);
std::optional<int32_t> spoolTextOffset(uint64_t headerPos, uint64_t textLength);
// Where a local message's text starts in EMAIL.BIN (counted from 0), when
// the whole text lies inside its binSize bytes.
std::optional<uint64_t> localTextStart(const MailHeader& h, uint64_t binSize);
// Whether the text of the spool header at pos lies behind that header and
// inside the file's size bytes; the next header starts right after it.
bool spoolTextFits(const MailHeader& h, uint64_t pos, uint64_t size);
uint64_t nextSpoolHeader(const MailHeader& h);

// How a mail file ends: after how many whole records, at which byte, and
// what follows them.
enum class MailTail {
  Whole,         // the records end exactly at the end of the file
  PartHeader,    // fewer bytes than a header follow the last record
  TextPastEnd,   // a spool header whose text does not fit (or lies before it)
};
struct MailFileEnd {
  MailTail tail = MailTail::Whole;
  uint64_t records = 0;    // whole records (headers in EMAIL.DAT, messages in SPOOL.NET)
  uint64_t wholeSize = 0;  // where the last whole record ends
  uint64_t size = 0;       // the file's size
};

// EMAIL.DAT: whole headers back to back.
MailFileEnd mailBaseEnd(uint64_t size);
// SPOOL.NET: walks the chain of header + text from the start of the open file.
MailFileEnd spoolEnd(FileSystem& fs, File& f);
// "EMAIL.DAT ends in part of a header: 100 bytes after 12 headers".
std::string mailTailText(std::string_view file, const MailFileEnd& end);

// Reads the header at a byte position of an open file.
MailHeader readMailHeaderAt(FileSystem& fs, File& f, uint64_t pos);

}  // namespace twin
