// UTF-16 conversion and error numbers for the Windows calls.
#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "platform/win_system.h"

namespace twin {

// Decodes with the code page; an empty result for bytes it cannot read.
static std::wstring decoded(const std::string& text, UINT codePage, DWORD flags) {
  // MultiByteToWideChar fails on a length of zero, so empty text is answered before the call.
  if (text.empty()) return {};
  // With no buffer this call only counts the UTF-16 units. The length is passed explicitly, so no
  // terminator is counted and n is the exact size of the result.
  int n = MultiByteToWideChar(codePage, flags, text.data(), int(text.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(size_t(n), L'\0');
  MultiByteToWideChar(codePage, flags, text.data(), int(text.size()), out.data(), n);
  return out;
}

std::wstring wideText(const std::string& text) {
  std::wstring w = decoded(text, CP_UTF8, MB_ERR_INVALID_CHARS);
  // Strict decoding turns one malformed byte into an empty result, which for non-empty text can
  // only mean failure. A lone byte E9, for instance, is not UTF-8, so the whole text is decoded
  // again by the ANSI code page.
  if (w.empty() && !text.empty()) w = decoded(text, CP_ACP, 0);
  return w;
}

std::string narrowText(const std::wstring& text, bool forwardSlashes) {
  std::string out;
  if (!text.empty()) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    if (n > 0) {
      out.resize(size_t(n));
      WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    }
  }
  // In UTF-8 the byte 5C is always a backslash and never part of a longer character, so replacing
  // single bytes leaves other characters whole.
  if (forwardSlashes) std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// The POSIX meaning of the Windows errors a file operation can meet; any
// other is an input/output error.
int errnoOfWindowsError(unsigned long winError) {
  switch (winError) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_NETWORK_ACCESS_DENIED:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_NEGATIVE_SEEK:
      return EINVAL;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    // Code 0 (no error) lands here too, so the result is never 0.
    default:
      return EIO;
  }
}

// Call it right after the failed call, since a later Windows call may overwrite the thread's error
// code.
int lastErrno() { return errnoOfWindowsError(GetLastError()); }

}  // namespace twin
