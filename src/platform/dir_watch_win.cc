// Waiting for a change in a watched folder (ReadDirectoryChangesW), a stop
// from the console (Ctrl-C, Ctrl-Break, closing it, logoff: the event of the
// stop signal queue) or a timeout.
#include <windows.h>

#include <climits>
#include <vector>

#include "platform/clock.h"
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

Wake waitForChange(DirWatch& w, StopSignalQueue& s, int64_t timeoutMs) {
  if (stopRequested(s)) return Wake::Stop;
  int64_t deadline = monotonicMs() + (timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    HANDLE stopEvent = static_cast<HANDLE>(s.wakeEvent);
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

}  // namespace twin
