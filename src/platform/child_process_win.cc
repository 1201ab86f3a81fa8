// Running another program as a child on Windows: CreateProcessW with the
// arguments quoted, in a process group of its own (so that a Ctrl-Break can
// be sent to it alone), in a job that ends it and its own children together
// when it is killed or this process ends; waits with a time limit.
#include <windows.h>

#include <algorithm>
#include <csignal>

#include "platform/child_process.h"
#include "platform/command_line.h"
#include "platform/win_system.h"

namespace twin {

namespace {

constexpr size_t kKeptErrors = 4096;
// The exit code a kill gives the job's processes, and the signal it is
// reported as (the number of SIGKILL on POSIX).
constexpr DWORD kKilledExit = 0xE0000009;
constexpr int kKilledSignal = 9;

// Closes a handle that was opened.
void closeIfOpen(HANDLE h) {
  if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

// A job whose last handle, when closed (also by this process dying), ends
// every process in it.  It is named after the child, which opens it while
// it holds its stop events: a post under way keeps it open, so that the
// post ends whole even when this process dies.
HANDLE killingJob(DWORD childId) {
  HANDLE job = CreateJobObjectW(nullptr, childJobName(childId).c_str());
  if (job && GetLastError() == ERROR_ALREADY_EXISTS) {  // left by an earlier child's descendants
    CloseHandle(job);
    job = CreateJobObjectW(nullptr, nullptr);
  }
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

// True when this process has a console its children can share.
bool haveConsole() {
  DWORD ids[1];
  return GetConsoleProcessList(ids, 1) != 0;
}

// Keeps what the child wrote to its standard error so far, without
// waiting; false once the pipe is closed at the other end.
bool drainErrors(Child& c) {
  HANDLE pipe = c.errPipe;
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return false;
    if (available == 0) return true;
    char buf[4096];
    DWORD n = 0;
    if (!ReadFile(pipe, buf, std::min<DWORD>(available, sizeof buf), &n, nullptr) || n == 0) return false;
    std::string& kept = c.outcome.errors;
    if (kept.size() < kKeptErrors) kept.append(buf, std::min(size_t(n), kKeptErrors - kept.size()));
  }
}

// Takes the exit code of the child that ended and lets go of its handles;
// closing the job ends what the child left running.
void finish(Child& c) {
  DWORD code = 0;
  GetExitCodeProcess(c.process, &code);
  if (c.errPipe) {
    drainErrors(c);
    closeIfOpen(c.errPipe);
    c.errPipe = nullptr;
  }
  closeIfOpen(c.process);
  closeIfOpen(c.job);
  c.process = c.job = nullptr;
  // A process group of its own takes no Ctrl-C: the console stop that
  // ended it is a Ctrl-Break (or the console's close).
  if (code == kKilledExit) c.outcome.signal = kKilledSignal;
  else if (code == DWORD(STATUS_CONTROL_C_EXIT)) c.outcome.signal = SIGBREAK;
  else c.outcome.exitCode = int(code);
  c.ended = true;
}

}  // namespace

// Starts the child suspended, puts it in its job, then lets it run.  Its
// standard input and output are NUL, its standard error a pipe read while
// waiting.  It shares this process's console (where the stop is sent),
// or has none when this process has none.  A program named without
// extension is found with ".exe", as the system does.  The signal mask
// means nothing on Windows.
Child startChild(const std::string& exe, const std::vector<std::string>& args, const std::string& dir,
                 const SignalMask&) {
  Child c;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE errRead = nullptr, errWrite = nullptr;
  if (!CreatePipe(&errRead, &errWrite, &inherit, 65536)) {
    c.outcome.startError = lastErrno();
    return c;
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
  DWORD flags = CREATE_NEW_PROCESS_GROUP | CREATE_SUSPENDED | (haveConsole() ? 0 : CREATE_NO_WINDOW);
  PROCESS_INFORMATION pi{};
  BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags, nullptr,
                                folder.empty() ? nullptr : folder.c_str(), &si, &pi);
  int startErr = started ? 0 : lastErrno();
  closeIfOpen(errWrite);
  closeIfOpen(null);
  if (!started) {
    closeIfOpen(errRead);
    c.outcome.startError = startErr;
    return c;
  }
  // Without a job (one this process is in may refuse it) a kill ends the
  // child alone.
  c.job = killingJob(pi.dwProcessId);
  if (c.job && !AssignProcessToJobObject(c.job, pi.hProcess)) {
    closeIfOpen(c.job);
    c.job = nullptr;
  }
  ResumeThread(pi.hThread);
  closeIfOpen(pi.hThread);
  c.pid = pid_t(pi.dwProcessId);
  c.process = pi.hProcess;
  c.errPipe = errRead;
  c.outcome.started = true;
  return c;
}

// Waits for the child's end, the stop queue's event (when given) or the
// timeout; the pipe is read every tick, since anonymous pipes cannot be
// waited on.
ChildWake waitChild(Child& c, int64_t timeoutMs, const StopSignalQueue* stops) {
  if (c.ended) return ChildWake::Ended;
  int64_t deadline = int64_t(GetTickCount64()) + std::max<int64_t>(timeoutMs, 0);
  HANDLE stop = stops ? static_cast<HANDLE>(stops->wakeEvent) : nullptr;
  for (;;) {
    HANDLE handles[2] = {c.process, stop};
    int64_t left = std::max<int64_t>(deadline - int64_t(GetTickCount64()), 0);
    DWORD rc = WaitForMultipleObjects(stop ? 2 : 1, handles, FALSE, DWORD(std::min<int64_t>(left, 50)));
    if (c.errPipe && !drainErrors(c)) {
      closeIfOpen(c.errPipe);
      c.errPipe = nullptr;
    }
    if (rc == WAIT_OBJECT_0) {
      finish(c);
      return ChildWake::Ended;
    }
    if (rc == WAIT_OBJECT_0 + 1) return ChildWake::Other;
    if (rc == WAIT_FAILED || int64_t(GetTickCount64()) >= deadline) return ChildWake::Timeout;
  }
}

// A stop is a Ctrl-Break to the child's process group (what a check holds
// over a mail post, else it ends); a kill ends its whole job.  There is
// nothing to continue: a Windows process is never stopped by a signal.
void signalChild(const Child& c, ChildSignal sig) {
  if (c.ended || !c.process) return;
  if (sig == ChildSignal::Stop) {
    GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, DWORD(c.pid));
  } else if (sig == ChildSignal::Kill) {
    if (!c.job || !TerminateJobObject(c.job, kKilledExit)) TerminateProcess(c.process, kKilledExit);
  }
}

// The child holds its stop events while the event named after it exists.
bool childHoldsStopSignals(const Child& c) {
  if (c.ended || !c.process) return false;
  HANDLE mark = OpenEventW(SYNCHRONIZE, FALSE, stopHoldName(DWORD(c.pid)).c_str());
  if (!mark) return false;
  CloseHandle(mark);
  return true;
}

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
