// Windows command lines: each argument must come back whole from the C
// runtime's parser, whatever blanks, quotes and backslashes it holds.
#include <gtest/gtest.h>

#include "platform/command_line.h"

namespace twin {

namespace {

// Splits a command line as CommandLineToArgvW and the C runtime do
// (written from their documented rules, for the arguments after the first).
std::vector<std::string> parseArguments(const std::string& line) {
  std::vector<std::string> args;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) break;
    std::string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      size_t slashes = 0;
      while (i < line.size() && line[i] == '\\') ++slashes, ++i;
      if (i < line.size() && line[i] == '"') {
        arg.append(slashes / 2, '\\');
        if (slashes % 2) arg += '"';
        else quoted = !quoted;
        ++i;
      } else {
        arg.append(slashes, '\\');
        if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) arg += line[i++];
      }
    }
    args.push_back(arg);
  }
  return args;
}

}  // namespace

TEST(WindowsCommandLine, EveryArgumentComesBackWhole) {
  const std::vector<std::string> cases = {
      "12", "", "two words", "say \"hi\"", "C:\\VBBS\\DATA\\", "C:\\Program Files\\twinward\\",
      "a\\\\b", "\\\"", "tab\there", "trailing\\\\", "\"", "a\\\"b c",
  };
  for (const std::string& arg : cases) {
    SCOPED_TRACE(arg);
    std::string line = windowsCommandLine("C:\\bin\\twinward.exe", {arg, "7"});
    std::vector<std::string> back = parseArguments(line);
    ASSERT_EQ(3u, back.size()) << line;
    EXPECT_EQ("C:\\bin\\twinward.exe", back[0]);
    EXPECT_EQ(arg, back[1]) << line;
    EXPECT_EQ("7", back[2]);
  }
  // Plain words stay as they are.
  EXPECT_EQ("twinward.exe 12", windowsCommandLine("twinward.exe", {"12"}));
  EXPECT_EQ("\"C:\\Program Files\\tw.exe\" \"\"", windowsCommandLine("C:\\Program Files\\tw.exe", {""}));
}

}  // namespace twin
