// Running another program to its end on Windows: CreateProcessW with the
// arguments quoted, in a process group of its own, in a job that ends it
// when this process ends.
#include <windows.h>

#include <algorithm>
#include <csignal>

#include "platform/child_process.h"
#include "platform/command_line.h"
#include "platform/win_system.h"

namespace twin {

namespace {

constexpr size_t kKeptErrors = 4096;

// Closes a handle that was opened.
void closeIfOpen(HANDLE h) {
  if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

// A job whose last handle, when closed (also by this process dying), ends
// every process in it.
HANDLE killingJob() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (!job) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  return job;
}

// True when the path ends in the extension, in any case.
bool endsWithExtension(const std::string& path, const char* ext) {
  size_t n = std::char_traits<char>::length(ext);
  if (path.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = path[path.size() - n + i];
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
    if (c != ext[i]) return false;
  }
  return true;
}

// True when the path names a file that is no folder.
bool isFile(const std::string& path) {
  DWORD attrs = GetFileAttributesW(wideText(path).c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

namespace {

// Runs the child to its end.  Its standard input and output are NUL, its
// standard error a pipe read here.  A program named without extension is
// found with ".exe", as the system does.
ChildOutcome runToEnd(const std::string& exe, const std::vector<std::string>& args, const std::string& dir) {
  ChildOutcome out;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE errRead = nullptr, errWrite = nullptr;
  if (!CreatePipe(&errRead, &errWrite, &inherit, 0)) {
    out.startError = lastErrno();
    return out;
  }
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  HANDLE null = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                            OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = null;
  si.hStdOutput = null;
  si.hStdError = errWrite;
  std::wstring line = wideText(windowsCommandLine(exe, args));
  std::wstring folder = wideText(dir);
  HANDLE job = killingJob();
  PROCESS_INFORMATION pi{};
  BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                                CREATE_NEW_PROCESS_GROUP | CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr,
                                folder.empty() ? nullptr : folder.c_str(), &si, &pi);
  int startErr = started ? 0 : lastErrno();
  closeIfOpen(errWrite);
  closeIfOpen(null);
  if (!started) {
    closeIfOpen(errRead);
    closeIfOpen(job);
    out.startError = startErr;
    return out;
  }
  if (job) AssignProcessToJobObject(job, pi.hProcess);
  ResumeThread(pi.hThread);
  closeIfOpen(pi.hThread);
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(errRead, buf, sizeof buf, &n, nullptr) && n > 0) {
    if (out.errors.size() < kKeptErrors)
      out.errors.append(buf, std::min(size_t(n), kKeptErrors - out.errors.size()));
  }
  closeIfOpen(errRead);
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  closeIfOpen(pi.hProcess);
  closeIfOpen(job);
  out.started = true;
  if (code == DWORD(STATUS_CONTROL_C_EXIT)) out.signal = SIGINT;  // ended by Ctrl-C
  else out.exitCode = int(code);
  return out;
}

}  // namespace

// Windows has no time limit for a check yet: the child runs to its end here,
// and the waits below find it ended.  The signal mask means nothing there.
Child startChild(const std::string& exe, const std::vector<std::string>& args, const std::string& dir,
                 const SignalMask&) {
  Child c;
  c.outcome = runToEnd(exe, args, dir);
  c.ended = c.outcome.started;
  return c;
}

ChildWake waitChild(Child&, int64_t, int) { return ChildWake::Ended; }

void signalChild(const Child&, ChildSignal) {}

bool childHoldsStopSignals(const Child&) { return false; }

// The folder of this program's .exe, with "/" separators.
std::string ownExecutableDir() {
  std::wstring buf(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
  if (n == 0 || n >= buf.size()) return std::string();
  std::string path = narrowText(buf.substr(0, n), true);
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// A program file: an .exe or .com, or a name that is one with ".exe".
bool isExecutableFile(const std::string& path) {
  if (endsWithExtension(path, ".exe") || endsWithExtension(path, ".com")) return isFile(path);
  return isFile(path + ".exe");
}

}  // namespace twin
