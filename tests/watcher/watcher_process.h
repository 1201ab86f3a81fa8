// The real twinwatch run as a child of a test: its log, its state file,
// a stop by signal (POSIX: watcher_process_posix.cc).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/board.h"

namespace twin::test {

// A twinwatch run in the background: its log is its standard output.
using WatcherProcess = StartedProgram;

// Starts twinwatch with args (BOARD_DIR is the caller's) and the fixed test
// clock for its checks; TWINWATCH_TWINWARD names the built twinward unless
// env sets it.  The log goes to files in logDir.
WatcherProcess startWatcher(const std::vector<std::string>& args, const std::string& logDir,
                            const std::map<std::string, std::string>& env = {});

// Waits until the log holds `times` lines containing `text`; false after
// 30 s (a hung watcher fails the test instead of blocking it).
bool waitForLog(const WatcherProcess& w, const std::string& text, int times = 1);

// The number of log lines containing text.
int countLines(const std::string& log, const std::string& text);

// Waits until the file holds text; false after 10 s.
bool waitForFileText(const std::string& path, const std::string& text);

#ifndef _WIN32
// Sends sig and waits for the end; the exit code, or 128 + the signal.
int stopWatcher(WatcherProcess& w, int sig);

// Sends sig and waits at most ms for the end: the exit code (or 128 + the
// signal), or -1 when it was still running (it is then killed).
int stopWithin(WatcherProcess& w, int sig, int ms);
#endif

// Runs twinwatch to its end (for options that make it end by itself).
RunResult runWatcherOnce(const std::vector<std::string>& args, const std::string& dir,
                         const std::map<std::string, std::string>& env = {});

// The bytes of a user record as one string, for appending to USERFILE.DAT.
std::string recordBytes(const UserRecord& r);

// Appends bytes to a file in one write, as the host appends a record.
void appendBytes(const std::string& path, const std::string& bytes);

// Every regular file below dir, by its path relative to dir, with its
// bytes; leaving out the names in `skip`.
std::map<std::string, std::string> folderFiles(const std::string& dir, const std::vector<std::string>& skip = {});

}  // namespace twin::test
