#include "checker/mail_writer.h"

namespace twin {

MailAddress parseMailAddress(std::string_view) { return MailAddress{}; }
Text postedOnText(const LocalTime&) { return Text(); }
int32_t clockSeconds(const LocalTime&) { return 0; }
std::array<uint8_t, kMailHeaderSize> buildMailHeader(const MailAddress&, const MailAddress&, std::string_view,
                                                     int32_t, std::string_view, int32_t, int32_t) {
  return {};
}
void postMail(Sys&, const MailContext&, const MailAddress&, const MailAddress&, std::string_view,
              const std::string&) {}

}  // namespace twin
