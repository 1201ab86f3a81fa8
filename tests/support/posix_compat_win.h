// The few POSIX calls the portable tests use, in their Windows forms, so
// that those tests build unchanged for Windows.  Given to every test file of
// the Windows build (tests/windows_tests.cmake); test code only.
#pragma once

#include <direct.h>
#include <io.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

// Sets a variable of the environment, replacing it only when asked.
inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && getenv(name)) return 0;
  return _putenv_s(name, value);
}

// Removes a variable from the environment.
inline int unsetenv(const char* name) { return _putenv_s(name, ""); }

// Makes a new folder from a template ending in XXXXXX.
inline char* mkdtemp(char* tmpl) {
  size_t n = strlen(tmpl) + 1;
  for (int tries = 0; tries < 100; ++tries) {
    char attempt[4096];
    if (n > sizeof attempt) return nullptr;
    memcpy(attempt, tmpl, n);
    if (_mktemp_s(attempt, n) != 0) return nullptr;
    if (_mkdir(attempt) == 0) {
      memcpy(tmpl, attempt, n);
      return tmpl;
    }
  }
  return nullptr;
}

// Makes a folder; Windows has no mode bits for it.
inline int mkdir(const char* path, int) { return _mkdir(path); }

// Seconds since the epoch of a UTC calendar time.
inline time_t timegm(struct tm* t) { return _mkgmtime(t); }

// The UTC calendar time of seconds since the epoch.
inline struct tm* gmtime_r(const time_t* t, struct tm* out) { return gmtime_s(out, t) == 0 ? out : nullptr; }

#include <windows.h>

#ifndef AT_FDCWD
#define AT_FDCWD (-100)
#endif

// Sets the access and modification times of a file (relative to the
// current folder only).
inline int utimensat(int, const char* path, const struct timespec times[2], int) {
  HANDLE h = CreateFileA(path, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return -1;
  FILETIME ft[2];
  for (int i = 0; i < 2; ++i) {
    unsigned long long ticks =
        (unsigned long long)(times[i].tv_sec) * 10000000ull + (unsigned long long)(times[i].tv_nsec) / 100 +
        116444736000000000ull;
    ft[i].dwLowDateTime = DWORD(ticks & 0xFFFFFFFFu);
    ft[i].dwHighDateTime = DWORD(ticks >> 32);
  }
  BOOL ok = SetFileTime(h, nullptr, &ft[0], &ft[1]);
  CloseHandle(h);
  return ok ? 0 : -1;
}

#include <fcntl.h>
#include <unistd.h>

// Sets the size of a file by name, with 64-bit sizes.
inline int truncateTo64(const char* path, long long size) {
  int fd = _open(path, _O_RDWR | _O_BINARY);
  if (fd < 0) return -1;
  int rc = _chsize_s(fd, size) == 0 ? 0 : -1;
  _close(fd);
  return rc;
}
#define truncate truncateTo64

// Writes at an offset of a descriptor, moving its position (which the
// tests that use it do not rely on).
inline long pwrite(int fd, const void* buf, size_t n, long long offset) {
  if (_lseeki64(fd, offset, SEEK_SET) < 0) return -1;
  return _write(fd, buf, unsigned(n));
}
