// A command line that does not fit, as the toolbox and the watcher refuse
// it: the program shows the message (when there is one) and its usage on
// standard error, and ends with exitCode.
#pragma once

#include <string>

namespace twin {

struct UsageError {
  std::string message;
  int exitCode = 2;
};

}  // namespace twin
