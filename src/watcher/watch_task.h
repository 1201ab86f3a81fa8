// The Task Scheduler task that starts twinwatch for a board at logon: its
// name, its arguments and its XML.
#pragma once

#include <string>
#include <vector>

#include "watcher/watch_options.h"

namespace twin {

struct TaskSpec {
  std::string program;            // twinwatch.exe, full path
  std::vector<std::string> args;  // its arguments, the board folder last
  std::string folder;             // where it starts (the board folder)
  std::string user;               // whose logon starts it; empty: any user's
};

// "twinwatch-VBBS-1a2b3c4d": the board folder's last name and a hash of its
// full path, both in upper case, so that one folder has one task however its
// name is written, and two folders never share one.
std::string taskName(const std::string& fullBoardDir);

// The arguments of the task's run: the run options that differ from the
// defaults (the state file with its full path), then the board folder.
std::vector<std::string> taskArguments(const WatchOptions& o, const std::string& fullBoardDir,
                                       const std::string& fullStatePath);

// The task's XML (Task Scheduler schema 1.2, CR LF lines), declared in the
// encoding it will be written in ("UTF-8" or "UTF-16").
std::string taskXml(const TaskSpec& t, const std::string& encoding);

}  // namespace twin
