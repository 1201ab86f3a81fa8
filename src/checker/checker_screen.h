// The checker's screen: banner, status lines and the account display.
#pragma once

#include <cstdint>

#include "host/user_file.h"
#include "platform/console.h"

namespace twin {

void showCheckerBanner(Console& con);
void showLoadedUser(Console& con, int32_t userNumber, const UserRecord& user);
void showClosingLine(Console& con);

}  // namespace twin
