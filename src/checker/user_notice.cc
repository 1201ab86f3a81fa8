#include "checker/user_notice.h"

namespace twin {

void copyMessageFile(Sys&, const HostPaths&, std::string&, const std::string&,
                     const std::vector<std::string_view>&) {}
void appendTag(Sys&, const HostPaths&, std::string&) {}
void sendUserNotice(CheckerRun&) {}

}  // namespace twin
