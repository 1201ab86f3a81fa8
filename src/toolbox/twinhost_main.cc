// twinhost: the sysop's tool for looking into a board and building one.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "platform/text_file.h"
#include "toolbox/account_import.h"
#include "toolbox/board_folder.h"
#include "toolbox/mail_listing.h"
#include "toolbox/sample_config.h"
#include "toolbox/user_listing.h"

namespace twin {
namespace {

constexpr const char* kUsage =
    "usage: twinhost users [DIR]            list the accounts of the board in DIR (default .)\n"
    "       twinhost mail [--raw] [DIR]     list the local and network mail\n"
    "       twinhost new DIR [--node NODE]  create an empty board in DIR (node default 1)\n"
    "       twinhost import DIR FILE.csv    append the accounts of a CSV file\n"
    "       twinhost config [FILE]          write the commented sample TWINWARD.CFG\n";

// A command line that does not fit its command.
struct UsageError {
  std::string message;
};

// Writes text to standard output; a failed write is reported.
void emit(const std::string& s) {
  if (!s.empty() && std::fwrite(s.data(), 1, s.size(), stdout) != s.size())
    throw IoError{"writing", "standard output", EIO};
}

// The options and operands after the command.
struct Args {
  std::vector<std::string> operands;
  bool raw = false;
  std::string node = "1";
};

// Takes --raw and --node NODE wherever they stand; refuses other options.
Args parseArgs(const std::vector<std::string>& args) {
  Args a;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--raw") {
      a.raw = true;
    } else if (args[i] == "--node") {
      if (i + 1 >= args.size()) throw UsageError{"--node needs a node address"};
      a.node = args[++i];
    } else if (args[i].size() > 1 && args[i][0] == '-') {
      throw UsageError{"unknown option " + args[i]};
    } else {
      a.operands.push_back(args[i]);
    }
  }
  return a;
}

// Lists the accounts.
void commandUsers(FileSystem& fs, const Args& a) {
  if (a.operands.size() > 1 || a.raw) throw UsageError{"users takes one folder"};
  std::string dir = a.operands.empty() ? "." : a.operands[0];
  enterDirectory(dir);
  emit(listUsers(fs, readBoardPaths(fs, dir)));
}

// Lists the mail; raw bytes never go to a terminal, where stored control
// bytes would act as commands.
void commandMail(FileSystem& fs, const Args& a) {
  if (a.operands.size() > 1) throw UsageError{"mail takes one folder"};
  std::string dir = a.operands.empty() ? "." : a.operands[0];
  MailOutput out = MailOutput::Plain;
  if (a.raw) {
    if (::isatty(1)) throw ToolError{"--raw writes the stored bytes; send them to a file or a pipe"};
    out = MailOutput::Raw;
  } else if (detectOutputMode(1) == OutputMode::Ansi) {
    out = MailOutput::Colour;
  }
  enterDirectory(dir);
  emit(listMail(fs, readBoardPaths(fs, dir), out));
}

// Creates a board and says how to run the programs on it.
void commandNew(FileSystem& fs, const Args& a) {
  if (a.operands.size() != 1 || a.raw) throw UsageError{"new takes one folder"};
  if (!validNodeAddress(a.node))
    throw ToolError{"node address \"" + a.node + "\" must be 1 to 10 characters without spaces, \"#\", " +
                    "\"@\", \"*\" or \",\""};
  const std::string& dir = a.operands[0];
  std::string out = "New board in " + dir + " (network 1, node " + a.node + "):\n";
  for (const std::string& f : createBoard(fs, dir, a.node)) out += "  " + f + "\n";
  out += "Run the programs from that folder, for example: cd " + dir + " && twinward 1\n";
  emit(out);
}

// Appends the accounts of a CSV file, all or none.
void commandImport(FileSystem& fs, const Args& a) {
  if (a.operands.size() != 2 || a.raw) throw UsageError{"import takes a board folder and a CSV file"};
  const std::string& dir = a.operands[0];
  const std::string& csvPath = a.operands[1];
  CsvImport csv = parseAccountCsv(readWholeFile(fs, csvPath, OpenMode::Read));
  if (!csv.errors.empty()) {
    std::string msg;
    for (const std::string& e : csv.errors) msg += csvPath + ": " + e + "\n";
    msg += "nothing appended";
    throw ToolError{msg};
  }
  if (csv.accounts.empty()) throw ToolError{csvPath + " holds no accounts; nothing appended"};
  enterDirectory(dir);
  int32_t first = appendAccounts(fs, readBoardPaths(fs, dir), csv.accounts);
  int32_t last = first + int32_t(csv.accounts.size()) - 1;
  emit("Appended " + std::to_string(csv.accounts.size()) +
       (csv.accounts.size() == 1 ? " account" : " accounts") + ": user " + std::to_string(first) +
       (last > first ? " to " + std::to_string(last) : "") + ".\n");
}

// Prints the sample settings file, or writes it to a file.
void commandConfig(FileSystem& fs, const Args& a) {
  if (a.operands.size() > 1 || a.raw) throw UsageError{"config takes at most one file"};
  if (a.operands.empty())
    emit(sampleConfigText());
  else
    writeNewFile(fs, a.operands[0], sampleConfigText());
}

// Runs one command; returns the exit code.
int runTool(const std::vector<std::string>& argv) {
  FileSystem fs;
  try {
    if (argv.empty()) throw UsageError{""};
    const std::string& cmd = argv[0];
    if (cmd == "-h" || cmd == "--help" || cmd == "help") {
      emit(kUsage);
      return 0;
    }
    Args a = parseArgs(std::vector<std::string>(argv.begin() + 1, argv.end()));
    if (cmd == "users") commandUsers(fs, a);
    else if (cmd == "mail") commandMail(fs, a);
    else if (cmd == "new") commandNew(fs, a);
    else if (cmd == "import") commandImport(fs, a);
    else if (cmd == "config") commandConfig(fs, a);
    else throw UsageError{"unknown command " + cmd};
    if (std::fflush(stdout) != 0) throw IoError{"writing", "standard output", EIO};
    return 0;
  } catch (const UsageError& e) {
    if (!e.message.empty()) std::fprintf(stderr, "twinhost: %s\n", e.message.c_str());
    std::fputs(kUsage, stderr);
  } catch (const ToolError& e) {
    // One report line per line of the message.
    size_t start = 0;
    while (start <= e.message.size()) {
      size_t end = e.message.find('\n', start);
      if (end == std::string::npos) end = e.message.size();
      std::fprintf(stderr, "twinhost: %s\n", e.message.substr(start, end - start).c_str());
      start = end + 1;
    }
  } catch (const IoError& e) {
    std::fprintf(stderr, "twinhost: %s\n", ioErrorText(e).c_str());
  }
  return 1;
}

}  // namespace
}  // namespace twin

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return twin::runTool(args);
}
