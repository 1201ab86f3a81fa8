#include "host/restricted_phones.h"

namespace twin {

void appendPhoneLines(Sys&, const HostPaths&, const UserRecord&) {}

}  // namespace twin
