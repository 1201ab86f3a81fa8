#include "platform/environment.h"

#include <windows.h>

#include "platform/win_system.h"

namespace twin {

// Read as the system keeps it (UTF-16) and given as UTF-8: the C runtime's
// ANSI copy holds only the letters of the ANSI code page, so a folder in
// PATH or LOCALAPPDATA named beyond it would come out as look-alikes.
std::optional<std::string> environmentValue(const std::string& name) {
  const std::wstring wide = wideText(name);
  DWORD size = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);  // with the final 0
  if (size == 0) return std::nullopt;
  // The value may change between the calls; ask again until it fits.
  for (;;) {
    std::wstring value(size, L'\0');
    SetLastError(ERROR_SUCCESS);  // an empty value gives 0 as well
    const DWORD n = GetEnvironmentVariableW(wide.c_str(), value.data(), size);
    if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    if (n < size) return narrowText(value.substr(0, n));
    size = n;
  }
}

// Windows names its variables without regard to case already.
std::optional<std::string> environmentValueAnyCase(const std::string& name) { return environmentValue(name); }

int processId() { return static_cast<int>(GetCurrentProcessId()); }

bool runningAsRoot() { return false; }

}  // namespace twin
