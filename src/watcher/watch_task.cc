/*
 * Builds what the Windows Task Scheduler needs to start the watcher: a name derived from the board
 * folder, an argument list and the XML of a logon task. The functions only turn values into text;
 * they register and write nothing. The arguments reach taskXml through TaskSpec, where they are
 * quoted for the command line first and escaped for XML second. Paths are used as given, so
 * callers must pass full ones.
 */
#include "watcher/watch_task.h"

#include <cstdio>

#include "platform/command_line.h"

namespace twin {

namespace {

// Text for an XML element.
std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Milliseconds as the seconds the options take ("2", "0.25").
std::string secondsText(int64_t ms) {
  // 2050 gives "2" and ".050", which is trimmed to "2.05". The fraction is nonzero when trimming
  // starts, so the loop stops at a digit and never eats the point.
  std::string s = std::to_string(ms / 1000);
  if (int64_t frac = ms % 1000; frac != 0) {
    char buf[8];
    std::snprintf(buf, sizeof buf, ".%03d", int(frac));
    std::string f = buf;
    while (f.back() == '0') f.pop_back();
    s += f;
  }
  return s;
}

}  // namespace

std::string taskName(const std::string& fullBoardDir) {
  // Trailing separators go first, so that "C:\BBS\" and "C:\BBS" give the same label and the same
  // hash.
  std::string dir = fullBoardDir;
  while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  // The colon separates too: "C:\" is "C:" by now, its last part is empty, and the name falls back
  // to "board" below.
  size_t cut = dir.find_last_of("/\\:");
  std::string last = cut == std::string::npos ? dir : dir.substr(cut + 1);
  std::string shown;
  for (char c : last) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    // Only ASCII letters are folded, independent of the locale; each byte of a UTF-8 letter
    // becomes its own "_".
    shown += !plain ? '_' : (c >= 'a' && c <= 'z') ? char(c - 32) : c;
  }
  uint32_t hash = 2166136261u;  // FNV-1a of the path in upper case, "\" for "/"
  for (char c : dir) {
    char u = (c >= 'a' && c <= 'z') ? char(c - 32) : c == '/' ? '\\' : c;
    // Without the cast a byte above 127 would be sign-extended where char is signed, changing the
    // upper bits of the hash.
    hash = (hash ^ uint8_t(u)) * 16777619u;
  }
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", unsigned(hash));
  return "twinwatch-" + (shown.empty() ? std::string("board") : shown) + "-" + hex;
}

std::vector<std::string> taskArguments(const WatchOptions& o, const std::string& fullBoardDir,
                                       const std::string& fullStatePath) {
  // An option equal to its default is left out, so the task follows whatever default the program
  // it starts has.
  const WatchOptions defaults;
  std::vector<std::string> args;
  if (o.settleMs != defaults.settleMs) args.insert(args.end(), {"--settle", secondsText(o.settleMs)});
  if (o.pollMs != defaults.pollMs) args.insert(args.end(), {"--poll", secondsText(o.pollMs)});
  if (o.checkTimeoutMs != defaults.checkTimeoutMs)
    args.insert(args.end(), {"--check-timeout", secondsText(o.checkTimeoutMs)});
  if (!fullStatePath.empty()) args.insert(args.end(), {"--state", fullStatePath});
  if (o.allowRoot) args.push_back("--allow-root");
  args.push_back(fullBoardDir);
  return args;
}

std::string taskXml(const TaskSpec& t, const std::string& encoding) {
  std::string arguments;
  // Each argument is quoted by itself, so that a folder name with spaces arrives as one argument.
  for (const std::string& a : t.args) arguments += (arguments.empty() ? "" : " ") + quoteWindowsArgument(a);
  // The same element goes into the trigger and the principal; with no user both leave it out.
  std::string user = t.user.empty() ? "" : "      <UserId>" + escaped(t.user) + "</UserId>\r\n";
  // The encoding is only declared here; the caller must write the bytes in it. PT0S lifts the run
  // time limit, which would otherwise end a watcher that runs for days, and IgnoreNew keeps a
  // second logon from starting another instance.
  return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\r\n"
         "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
         "  <RegistrationInfo>\r\n"
         "    <Description>twinwatch: checks each new account of the board in " + escaped(t.folder) +
         " as soon as it is written</Description>\r\n"
         "  </RegistrationInfo>\r\n"
         "  <Triggers>\r\n"
         "    <LogonTrigger>\r\n"
         "      <Enabled>true</Enabled>\r\n" + user +
         "    </LogonTrigger>\r\n"
         "  </Triggers>\r\n"
         "  <Principals>\r\n"
         "    <Principal id=\"Author\">\r\n" + user +
         "      <LogonType>InteractiveToken</LogonType>\r\n"
         "      <RunLevel>LeastPrivilege</RunLevel>\r\n"
         "    </Principal>\r\n"
         "  </Principals>\r\n"
         "  <Settings>\r\n"
         "    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>\r\n"
         "    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>\r\n"
         "    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>\r\n"
         "    <StartWhenAvailable>true</StartWhenAvailable>\r\n"
         "    <ExecutionTimeLimit>PT0S</ExecutionTimeLimit>\r\n"
         "    <RestartOnFailure>\r\n"
         "      <Interval>PT1M</Interval>\r\n"
         "      <Count>3</Count>\r\n"
         "    </RestartOnFailure>\r\n"
         "    <Enabled>true</Enabled>\r\n"
         "  </Settings>\r\n"
         "  <Actions Context=\"Author\">\r\n"
         "    <Exec>\r\n"
         "      <Command>" + escaped(t.program) + "</Command>\r\n"
         "      <Arguments>" + escaped(arguments) + "</Arguments>\r\n"
         "      <WorkingDirectory>" + escaped(t.folder) + "</WorkingDirectory>\r\n"
         "    </Exec>\r\n"
         "  </Actions>\r\n"
         "</Task>\r\n";
}

}  // namespace twin
