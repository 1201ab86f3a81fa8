// twinhost: the sysop's tool for looking into a board and building one.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <initializer_list>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/board_settings.h"
#include "frame/mail_listing.h"
#include "frame/program_main.h"
#include "frame/terminal_text.h"
#include "frame/usage_error.h"
#include "kit/report_text.h"
#include "kit/version.h"
#include "platform/console.h"
#include "platform/directories.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "platform/sys.h"
#include "platform/terminal_codes.h"
#include "platform/text_file.h"
#include "toolbox/account_edit.h"
#include "toolbox/account_import.h"
#include "toolbox/account_view.h"
#include "toolbox/board_folder.h"
#include "toolbox/colour_chart.h"
#include "frame/dry_run_report.h"
#include "toolbox/mail_repair.h"
#include "toolbox/message_files.h"
#include "toolbox/restrict_list.h"
#include "toolbox/sample_config.h"
#include "toolbox/settings_check.h"
#include "toolbox/similar_report.h"
#include "toolbox/user_listing.h"

namespace twin {
namespace {

constexpr const char* kUsage =
    "usage: twinhost users [DIR]            list the accounts (DIR default .)\n"
    "       twinhost mail [--raw] [DIR]     list the local and network mail\n"
    "       twinhost mail --repair [--dry-run] [DIR]\n"
    "                                       cut a torn end off EMAIL.DAT, SPOOL.NET\n"
    "       twinhost new DIR [--node NODE] [--dry-run]\n"
    "                                       create an empty board (node default 1)\n"
    "       twinhost import DIR FILE.csv [--dry-run]\n"
    "                                       append the accounts of a CSV file\n"
    "       twinhost config                 print the commented sample TWINWARD.CFG\n"
    "       twinhost config [--force] [--dry-run] FILE\n"
    "                                       write it to FILE (over one: --force)\n"
    "       twinhost show N [--raw] [DIR]   one account whole (--raw: hex dump too)\n"
    "       twinhost set N FIELD=VALUE... [--dry-run] [DIR]\n"
    "                                       change sl, credits, flags (+T-X),\n"
    "                                       extra1..extra8\n"
    "       twinhost restrict [DIR]         RESTRICT.CBV's numbers and accounts\n"
    "       twinhost restrict --remove NUMBER | --tidy [--dry-run] [DIR]\n"
    "                                       drop a number, or blank lines and repeats\n"
    "       twinhost texts [--dry-run] [DIR]\n"
    "                                       write the built-in DUPE*.MSG texts the\n"
    "                                       board lacks\n"
    "       twinhost colours                the table of colour codes\n"
    "       twinhost check [DIR]            what TWINWARD.CFG does, which board\n"
    "                                       files the programs find, where each\n"
    "                                       stops (exit 0: clean, 1: warnings,\n"
    "                                       2: errors)\n"
    "       twinhost similar [DIR] [--account N] [--min-score S] [--all] [--json]\n"
    "                                       likely duplicates the exact rules miss\n"
    "       twinhost dupes [DIR] [--json]   the pairs the exact rules match\n"
    "       twinhost --help | --version     this text, or the version\n"
    "--dry-run: nothing changes on disk; what would change is shown.\n";

// Writes text to standard output; a failed write is reported.
void emit(const std::string& s) {
  if (int err = writeStandardOutput(s, false)) throw IoError{"writing", "standard output", err};
}

// The options and operands after the command.
struct Args {
  std::vector<std::string> operands;
  std::vector<std::string> options;  // as given, each once
  bool raw = false;
  std::string node = "1";
  bool dryRun = false;
  bool repair = false;
  bool tidy = false;
  bool force = false;
  bool remove = false;
  std::string removeNumber;
};

// Takes the options wherever they stand; refuses unknown ones, also in the
// place of an option's value.
Args parseArgs(const std::vector<std::string>& args) {
  Args a;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    bool option = true;
    bool valueNext = i + 1 < args.size() && !args[i + 1].starts_with("--");
    if (arg == "--raw") {
      a.raw = true;
    } else if (arg == "--node") {
      if (!valueNext) throw UsageError{"--node needs a node address", 1};
      a.node = args[++i];
    } else if (arg == "--dry-run") {
      a.dryRun = true;
    } else if (arg == "--repair") {
      a.repair = true;
    } else if (arg == "--force") {
      a.force = true;
    } else if (arg == "--tidy") {
      a.tidy = true;
    } else if (arg == "--remove") {
      if (!valueNext) throw UsageError{"--remove needs a phone number", 1};
      a.remove = true;
      a.removeNumber = args[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      throw UsageError{"unknown option " + arg, 2};
    } else {
      option = false;
      a.operands.push_back(arg);
    }
    if (option && std::find(a.options.begin(), a.options.end(), arg) == a.options.end()) a.options.push_back(arg);
  }
  return a;
}

// Refuses every option given that the command does not take.
void takesOnly(const Args& a, const std::string& cmd, std::initializer_list<std::string_view> taken) {
  for (const std::string& o : a.options)
    if (std::find(taken.begin(), taken.end(), o) == taken.end())
      throw UsageError{cmd + " takes no " + o + (o == "--dry-run" ? " (it writes nothing)" : ""), 2};
}

// Refuses --dry-run where the command as asked writes nothing.
void writesNothing(const Args& a, const std::string& what) {
  if (a.dryRun) throw UsageError{what + " writes nothing; --dry-run goes with a command that writes", 2};
}

// Lists the accounts.
void commandUsers(FileSystem& fs, const Args& a) {
  takesOnly(a, "users", {});
  if (a.operands.size() > 1) throw UsageError{"users takes one folder", 1};
  std::string dir = a.operands.empty() ? "." : a.operands[0];
  enterDirectory(fs, dir);
  listUsers(fs, readBoardPaths(fs, dir), emit);
}

// Lists the mail; raw bytes never go to a terminal, where stored control
// bytes would act as commands.
void commandMail(FileSystem& fs, const Args& a) {
  takesOnly(a, "mail", {"--raw", "--repair", "--dry-run"});
  if (a.operands.size() > 1) throw UsageError{"mail takes one folder", 1};
  if (!a.repair) writesNothing(a, "mail without --repair");
  if (a.repair && a.raw) throw UsageError{"mail --repair takes no --raw", 2};
  std::string dir = a.operands.empty() ? "." : a.operands[0];
  if (a.repair) {
    enterDirectory(fs, dir);
    HostPaths paths = readBoardPaths(fs, dir);
    fs.creation = boardCreationPolicy(fs, paths);
    emit(repairMail(fs, paths, a.dryRun));
    return;
  }
  MailOutput out = MailOutput::Plain;
  if (a.raw) {
    if (isTerminal(1)) throw ToolError{"--raw writes the stored bytes; send them to a file or a pipe"};
    out = MailOutput::Raw;
  } else if (detectOutputMode(1) == OutputMode::Ansi) {
    out = MailOutput::Colour;
  }
  enterDirectory(fs, dir);
  listMail(fs, readBoardPaths(fs, dir), out, emit);
}

// What to do with a new board: it holds no account yet, so the checker has
// no user number to take until accounts are added.
std::string newBoardNextSteps(const std::string& dir) {
  return "The board has no accounts yet: add them with twinhost import " + dir +
         " FILE.csv (or let the host sign callers up).\n"
         "Then run the programs from that folder, for example: cd " + dir + "; twinhost check; twinward 1\n";
}

// Creates a board and says how to run the programs on it.
void commandNew(FileSystem& fs, const Args& a) {
  takesOnly(a, "new", {"--node", "--dry-run"});
  if (a.operands.size() != 1) throw UsageError{"new takes one folder", 1};
  if (!validNodeAddress(a.node))
    throw ToolError{"node address \"" + a.node + "\" must be 1 to 10 characters without spaces, \"#\", " +
                    "\"@\", \"*\" or \",\""};
  const std::string& dir = a.operands[0];
  fs.creation = creationPolicyFor("");
  std::string out = "New board in " + dir + " (network 1, node " + a.node + ")" +
                    (a.dryRun ? " (--dry-run: nothing written)" : "") + ":\n";
  for (const std::string& f : createBoard(fs, dir, a.node)) out += "  " + f + "\n";
  out += newBoardNextSteps(dir);
  emit(out);
}

// Appends the accounts of a CSV file, all or none.
void commandImport(FileSystem& fs, const Args& a) {
  takesOnly(a, "import", {"--dry-run"});
  if (a.operands.size() != 2) throw UsageError{"import takes a board folder and a CSV file", 1};
  const std::string& dir = a.operands[0];
  const std::string& csvPath = a.operands[1];
  // Read twice in blocks: checked whole first, then appended record by record.
  File csv = openFile(fs, csvPath, OpenMode::Read);
  FileGuard guard{csv};
  CsvCheck check = checkAccountCsv(fs, csv, csvPath);
  if (!check.errors.empty()) {
    std::string msg;
    for (const std::string& e : check.errors) msg += csvPath + ": " + e + "\n";
    if (check.moreErrors > 0) msg += csvPath + ": ... and " + std::to_string(check.moreErrors) + " more\n";
    msg += "nothing appended";
    throw ToolError{msg};
  }
  if (check.accounts == 0) throw ToolError{csvPath + " holds no accounts; nothing appended"};
  enterDirectory(fs, dir);
  HostPaths paths = readBoardPaths(fs, dir);
  fs.creation = boardCreationPolicy(fs, paths);
  AppendedUsers got = appendCsvAccounts(fs, paths, csv, csvPath, check.accounts);
  closeFile(fs, csv);
  std::string numbers =
      "user " + std::to_string(got.first) + (got.last > got.first ? " to " + std::to_string(got.last) : "");
  if (!got.contiguous) numbers += ", among accounts the board added meanwhile";
  emit(std::string(a.dryRun ? "Would append " : "Appended ") + counted(uint64_t(got.count), "account", "accounts") +
       ": " + numbers +
       (a.dryRun ? " (--dry-run: nothing appended).\n" : ".\n"));
}

// Prints the sample settings file, or writes it to a file.
void commandConfig(FileSystem& fs, const Args& a) {
  takesOnly(a, "config", {"--force", "--dry-run"});
  if (a.operands.size() > 1) throw UsageError{"config takes at most one file", 1};
  if (a.operands.empty()) {
    writesNothing(a, "config without a FILE");
    emit(sampleConfigText());
    return;
  }
  const std::string& path = a.operands[0];
  fs.creation = folderCreationPolicy(fs, path.substr(0, path.rfind('/') + 1));
  if (a.force) {
    writeNewFile(fs, path, sampleConfigText());
    return;
  }
  // Never over a sysop's own settings: the file is made only when no file
  // of that name exists.
  File f;
  try {
    f = createExclusive(fs, path);
  } catch (const IoError& e) {
    if (e.err == EEXIST) throw ToolError{path + " exists already; --force overwrites it"};
    throw;
  }
  FileGuard guard{f};
  const std::string text = sampleConfigText();
  writeAll(fs, f, text.data(), text.size());
  closeFile(fs, f);
}

// Shows one account.
void commandShow(FileSystem& fs, const Args& a) {
  takesOnly(a, "show", {"--raw"});
  if (a.operands.empty() || a.operands.size() > 2) throw UsageError{"show takes a user number and one folder", 1};
  int32_t n = parseUserNumber(a.operands[0]);
  std::string dir = a.operands.size() > 1 ? a.operands[1] : ".";
  enterDirectory(fs, dir);
  emit(showAccount(fs, readBoardPaths(fs, dir), n, a.raw));
}

// Changes fields of one account: the operands holding "=" are the
// assignments, one other operand the folder.
void commandSet(FileSystem& fs, const Args& a) {
  takesOnly(a, "set", {"--dry-run"});
  if (a.operands.empty()) throw UsageError{"set takes a user number, FIELD=VALUE... and one folder", 1};
  int32_t n = parseUserNumber(a.operands[0]);
  std::vector<std::string> assignments;
  std::string dir;
  for (size_t i = 1; i < a.operands.size(); ++i) {
    const std::string& op = a.operands[i];
    if (op.find('=') != std::string::npos) assignments.push_back(op);
    else if (isFieldName(op) && !isDirectory(fs, op))
      throw UsageError{"\"" + glyphText(op) +
                           "\" is not FIELD=VALUE: write the value after \"=\" with no space, such as sl=20",
                       1};
    else if (dir.empty()) dir = op;
    else throw UsageError{"set takes one folder", 1};
  }
  if (dir.empty()) dir = ".";
  enterDirectory(fs, dir);
  emit(setAccount(fs, readBoardPaths(fs, dir), n, assignments, a.dryRun));
}

// Lists RESTRICT.CBV, or removes a number from it, or tidies it.
void commandRestrict(FileSystem& fs, const Args& a) {
  takesOnly(a, "restrict", {"--remove", "--tidy", "--dry-run"});
  if (a.operands.size() > 1 || (a.remove && a.tidy))
    throw UsageError{"restrict takes one folder and at most one of --remove NUMBER and --tidy", 1};
  if (!a.remove && !a.tidy) writesNothing(a, "restrict without --remove or --tidy");
  std::string dir = a.operands.empty() ? "." : a.operands[0];
  RestrictRequest req;
  req.action = a.remove ? RestrictAction::Remove : a.tidy ? RestrictAction::Tidy : RestrictAction::List;
  req.number = a.removeNumber;
  req.dryRun = a.dryRun;
  enterDirectory(fs, dir);
  emit(restrictCommand(fs, readBoardPaths(fs, dir), req));
}

// Writes the built-in message texts the board lacks.
void commandTexts(FileSystem& fs, const Args& a) {
  takesOnly(a, "texts", {"--dry-run"});
  if (a.operands.size() > 1) throw UsageError{"texts takes one folder", 1};
  std::string dir = a.operands.empty() ? "." : a.operands[0];
  enterDirectory(fs, dir);
  HostPaths paths = readBoardPaths(fs, dir);
  fs.creation = boardCreationPolicy(fs, paths);
  emit(writeMissingTexts(fs, paths, a.dryRun));
}

// Prints the colour codes, in colour on a terminal.
void commandColours(const Args& a) {
  takesOnly(a, "colours", {});
  if (!a.operands.empty()) throw UsageError{"colours takes no operand", 1};
  emit(colourChart(detectOutputMode(1) == OutputMode::Ansi));
}

// Explains the settings and the board; the exit code tells clean,
// warnings or errors.
int commandCheck(FileSystem& fs, const Args& a) {
  takesOnly(a, "check", {});
  if (a.operands.size() > 1) throw UsageError{"check takes one folder", 1};
  enterDirectory(fs, a.operands.empty() ? "." : a.operands[0]);
  SettingsCheck c = checkSettings(fs);
  emit(c.text);
  return checkExitCode(c);
}

// A user number of the options: decimal digits, 1 to 2147483647.
int32_t optionNumber(const std::string& s, const char* option) {
  bool digits = !s.empty() && s.size() <= 10 && s.find_first_not_of("0123456789") == std::string::npos;
  long long n = digits ? std::atoll(s.c_str()) : 0;
  if (n < 1 || n > INT32_MAX) throw UsageError{std::string(option) + " needs a user number, not \"" + s + "\""};
  return int32_t(n);
}

// A score of the options: a decimal from 0 to 1, written as SIMILAR= takes
// it (digits and at most one "."), so that both read a score alike.
double optionScore(const std::string& s) {
  const SimilarValue v = similarScoreValue(s);
  if (!v.ok) throw UsageError{"--min-score needs a score from 0 to 1, not \"" + s + "\""};
  return v.score;
}

// The likely duplicates (similar) or the exact pairs (dupes) of a board.
void commandSimilar(FileSystem& fs, const std::string& cmd, const std::vector<std::string>& args) {
  SimilarRequest req;
  std::vector<std::string> operands;
  const bool similar = cmd == "similar";
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError{a + " needs a value"};
      return args[++i];
    };
    if (a == "--json") req.json = true;
    else if (similar && a == "--all") req.all = true;
    else if (similar && a == "--account") req.account = optionNumber(value(), "--account");
    else if (similar && a == "--min-score") req.minScore = optionScore(value());
    else if (a.size() > 1 && a[0] == '-') throw UsageError{"unknown option " + a};
    else operands.push_back(a);
  }
  if (operands.size() > 1) throw UsageError{cmd + " takes one folder"};
  std::string dir = operands.empty() ? "." : operands[0];
  enterDirectory(fs, dir);
  const HostPaths paths = readBoardPaths(fs, dir);
  const BoardSettings config = boardSettings(fs);
  SimilarOptions o;
  o.minScore = req.minScore;
  o.includeExact = req.all;
  o.account = req.account;
  if (similar && req.account > 0) {
    // One pass over the file for the one account.
    const AccountReport found = accountPairs(fs, paths, config, o);
    if (size_t(req.account) > found.records)
      throw UsageError{"--account " + std::to_string(req.account) + ": the board has " +
                       counted(found.records, "account", "accounts")};
    if (found.inactive) {
      if (!req.json) emit("Account " + std::to_string(req.account) + " is inactive: it takes no part.\n");
      return;
    }
    emit(similarReport(found.pairs, found.accounts, req));
    return;
  }
  const std::vector<CompactAccount> accounts = readCompactAccounts(fs, paths);
  if (!similar) {
    emit(exactReport(exactPairs(accounts, config), accounts, req.json));
    return;
  }
  emit(similarReport(findSimilarPairs(accounts, config, o), accounts, req));
}

// Ends what went to standard output; a failed write is reported.
void flushOutput() {
  if (int err = writeStandardOutput("", true)) throw IoError{"writing", "standard output", err};
}

// Answers --help (in any spelling, or "help") and a lone --version; nothing
// when the command line asks for a command.
std::optional<int> answerInfo(const std::vector<std::string>& argv) {
  const std::string& cmd = argv[0];
  if (isHelpOption(cmd) || cmd == "help") emit(kUsage);
  else if (cmd == "--version" && argv.size() == 1) emit(std::string("twinhost ") + kVersion + "\n");
  else return std::nullopt;
  flushOutput();
  return 0;
}

// Runs the command named cmd with its options; returns its exit code.
int runNamedCommand(FileSystem& fs, const std::string& cmd, const Args& a, const std::vector<std::string>& rest) {
  if (cmd == "check") return commandCheck(fs, a);
  if (cmd == "users") commandUsers(fs, a);
  else if (cmd == "mail") commandMail(fs, a);
  else if (cmd == "new") commandNew(fs, a);
  else if (cmd == "import") commandImport(fs, a);
  else if (cmd == "config") commandConfig(fs, a);
  else if (cmd == "show") commandShow(fs, a);
  else if (cmd == "set") commandSet(fs, a);
  else if (cmd == "restrict") commandRestrict(fs, a);
  else if (cmd == "texts") commandTexts(fs, a);
  else if (cmd == "colours" || cmd == "colors") commandColours(a);
  else if (cmd == "similar" || cmd == "dupes") commandSimilar(fs, cmd, rest);
  else throw UsageError{"unknown command " + cmd, 1};
  return 0;
}

// Runs one command over the file system, as a dry run when it asks for one.
int runCommand(FileSystem& fs, const std::vector<std::string>& argv) {
  const std::string& cmd = argv[0];
  const std::vector<std::string> rest(argv.begin() + 1, argv.end());
  Args a = cmd == "similar" || cmd == "dupes" ? Args{} : parseArgs(rest);
  // A dry run is the real command over the file layer's overlay: every
  // write lands in memory, no lock is taken, and what it would have
  // changed is reported after the command's own words.
  if (a.dryRun) startDryRun(fs);
  int code = runNamedCommand(fs, cmd, a, rest);
  if (a.dryRun) emit(dryRunReport(fs));
  flushOutput();
  return code;
}

// Writes a message to standard error, one report line per line of it.
// Messages may quote host paths and operands: only printable text goes to
// standard error, which may be a terminal.
void showMessageLines(const std::string& message) {
  size_t start = 0;
  while (start <= message.size()) {
    size_t end = message.find('\n', start);
    if (end == std::string::npos) end = message.size();
    std::fprintf(stderr, "twinhost: %s\n", terminalSafe(message.substr(start, end - start)).c_str());
    start = end + 1;
  }
}

// Shows the failure being handled and returns its exit code.  A command
// line that does not fit comes with the usage: exit code 1, or 2 for an
// option the command does not take, so that a mistyped or misplaced
// --dry-run never becomes a real run.
int showFailure() {
  try {
    throw;
  } catch (const UsageError& e) {
    if (!e.message.empty()) std::fprintf(stderr, "twinhost: %s\n", terminalSafe(e.message).c_str());
    std::fputs(kUsage, stderr);
    return e.exitCode;
  } catch (const ToolError& e) {
    showMessageLines(e.message);
  } catch (const IoError& e) {
    std::fprintf(stderr, "twinhost: %s\n", terminalSafe(ioErrorText(e)).c_str());
  } catch (const std::bad_alloc&) {
    // A memory limit ends the command with a message, never an abort.
    std::fputs("twinhost: out of memory\n", stderr);
  }
  return 1;
}

// Runs one command; returns the exit code.
int runTool(const std::vector<std::string>& argv) {
  // The stored bytes of mail --raw and every line go out as written.
  binaryStandardStreams();
  FileSystem fs;
  loadFaultPlanFromEnv(fs);
  try {
    if (argv.empty()) throw UsageError{"", 1};
    if (std::optional<int> code = answerInfo(argv)) return *code;
    return runCommand(fs, argv);
  } catch (...) {
    return showFailure();  // which lets through what it does not know
  }
}

}  // namespace
}  // namespace twin

int main(int argc, char** argv) {
  std::vector<std::string> args = twin::programArguments(argc, argv);
  return twin::runTool(args);
}
