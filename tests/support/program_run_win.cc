// Starting the programs of a test on Windows: CreateProcessW with the
// arguments quoted, the test environment in the child's block, a pipe (or
// a file) for standard output, a file for standard error and a time limit
// on every run.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "platform/command_line.h"
#include "platform/win_system.h"
#include "support/board.h"

namespace twin::test {

namespace fs = std::filesystem;

namespace {

// Upper-cases a name, as Windows compares the names of variables.
std::wstring upper(std::wstring s) {
  for (wchar_t& c : s) c = wchar_t(std::towupper(c));
  return s;
}

// The child's environment block: ours, with the fixed test clock, without a
// fault plan, and with the extra variables (an empty value unsets one).
std::wstring environmentBlock(const std::map<std::string, std::string>& extra) {
  std::map<std::wstring, std::wstring> vars;  // by upper-case name: the name as written, '=', the value
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* p = block; *p; p += wcslen(p) + 1) {
    std::wstring entry(p);
    size_t eq = entry.find(L'=', 1);
    if (eq != std::wstring::npos) vars[upper(entry.substr(0, eq))] = entry;
  }
  FreeEnvironmentStringsW(block);
  std::map<std::string, std::string> changes = {{"TWINWARD_FAKE_TIME", "1994-09-06 19:00:00.00"},
                                                {"TWINWARD_FAULT", ""}};
  for (const auto& [k, v] : extra) changes[k] = v;
  for (const auto& [k, v] : changes) {
    std::wstring name = wideText(k);
    if (v.empty()) vars.erase(upper(name));
    else vars[upper(name)] = name + L"=" + wideText(v);
  }
  std::wstring out;
  for (const auto& [key, entry] : vars) out += entry + L'\0';
  out += L'\0';
  return out;
}

// A file for the child's standard handles, inheritable: written (made or
// emptied), or read.
HANDLE inheritableFile(const std::string& path, bool forReading) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const std::string name = path == "/dev/null" ? "NUL" : path;
  return CreateFileW(wideText(name).c_str(), forReading ? GENERIC_READ : GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                     forReading ? OPEN_EXISTING : name == "NUL" ? OPEN_EXISTING : CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A new file name in the temporary folder for a run's output or input.
std::string tempPath(const char* what) {
  static int taken = 0;
  return (fs::temp_directory_path() / ("twin-" + std::string(what) + "-" + std::to_string(GetCurrentProcessId()) +
                                      "-" + std::to_string(++taken)))
      .string();
}

// Starts the launch with the given standard handles (closed here once the
// child has them); the process handle, or null when it cannot start.
HANDLE startWith(const Launch& l, HANDLE in, HANDLE out, HANDLE err) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in ? in : INVALID_HANDLE_VALUE;
  si.hStdOutput = out;
  si.hStdError = err;
  std::wstring line = wideText(windowsCommandLine(l.exe, l.args));
  std::wstring block = environmentBlock(l.env);
  std::wstring folder = wideText(l.dir);
  PROCESS_INFORMATION pi{};
  BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                                block.data(), folder.c_str(), &si, &pi);
  if (in) CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  if (!started) {
    ADD_FAILURE() << "test harness: cannot run " << l.exe << " in " << l.dir << ": Windows error " << GetLastError();
    return nullptr;
  }
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

// A handle reading the given bytes, for a child's standard input; the
// file is removed with its last handle.
HANDLE inputHandle(const std::string& bytes) {
  const std::string path = tempPath("stdin");
  writeFileBytes(path, bytes);
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE h = CreateFileW(wideText(path).c_str(), GENERIC_READ | DELETE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot make a run's standard input");
  return h;
}

// Waits for the process within limit and closes it; a run still going
// then is ended and comes back hung (and fails the test).
RunResult awaitEnd(HANDLE process, std::chrono::milliseconds limit, const std::string& exe) {
  RunResult r;
  if (!process) {
    r.exitCode = 127;
    return r;
  }
  if (WaitForSingleObject(process, DWORD(limit.count())) != WAIT_OBJECT_0) {
    TerminateProcess(process, 1);
    WaitForSingleObject(process, INFINITE);
    ADD_FAILURE() << "run hung: " << exe;
    r.hung = true;
  } else {
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    r.exitCode = int(code);
  }
  CloseHandle(process);
  return r;
}

// Reads what a file holds and removes it.
std::string takeFile(const std::string& path) {
  std::string bytes = readFileBytes(path);
  std::error_code ec;
  fs::remove(path, ec);
  return bytes;
}

}  // namespace

RunResult runProgram(const Launch& l) {
  if (l.inChild) ADD_FAILURE() << "test harness: no step in the child before the program starts on Windows";
  const std::string errPath = l.errPath.empty() ? tempPath("stderr") : l.errPath;
  HANDLE err = inheritableFile(errPath, false);
  HANDLE in = l.input ? inputHandle(*l.input) : nullptr;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readOut = nullptr, writeOut = nullptr;
  if (l.outPath.empty()) {
    if (!CreatePipe(&readOut, &writeOut, &inherit, 0)) throw std::runtime_error("cannot make a pipe for a run");
    SetHandleInformation(readOut, HANDLE_FLAG_INHERIT, 0);
  } else {
    writeOut = inheritableFile(l.outPath, false);
  }
  if (err == INVALID_HANDLE_VALUE || writeOut == INVALID_HANDLE_VALUE)
    throw std::runtime_error("cannot make the standard handles of a run");
  std::string screen;
  HANDLE process = startWith(l, in, writeOut, err);
  // The pipe is drained on a thread beside the wait, so that a hung run is seen.
  struct Drain {
    HANDLE pipe;
    std::string* screen;
  } drain{readOut, &screen};
  HANDLE reader = readOut ? CreateThread(
                                nullptr, 0,
                                [](void* arg) -> DWORD {
                                  auto* d = static_cast<Drain*>(arg);
                                  char buf[4096];
                                  DWORD n = 0;
                                  while (ReadFile(d->pipe, buf, sizeof buf, &n, nullptr) && n > 0) d->screen->append(buf, n);
                                  return 0;
                                },
                                &drain, 0, nullptr)
                          : nullptr;
  RunResult r = awaitEnd(process, l.limit, l.exe);
  if (reader) {
    // A hung run's children may keep the pipe open: the read stops then.
    if (r.hung) CancelSynchronousIo(reader);
    WaitForSingleObject(reader, INFINITE);
    CloseHandle(reader);
  }
  if (readOut) CloseHandle(readOut);
  r.screen = std::move(screen);
  if (l.errPath.empty()) r.errors = takeFile(errPath);
  return r;
}

RunResult runProgram(const std::string& exe, const std::vector<std::string>& args, const std::string& dir,
                     const std::map<std::string, std::string>& env) {
  return runProgram(Launch{.exe = exe, .args = args, .dir = dir, .env = env});
}

StartedProgram startProgram(const Launch& l) {
  if (l.inChild) ADD_FAILURE() << "test harness: no step in the child before the program starts on Windows";
  StartedProgram p;
  p.exe = l.exe;
  p.limit = l.limit;
  p.ownOut = l.outPath.empty();
  p.ownErr = l.errPath.empty() && l.outPath.empty();
  p.outPath = l.outPath.empty() ? tempPath("stdout") : l.outPath;
  p.errPath = !l.errPath.empty() ? l.errPath : l.outPath.empty() ? tempPath("stderr") : l.outPath + ".err";
  HANDLE out = inheritableFile(p.outPath, false);
  HANDLE err = inheritableFile(p.errPath, false);
  if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE)
    throw std::runtime_error("cannot make the standard handles of a run");
  p.process = startWith(l, l.input ? inputHandle(*l.input) : nullptr, out, err);
  return p;
}

bool StartedProgram::running() const {
  return process && WaitForSingleObject(static_cast<HANDLE>(process), 0) == WAIT_TIMEOUT;
}

std::string StartedProgram::out() const { return readFileBytes(outPath); }
std::string StartedProgram::err() const { return readFileBytes(errPath); }

RunResult finishProgram(StartedProgram& p) {
  if (!p.process) return {};
  RunResult r = awaitEnd(static_cast<HANDLE>(p.process), p.limit, p.exe);
  p.process = nullptr;
  if (p.ownOut) r.screen = takeFile(p.outPath);
  if (p.ownErr) r.errors = takeFile(p.errPath);
  return r;
}

RunResult killProgram(StartedProgram& p) {
  if (p.process) TerminateProcess(static_cast<HANDLE>(p.process), 1);
  return finishProgram(p);
}

}  // namespace twin::test
