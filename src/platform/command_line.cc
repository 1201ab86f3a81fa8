// Quoting of Windows command lines (pure text, the same on every platform).
#include "platform/command_line.h"

namespace twin {

// Quotes when the argument is empty or holds blanks or quotes: inside the
// quotes a run of backslashes is doubled where a quote follows it (the
// closing one included), and each quote gets a backslash.
std::string quoteWindowsArgument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, '\\');
  out.push_back('"');
  return out;
}

// Joins the quoted program and arguments with single blanks.
std::string windowsCommandLine(const std::string& exe, const std::vector<std::string>& args) {
  std::string line = quoteWindowsArgument(exe);
  for (const std::string& a : args) line += " " + quoteWindowsArgument(a);
  return line;
}

}  // namespace twin
