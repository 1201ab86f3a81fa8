// The messages of the board's mail base (EMAIL.DAT with its texts in
// EMAIL.BIN) and of its network spool (SPOOL.NET, each header followed by
// its text), as readable text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/host_paths.h"
#include "host/record_fields.h"
#include "platform/files.h"

namespace twin {

// The read side of the 582-byte mail header, the same in EMAIL.DAT and
// SPOOL.NET.  The checker's mail writer keeps the write side; the offsets
// here follow the same host layout and are used only for listing.
constexpr size_t kMailRecordSize = 582;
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

// The stamp offset of the mail writer's seconds count.
constexpr int64_t kStampOffset = 1454900;

struct MailRecord {
  std::array<uint8_t, kMailRecordSize> bytes{};
};

struct ListedMessage {
  MailRecord header;
  bool textFound = false;
  std::string text;      // the stored text bytes
  std::string where;     // where the text lies, or why it is not shown
};

// What a listing of the mail writes for message texts.
enum class MailOutput {
  Plain,   // colour codes removed
  Colour,  // colour codes as ANSI colours
  Raw,     // the text bytes exactly as stored
};

// "name #user @node*net", texts without trailing spaces, as UTF-8.
std::string addressText(const MailRecord& m, bool sender);

// PostedAt as the local date and time it was taken at: "1994-09-06 19:00:00".
std::string postedAtText(int32_t postedAt);

// The messages of EMAIL.DAT with their texts from EMAIL.BIN (at
// TextOffset - 1, TextLength bytes); notes tell of missing or damaged files.
std::vector<ListedMessage> readLocalMail(FileSystem& fs, const HostPaths& paths, std::vector<std::string>& notes,
                                         bool& present);

// The messages of SPOOL.NET, walked header by header: each text at
// TextOffset, the next header right behind it.
std::vector<ListedMessage> readNetworkMail(FileSystem& fs, const HostPaths& paths,
                                           std::vector<std::string>& notes, bool& present);

// The header lines and the text of one message.
std::string messageText(const ListedMessage& m, int number, int total, MailOutput out);

// Both sections, local mail first.
std::string listMail(FileSystem& fs, const HostPaths& paths, MailOutput out);

}  // namespace twin
