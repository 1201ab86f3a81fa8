// Registering a program with the system's task scheduler (Windows' Task
// Scheduler, through schtasks.exe), so that it starts at logon.
#pragma once

#include <string>

namespace twin {

// What the scheduler said: done, else its message (or ours) on why not.
struct TaskOutcome {
  bool done = false;
  std::string message;
};

// True where there is a task scheduler to register with (Windows).
bool haveTaskScheduler();

// Registers the task in the XML text (UTF-8) under name, replacing a task
// of that name.
TaskOutcome registerTask(const std::string& name, const std::string& xml);

// Removes the task of that name.
TaskOutcome deleteTask(const std::string& name);

// The account of the user running this program as the scheduler names it
// ("PC\ann"); empty when unknown.
std::string currentUserAccount();

// A path with the system's own separators ("\" on Windows).
std::string nativePath(const std::string& path);

// The full path of the running executable, empty when unknown.
std::string ownExecutablePath();

}  // namespace twin
