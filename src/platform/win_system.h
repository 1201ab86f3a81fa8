// What every Windows file of the platform layer shares: paths as UTF-16 at
// the system calls, and Windows errors as the error numbers the reports use.
#pragma once

#include <string>

namespace twin {

// A path or text for a wide Windows call: UTF-8 when the bytes are UTF-8,
// else the system's ANSI code page (what the command line and the
// environment are given in).
std::wstring wideText(const std::string& text);
// A wide text from a Windows call as UTF-8, with "/" for "\" when asked.
std::string narrowText(const std::wstring& text, bool forwardSlashes = false);
// The error number (errno) that stands for a Windows error code.
int errnoOfWindowsError(unsigned long winError);
// The error number of the thread's last Windows error.
int lastErrno();
// The name of the event a process holds open while it holds back its stop
// events (over a mail post), so that the program that started it can tell.
std::wstring stopHoldName(unsigned long processId);
// The name of the job a check started by the watcher runs in.
std::wstring childJobName(unsigned long processId);

}  // namespace twin
