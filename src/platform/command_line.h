// A Windows command line from a program and its arguments, quoted so that
// the C runtime's parser (CommandLineToArgvW) gives back each one as it was.
#pragma once

#include <string>
#include <vector>

namespace twin {

// One argument quoted for a command line; plain words stay as they are.
std::string quoteWindowsArgument(const std::string& arg);

// The program and its arguments as one command line.
std::string windowsCommandLine(const std::string& exe, const std::vector<std::string>& args);

}  // namespace twin
