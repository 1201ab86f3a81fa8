// Starting the programs of a test on Windows: CreateProcessW with the
// arguments quoted, the test environment in the child's block, a pipe (or
// a file) for standard output and a file for standard error.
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

// A file for the child's standard error (or output), inheritable.
HANDLE inheritableFile(const std::string& path, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(wideText(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Starts exe in dir with the given standard handles and waits for it;
// drains the pipe readOut meanwhile into screen.  Returns the exit code.
int runWith(const std::string& exe, const std::vector<std::string>& args, const std::string& dir,
            const std::map<std::string, std::string>& env, HANDLE out, HANDLE err, HANDLE readOut,
            std::string* screen) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = INVALID_HANDLE_VALUE;
  si.hStdOutput = out;
  si.hStdError = err;
  std::wstring line = wideText(windowsCommandLine(exe, args));
  std::wstring block = environmentBlock(env);
  std::wstring folder = wideText(dir);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT, block.data(),
                      folder.c_str(), &si, &pi)) {
    ADD_FAILURE() << "test harness: cannot run " << exe << " in " << dir << ": Windows error " << GetLastError();
    return 127;
  }
  CloseHandle(pi.hThread);
  CloseHandle(out);
  if (readOut) {
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(readOut, buf, sizeof buf, &n, nullptr) && n > 0) screen->append(buf, n);
    CloseHandle(readOut);
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  return int(code);
}

// A file name for standard error beside the run, not in its folder.
std::string errorsPath() {
  static int taken = 0;
  return (fs::temp_directory_path() / ("twin-stderr-" + std::to_string(GetCurrentProcessId()) + "-" +
                                      std::to_string(++taken)))
      .string();
}

}  // namespace

RunResult runProgram(const std::string& exe, const std::vector<std::string>& args, const std::string& dir,
                     const std::map<std::string, std::string>& env) {
  std::string errPath = errorsPath();
  HANDLE err = inheritableFile(errPath, CREATE_ALWAYS);
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readOut = nullptr, writeOut = nullptr;
  if (err == INVALID_HANDLE_VALUE || !CreatePipe(&readOut, &writeOut, &inherit, 0))
    throw std::runtime_error("cannot make the standard handles of a run");
  SetHandleInformation(readOut, HANDLE_FLAG_INHERIT, 0);
  RunResult r;
  r.exitCode = runWith(exe, args, dir, env, writeOut, err, readOut, &r.screen);
  CloseHandle(err);
  r.errors = readFileBytes(errPath);
  std::error_code ec;
  fs::remove(errPath, ec);
  return r;
}

// /dev/null stands for NUL; a step in the child before the program starts
// has no Windows form.
RunResult runProgramWithOutput(const std::string& exe, const std::vector<std::string>& args, const std::string& dir,
                               const std::string& outPath, const std::function<void()>& inChild) {
  if (inChild) ADD_FAILURE() << "test harness: no step in the child before the program starts on Windows";
  std::string errPath = errorsPath();
  HANDLE err = inheritableFile(errPath, CREATE_ALWAYS);
  HANDLE out = inheritableFile(outPath == "/dev/null" ? "NUL" : outPath, OPEN_EXISTING);
  if (err == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE)
    throw std::runtime_error("cannot make the standard handles of a run");
  RunResult r;
  r.exitCode = runWith(exe, args, dir, {}, out, err, nullptr, nullptr);
  CloseHandle(err);
  r.errors = readFileBytes(errPath);
  std::error_code ec;
  fs::remove(errPath, ec);
  return r;
}

}  // namespace twin::test
