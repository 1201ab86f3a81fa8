// Posting mail into the host's mail base (EMAIL.DAT with EMAIL.BIN) or its
// network spool (SPOOL.NET).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/host_paths.h"
#include "host/mail_base.h"
#include "host/network_lookup.h"
#include "kit/text.h"
#include "platform/clock.h"
#include "platform/sys.h"
#include "platform/text_file.h"

namespace twin {

// A recipient or sender: name # user @ node * network.
struct MailAddress {
  Text name;
  int32_t userNumber = 0;
  Text node;
  int16_t netNumber = 0;
};

// Parses an address text by the host's rules; never fails.
MailAddress parseMailAddress(std::string_view text);

// What a post needs of the run.
struct MailContext {
  const HostPaths& paths;
  const NetworkInfo& network;
  LocalTime startDate;
};

// The date text of the run's messages, e.g. "Sun Jan 9, 1994".
Text postedOnText(const LocalTime& date);

// The header of a message from one address to another, without the place
// of its text (TextOffset and TextLength stay 0 until it is posted).
MailHeader buildMailHeader(const MailAddress& to, const MailAddress& from, std::string_view subject,
                           int32_t postedAt, std::string_view postedOn);

// Posts a composed text (DOS text, as its file holds it) to the recipient:
// locally when the recipient's node is HomeNode, else to the network spool.
// TextLength is the number of text bytes appended.
void postMail(Sys& sys, const MailContext& ctx, const MailAddress& to, const MailAddress& from,
              std::string_view subject, std::string_view text);
// The same for a text that may lie in a private file; it is copied from
// there piece by piece.
void postMail(Sys& sys, const MailContext& ctx, const MailAddress& to, const MailAddress& from,
              std::string_view subject, SpooledText& text);

}  // namespace twin
