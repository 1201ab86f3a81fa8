// Starting the real programs from a test: one run to its end, or one that
// goes on in the background while the test works on the board.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace twin::test {

// What to start and how.  Every run gets the fixed test clock and no
// fault plan.
struct Launch {
  std::string exe = {};
  std::vector<std::string> args = {};
  std::string dir = ".";                        // its current folder
  std::map<std::string, std::string> env = {};  // extra variables; an empty value unsets one
  std::optional<std::string> input = {};        // its standard input; without, the test's own (none on Windows)
  // Standard output on this path (a device such as /dev/full, or a file
  // the test reads itself); empty: captured into the result's screen.
  std::string outPath = {};
  // Standard error on this path; empty: captured into the result's errors
  // (a started program's goes beside its outPath, as outPath.err).
  std::string errPath = {};
  // A run still going after this long is killed and counts as hung (long
  // enough for the slowest run under Wine).
  std::chrono::milliseconds limit = std::chrono::minutes(10);
  // POSIX only: done in the child just before the program starts (a
  // resource limit, a gate, another standard output).
  std::function<void()> inChild = {};
};

struct RunResult {
  int exitCode = -1;   // its exit status, or 128 + the signal that ended it; -1 when hung
  int signal = 0;      // the signal that ended it, 0 when it exited
  bool hung = false;   // killed at the time limit (the test then fails)
  std::string screen;  // standard output, unless it went to a path
  std::string errors;  // standard error, unless it went to a path
};

// Runs a program to its end.
RunResult runProgram(const Launch& launch);

// The short forms: a program in dir with the extra environment; standard
// output is a pipe, so the screen comes as a plain dump.
RunResult runProgram(const std::string& exe, const std::vector<std::string>& args, const std::string& dir,
                     const std::map<std::string, std::string>& env = {});

// A program running in the background; its standard output and error go
// to files (the launch's paths, or files of the helper's own).
struct StartedProgram {
#ifdef _WIN32
  void* process = nullptr;  // the process handle
#else
  int pid = -1;
#endif
  std::string exe;
  std::chrono::milliseconds limit{0};  // from the launch, counted from the finish's start
  std::string outPath;
  std::string errPath;
  bool ownOut = false;  // standard output's file is the helper's: read into the result and removed
  bool ownErr = false;  // the same for standard error's
  bool running() const;
  std::string out() const;  // what it has written to standard output so far
  std::string err() const;
};

// Starts a program and returns at once.
StartedProgram startProgram(const Launch& launch);

// Waits for a started program within its limit and collects its output
// (the screen and errors stay empty where they went to the launch's own
// paths).  Ending it more than once gives -1.
RunResult finishProgram(StartedProgram& p);

// Ends a started program at once (SIGKILL, TerminateProcess) and collects
// its output as finishProgram does; one already ended gives -1.
RunResult killProgram(StartedProgram& p);

#ifndef _WIN32
// Sends sig (0: none) and waits at most limit for the end; a run still
// going then is killed and counts as hung.
RunResult stopProgram(StartedProgram& p, int sig,
                      std::chrono::milliseconds limit = std::chrono::minutes(2));

// Holds a started program with SIGSTOP and waits until it stands; false
// when it ended first (it is then reaped, and its end is in *ended).
bool holdProgram(StartedProgram& p, RunResult* ended);
#endif

// What a run sent to a real terminal, and its exit code.
struct TerminalRun {
  int exitCode = -1;
  std::string bytes;   // the terminal of standard output
  std::string errors;  // standard error's own terminal, with errorsApart
};

struct TerminalSetup {
  int rows = 25;
  int cols = 80;
  bool errorsApart = false;  // standard error on a second terminal
};

// Runs a program in dir on a pseudo-terminal (TERM=xterm, NO_COLOR unset)
// and collects every byte it sends; standard error goes to the same
// terminal, or with errorsApart to a terminal of its own.  A run that is
// still going after two minutes is killed and counts as a failure.
TerminalRun runOnTerminal(const std::string& exe, const std::vector<std::string>& args, const std::string& dir,
                          const std::map<std::string, std::string>& env = {}, TerminalSetup setup = {});

}  // namespace twin::test
