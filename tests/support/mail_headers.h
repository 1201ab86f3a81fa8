// The stored bytes of a header as the checker writes it, for the tests
// that compare mail files byte for byte.
#pragma once

#include <string>

#include "checker/mail_writer.h"

namespace twin::test {

inline std::string storedHeader(const MailAddress& to, const MailAddress& from, const std::string& subject,
                                int32_t postedAt, const std::string& postedOn, int32_t textOffset,
                                int32_t textLength) {
  MailHeader h = buildMailHeader(to, from, subject, postedAt, postedOn);
  h.TextOffset = textOffset;
  h.TextLength = textLength;
  return mailHeaderBytes(h);
}

}  // namespace twin::test
