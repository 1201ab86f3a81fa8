// Waiting for a change in a watched folder (ReadDirectoryChangesW), a stop
// from the console (Ctrl-C, Ctrl-Break, closing it, logoff) or a timeout.
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cwchar>
#include <vector>

#include "platform/dir_watch.h"
#include "platform/win_system.h"

namespace twin {

// One folder's change notification in progress: the folder's handle, the
// overlapped read with its event, and the buffer the system fills.
struct DirChanges {
  HANDLE dir = INVALID_HANDLE_VALUE;
  OVERLAPPED ov{};
  std::vector<DWORD> buf = std::vector<DWORD>(16384 / sizeof(DWORD));
  bool pending = false;
  // Cancels the read and waits for it, so that the buffer outlives it.
  ~DirChanges() {
    if (dir != INVALID_HANDLE_VALUE) {
      if (pending) {
        DWORD n = 0;
        CancelIoEx(dir, &ov);
        GetOverlappedResult(dir, &ov, &n, TRUE);
      }
      CloseHandle(dir);
    }
    if (ov.hEvent) CloseHandle(ov.hEvent);
  }
};

namespace {

// What the console's handler leaves behind: the first stop, and an event
// that wakes a wait.
std::atomic<int> stopNoted{0};
HANDLE stopEvent = nullptr;

// Notes a stop and wakes the wait.  After a close, logoff or shutdown the
// handler does not return (Windows would end the process then): the watcher
// ends its step and stops in order, within the system's grace time.
BOOL WINAPI noteWatchStop(DWORD event) {
  int sig = event == CTRL_C_EVENT ? SIGINT : event == CTRL_BREAK_EVENT ? SIGBREAK : SIGTERM;
  int expected = 0;
  stopNoted.compare_exchange_strong(expected, sig);
  if (stopEvent) SetEvent(stopEvent);
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(INFINITE);
  return TRUE;
}

// Asks for the next batch of changes of the folder; false when it cannot.
bool startRead(DirChanges& c) {
  ResetEvent(c.ov.hEvent);
  c.pending = ReadDirectoryChangesW(c.dir, c.buf.data(), DWORD(c.buf.size() * sizeof(DWORD)), FALSE,
                                    FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                        FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE |
                                        FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_CREATION,
                                    nullptr, &c.ov, nullptr) != 0;
  return c.pending;
}

// Reads the finished batch; true when it concerns the watched entry, was
// too large to keep, or the folder went away (which ends the watch).
bool takeChanges(DirWatch& w) {
  DirChanges& c = *w.changes;
  DWORD n = 0;
  c.pending = false;
  if (!GetOverlappedResult(c.dir, &c.ov, &n, FALSE)) {
    w.changes.reset();
    w.wd = -1;
    return true;
  }
  bool relevant = n == 0;  // the system lost the details: look anyway
  const std::wstring name = wideText(w.name);
  const char* at = reinterpret_cast<const char*>(c.buf.data());
  for (DWORD offset = 0; n > 0;) {
    const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(at + offset);
    int len = int(info->FileNameLength / sizeof(WCHAR));
    if (CompareStringOrdinal(info->FileName, len, name.c_str(), int(name.size()), TRUE) == CSTR_EQUAL)
      relevant = true;
    if (info->NextEntryOffset == 0) break;
    offset += info->NextEntryOffset;
  }
  if (!startRead(c)) {
    w.changes.reset();
    w.wd = -1;
    return true;
  }
  return relevant;
}

}  // namespace

// The descriptor is 0 once the stop event is there: waits on a child then
// wake on a stop as well.
StopSignals holdStopSignals() {
  StopSignals s;
  if (!stopEvent) stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(noteWatchStop, TRUE);
  if (stopEvent) s.fd = 0;
  return s;
}

void* watchStopEvent() { return stopEvent; }

bool stopRequested(StopSignals& s) {
  if (s.received == 0) s.received = stopNoted.load();
  return s.received != 0;
}

// Change notifications need no set-up of their own: fd 0 says they are there.
DirWatch openDirWatch() {
  DirWatch w;
  w.fd = 0;
  return w;
}

bool watchDirectory(DirWatch& w, const std::string& dir, const std::string& name) {
  w.name = name;
  if (w.changes && w.dir == dir) return true;
  w.changes.reset();
  w.wd = -1;
  w.dir = dir;
  auto c = std::make_shared<DirChanges>();
  c->dir = CreateFileW(wideText(dir).c_str(), FILE_LIST_DIRECTORY,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  c->ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (c->dir == INVALID_HANDLE_VALUE || !c->ov.hEvent || !startRead(*c)) return false;
  w.changes = std::move(c);
  w.wd = 1;
  return true;
}

Wake waitForChange(DirWatch& w, StopSignals& s, int64_t timeoutMs) {
  if (stopRequested(s)) return Wake::Stop;
  int64_t deadline = monotonicMs() + (timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    HANDLE handles[2] = {stopEvent, w.changes ? w.changes->ov.hEvent : nullptr};
    DWORD count = handles[1] ? 2 : 1;
    int64_t left = deadline - monotonicMs();
    if (left < 0) left = 0;
    DWORD rc = stopEvent ? WaitForMultipleObjects(count, handles, FALSE, DWORD(left > INT_MAX ? INT_MAX : left))
                         : (Sleep(DWORD(left)), WAIT_TIMEOUT);
    if (stopRequested(s)) return Wake::Stop;
    if (rc == WAIT_OBJECT_0 + 1 && takeChanges(w)) return Wake::Change;
    if (rc == WAIT_TIMEOUT || rc == WAIT_FAILED || monotonicMs() >= deadline) return Wake::Timeout;
  }
}

bool enterFolder(const std::string& dir) {
  if (SetCurrentDirectoryW(wideText(dir).c_str())) return true;
  errno = lastErrno();
  return false;
}

// The full path of the folder, with "/" separators.
std::string resolvedFolder(const std::string& dir) {
  std::wstring wide = wideText(dir.empty() ? "." : dir);
  wchar_t buf[32768];
  DWORD n = GetFullPathNameW(wide.c_str(), 32768, buf, nullptr);
  std::string out = n > 0 && n < 32768 ? narrowText(std::wstring(buf, n), true) : dir;
  while (out.size() > 3 && out.back() == '/') out.pop_back();
  return out;
}

int64_t monotonicMs() { return int64_t(GetTickCount64()); }

// A named mutex of the session stands for the folder's lock, named by a
// hash of the folder's full path in upper case (names match without regard
// to case there); it is held until the program ends.  fd stays -1.
FolderLock tryLockFolder(const std::string& dir, int& fd) {
  fd = -1;
  DWORD attrs = GetFileAttributesW(wideText(dir).c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
    errno = attrs == INVALID_FILE_ATTRIBUTES ? ENOENT : ENOTDIR;
    return FolderLock::Unsupported;
  }
  std::wstring full(32768, L'\0');
  DWORD n = GetFullPathNameW(wideText(dir).c_str(), DWORD(full.size()), full.data(), nullptr);
  if (n == 0 || n >= full.size()) {
    errno = lastErrno();
    return FolderLock::Unsupported;
  }
  full.resize(n);
  while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (wchar_t c : full) {
    wchar_t u = (c >= L'a' && c <= L'z') ? wchar_t(c - 32) : c == L'/' ? L'\\' : c;
    hash = (hash ^ uint64_t(u)) * 1099511628211ull;
  }
  wchar_t name[64];
  swprintf(name, 64, L"Local\\twinwatch-%016llx", static_cast<unsigned long long>(hash));
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
  if (!mutex) {
    errno = lastErrno();
    return FolderLock::Unsupported;
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return FolderLock::Busy;
  }
  return FolderLock::Taken;  // the handle is kept open for the rest of the run
}

// Folders have no owner the program compares on Windows.
int64_t folderOwner(const std::string&) { return -1; }

bool runningAsRoot() { return false; }

}  // namespace twin
