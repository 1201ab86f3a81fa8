// Registering a task with Windows' Task Scheduler: the task's XML written
// as UTF-16 to a file of our own in the temporary folder, handed to
// schtasks.exe, and removed again.
#include <windows.h>

#include <csignal>

#include "platform/child_process.h"
#include "platform/scheduled_task.h"
#include "platform/win_system.h"

namespace twin {

namespace {

// The full path of schtasks.exe in the system folder.
std::string schtasksPath() {
  wchar_t dir[MAX_PATH];
  UINT n = GetSystemDirectoryW(dir, MAX_PATH);
  // A count of MAX_PATH or more is the size the call would have needed, so dir holds no path then.
  if (n == 0 || n >= MAX_PATH) return "schtasks.exe";
  return narrowText(std::wstring(dir, n)) + "\\schtasks.exe";
}

// Runs schtasks with args and waits for it (a minute at most).
TaskOutcome runSchtasks(const std::vector<std::string>& args, const std::string& dir) {
  Child c = startChild(schtasksPath(), args, dir, SignalMask{});
  if (!c.outcome.started) return {false, "cannot run schtasks.exe: Windows error " + std::to_string(c.outcome.startError)};
  if (waitChild(c, 60000, nullptr) != ChildWake::Ended) {
    // Past the minute the child is killed and given up to 5 seconds more to end, so a call can
    // take about 65 seconds.
    signalChild(c, ChildSignal::Kill);
    waitChild(c, 5000, nullptr);
    return {false, "schtasks.exe did not answer within a minute"};
  }
  if (c.outcome.exitCode == 0) return {true, ""};
  std::string said = c.outcome.errors;
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' ')) said.pop_back();
  // Output that was only line ends and spaces is empty after the trimming, so the exit code stands
  // in for the message.
  if (said.empty()) said = "schtasks.exe ended with exit code " + std::to_string(c.outcome.exitCode);
  return {false, said};
}

}  // namespace

bool haveTaskScheduler() { return true; }

TaskOutcome registerTask(const std::string& name, const std::string& xml) {
  wchar_t tmp[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, tmp);
  // The count leaves out the closing null, so a path of exactly MAX_PATH characters still fits the
  // buffer.
  if (n == 0 || n > MAX_PATH) return {false, "no temporary folder for the task's XML"};
  std::wstring path = std::wstring(tmp, n) + L"twinwatch-task-" + std::to_wstring(GetCurrentProcessId()) + L".xml";
  // Share mode 0 keeps others from opening the file until the handle is closed; CREATE_ALWAYS
  // overwrites a leftover of the same name.
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (f == INVALID_HANDLE_VALUE) return {false, "cannot write " + narrowText(path) + ": Windows error " +
                                                    std::to_string(GetLastError())};
  // The byte order mark tells the reader that the file is UTF-16.
  std::wstring text = L"\xFEFF" + wideText(xml);
  DWORD wrote = 0;
  DWORD bytes = DWORD(text.size() * sizeof(wchar_t));
  BOOL ok = WriteFile(f, text.data(), bytes, &wrote, nullptr) && wrote == bytes;
  // CloseHandle stands first so that it runs even after a failed write; schtasks could not open
  // the file while this handle is held.
  ok = CloseHandle(f) && ok;
  TaskOutcome out = ok ? runSchtasks({"/Create", "/TN", name, "/XML", narrowText(path), "/F"}, narrowText(std::wstring(tmp, n)))
                       : TaskOutcome{false, "cannot write " + narrowText(path)};
  // Reached on success and failure alike, and only after runSchtasks has finished waiting for its
  // reader.
  DeleteFileW(path.c_str());
  return out;
}

// /F suppresses the confirmation question, which would otherwise wait for an answer.
TaskOutcome deleteTask(const std::string& name) { return runSchtasks({"/Delete", "/TN", name, "/F"}, "."); }

// USERDOMAIN\USERNAME, as the logon trigger names the user.
std::string currentUserAccount() {
  wchar_t user[256], domain[256];
  DWORD nu = GetEnvironmentVariableW(L"USERNAME", user, 256);
  DWORD nd = GetEnvironmentVariableW(L"USERDOMAIN", domain, 256);
  // The call returns 0 for an unset variable and the needed size for one too long. Without a user
  // name the account is empty; without a domain it is the bare user name.
  if (nu == 0 || nu >= 256) return std::string();
  std::string account = narrowText(std::wstring(user, nu));
  return nd > 0 && nd < 256 ? narrowText(std::wstring(domain, nd)) + "\\" + account : account;
}

std::string nativePath(const std::string& path) {
  std::string out = path;
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

std::string ownExecutablePath() {
  std::wstring buf(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
  // A path that does not fit is cut off and the buffer's size returned, so n equal to that size
  // counts as unknown.
  return n == 0 || n >= buf.size() ? std::string() : narrowText(buf.substr(0, n));
}

}  // namespace twin
