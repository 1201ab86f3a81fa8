// The messages of the board's mail base (EMAIL.DAT with its texts in
// EMAIL.BIN) and of its network spool (SPOOL.NET, each header followed by
// its text), as readable text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_paths.h"
#include "host/mail_base.h"
#include "platform/files.h"

namespace twin {

struct ListedMessage {
  MailHeader header;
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
std::string addressText(const MailHeader& m, bool sender);

// PostedAt as the local date and time it was taken at: "1994-09-06 19:00:00".
std::string postedAtText(int32_t postedAt);

// Splits stored text at LF, dropping the CR before it; long lines stay
// whole and a Ctrl-Z shows as its glyph.
std::vector<std::string_view> storedLines(std::string_view text);

// The header lines and the text of one message.
std::string messageText(const ListedMessage& m, int number, int total, MailOutput out);

// Both sections, local mail first, written piece by piece: one message at
// a time and its text in blocks of blockSize bytes, so a large mail base
// needs no more memory than a small one.
void listMail(FileSystem& fs, const HostPaths& paths, MailOutput out,
              const std::function<void(const std::string&)>& write, size_t blockSize = size_t(1) << 20);

}  // namespace twin
