// Fault injection over whole runs: the k-th file operation fails, for every
// k, until a run completes.  Every failure must end with the input/output
// report and exit code 1, leave every field of every user record old or
// new, and write nothing outside the board.  A dry run walked so must leave
// every file of the board as it was: no operation of it ever writes.  The
// toolbox's writes are walked the same way, and every other file of the
// board must then be as before or as after a clean run, never torn, and no
// temporary file may be left.
#include <dirent.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>

#include "support/board.h"
#include "support/scenario_boards.h"

namespace twin::test {

namespace {

enum class Program { Checker, Lister, Toolbox };

struct Scenario {
  const char* name;
  Program program = Program::Checker;
  std::function<void(const Board&)> setUp;
  std::vector<std::string> args = {};
  bool dryRun = false;
  bool appends = false;  // USERFILE.DAT grows by whole records
};

void fullChecker(const Board& b) {
  writeDuplicateAccounts(b);
  writeFileBytes(b.root + "/TWINWARD.CFG",
                 "RESTRICT=1\r\nTWITPHONE=1\r\nTWITHANDLES=1\r\nTWITALL=YES\r\nSETTWITSL=5\r\n"
                 "SETTWITFLAGON=T\r\nSYSOPMAILONLY=NO\r\n");
  writeFileBytes(b.dataDir + "/TWINROLL.REP", "Remote #7 @2002*1\r\n\r\nSysOp #1 @1701*1\r\n");
  writeFileBytes(b.dataDir + "/RESTRICT.CBV", "555-9999    \r\n\x1a");
  writeHandleNotice(b);
}

void localChecker(const Board& b) {
  writeDuplicateAccounts(b);
  writeFileBytes(b.root + "/TWINWARD.CFG", "TWITPASSWORDS=1\r\n");
}

// A board for the toolbox: twitted accounts, a RESTRICT.CBV with blank
// lines and repeats, one text of its own, and a CSV file of new accounts.
void toolboxBoard(const Board& b) {
  writeDuplicateAccounts(b);
  std::vector<UserRecord> users = readUsers(b);
  setInt16(users[3].bytes, userField::SecurityLevel, 5);
  setField(users[3].bytes, userField::Flag('T'), "T");
  setField(users[3].bytes, userField::Extra(1), "TWIT 1994-09");
  writeUsers(b, users);
  writeFileBytes(b.dataDir + "/RESTRICT.CBV", "555-0100    \r\n\r\n555-0999\n555-0100    \r\n555-0200\n\x1a");
  writeHandleNotice(b);
  writeFileBytes(b.root + "/new.csv", "handle,real name,voice,data,password,level\nDan,Dan D,555-0400,,pw1,10\n"
                                      "Eve,Eve E,555-0500,555-0501,pw2,20\n\"Poe, Edgar\",Edgar Poe,,,pw3,30\n");
}

const std::vector<std::string> kSet = {"set", "4", "sl=20", "flags=-T+V", "extra1=FREE", "credits=7"};

const Scenario kScenarios[] = {
    {.name = "checker with mailing list, network mail, restrict and twitting", .setUp = fullChecker, .args = {"4"}},
    {.name = "checker with local mail and twitting of the checked account", .setUp = localChecker, .args = {"4"}},
    {.name = "lister with RESTRICT.CBV", .program = Program::Lister, .setUp = listerBoard},
    {.name = "dry run of the checker with every kind of write", .setUp = fullChecker, .args = {"4"}, .dryRun = true},
    {.name = "dry run of the lister with RESTRICT.CBV", .program = Program::Lister, .setUp = listerBoard, .dryRun = true},
    {.name = "twinhost set", .program = Program::Toolbox, .setUp = toolboxBoard, .args = kSet},
    {.name = "twinhost restrict --tidy", .program = Program::Toolbox, .setUp = toolboxBoard,
     .args = {"restrict", "--tidy"}},
    {.name = "twinhost restrict --remove", .program = Program::Toolbox, .setUp = toolboxBoard,
     .args = {"restrict", "--remove", "555-0100"}},
    {.name = "twinhost texts", .program = Program::Toolbox, .setUp = toolboxBoard, .args = {"texts"}},
    {.name = "twinhost import", .program = Program::Toolbox, .setUp = toolboxBoard, .args = {"import", ".", "new.csv"},
     .appends = true},
    {.name = "dry run of twinhost set", .program = Program::Toolbox, .setUp = toolboxBoard, .args = kSet,
     .dryRun = true},
    {.name = "dry run of twinhost restrict --tidy", .program = Program::Toolbox, .setUp = toolboxBoard,
     .args = {"restrict", "--tidy"}, .dryRun = true},
    {.name = "dry run of twinhost texts", .program = Program::Toolbox, .setUp = toolboxBoard, .args = {"texts"},
     .dryRun = true},
    {.name = "dry run of twinhost import", .program = Program::Toolbox, .setUp = toolboxBoard,
     .args = {"import", ".", "new.csv"}, .dryRun = true},
};

std::set<std::string> entriesOf(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

// The fields a twit writes, each in one write of its own.
std::vector<FieldSpec> twitFieldSpecs() {
  std::vector<FieldSpec> f = {userField::SecurityLevel, userField::Credits};
  for (char letter = 'A'; letter <= 'Z'; ++letter) f.push_back(userField::Flag(letter));
  for (int n = 1; n <= 8; ++n) f.push_back(userField::Extra(n));
  return f;
}

// Each twit field of the record holds its old or its new value, and every
// other byte its old one.
void expectOldOrNew(const UserRecord& before, const UserRecord& after, const UserRecord& now, size_t number) {
  UserRecord rest = now;
  for (const FieldSpec& f : twitFieldSpecs()) {
    std::string_view field = wholeField(now.bytes, f);
    EXPECT_TRUE(field == wholeField(before.bytes, f) || field == wholeField(after.bytes, f))
        << "record " << number << " field at " << f.offset;
    std::copy_n(before.bytes.begin() + long(f.offset), f.width, rest.bytes.begin() + long(f.offset));
  }
  EXPECT_TRUE(rest.bytes == before.bytes) << "record " << number << " changed outside the twit fields";
}

RunResult runScenario(const Scenario& s, const Board& b, const std::string& fault) {
  std::map<std::string, std::string> env;
  if (!fault.empty()) env["TWINWARD_FAULT"] = fault;
  std::vector<std::string> args = s.args;
  if (s.program == Program::Toolbox) {
    if (s.dryRun) args.push_back("--dry-run");
    return runProgram(TWINHOST_EXE, args, b.root, env);
  }
  if (s.dryRun) args.insert(args.begin(), "--dry-run");
  return runProgram(s.program == Program::Lister ? TWINROLL_EXE : TWINWARD_EXE, args, b.root, env);
}

// The bytes of every file of the board by its path below the board folder,
// but USERFILE.DAT (checked record by record) and SYSPATHS.CFG (which names
// each board's own folders).
using Contents = std::map<std::string, std::string>;
Contents boardFiles(const Board& b) {
  Contents c;
  for (const auto& [path, state] : snapshotTree(b.root))
    if (path != "DATA/USERFILE.DAT" && path != "SYSPATHS.CFG") c[path] = state.bytes;
  return c;
}

// Each file is as before the run or as after a clean run: none torn, none
// left half made, no temporary file left behind.
void expectFilesOldOrNew(const Contents& before, const Contents& after, const Contents& now) {
  std::set<std::string> names;
  for (const Contents* c : {&before, &after, &now})
    for (const auto& [path, bytes] : *c) names.insert(path);
  for (const std::string& path : names) {
    auto state = [&path](const Contents& c) { auto it = c.find(path); return it == c.end() ? std::optional<std::string>() : std::optional<std::string>(it->second); };
    EXPECT_TRUE(state(now) == state(before) || state(now) == state(after))
        << path << (state(now) ? " holds " + std::to_string(state(now)->size()) + " bytes" : " is missing");
  }
}

// Walks k from 1 until a run with the fault completes; returns that k.
// With a limit, walks k up to it (short transfers may complete early).
int walk(const Scenario& s, const std::string& suffix, int limit) {
  char tmpl[] = "/tmp/tww-XXXXXX";
  std::string parent = mkdtemp(tmpl);
  Board ref = makeBoard("", parent);
  s.setUp(ref);
  std::vector<UserRecord> before = readUsers(ref);
  const Contents filesBefore = boardFiles(ref);
  RunResult clean = runScenario(s, ref, "");
  EXPECT_EQ(0, clean.exitCode) << clean.screen << clean.errors;
  std::vector<UserRecord> after = readUsers(ref);
  const Contents filesAfter = boardFiles(ref);
  removeBoard(ref);
  const bool toolbox = s.program == Program::Toolbox;

  int failures = 0;
  int k = 1;
  for (; k <= limit; ++k) {
    Board b = makeBoard("", parent);
    s.setUp(b);
    FileTree untouched = snapshotTree(b.root);
    RunResult r = runScenario(s, b, std::to_string(k) + suffix);
    std::vector<UserRecord> users = readUsers(b);
    const uint64_t userBytes = readFileBytes(b.dataDir + "/USERFILE.DAT").size();
    const Contents files = boardFiles(b);
    if (s.dryRun) {
      EXPECT_EQ(untouched, snapshotTree(b.root)) << "a dry run wrote";
    }
    removeBoard(b);
    SCOPED_TRACE("k=" + std::to_string(k) + suffix);
    // Nothing but the board itself was created beside it.
    EXPECT_EQ((std::set<std::string>{".", ".."}), entriesOf(parent));
    EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.exitCode << r.screen;
    if (s.appends) {
      // Whole records only, each new one as the clean run appended it.
      EXPECT_EQ(0u, userBytes % kUserRecordSize) << userBytes;
      EXPECT_LE(before.size(), users.size());
      EXPECT_GE(after.size(), users.size());
      for (size_t i = before.size(); i < users.size() && i < after.size(); ++i)
        EXPECT_TRUE(users[i].bytes == after[i].bytes) << "record " << i + 1;
    } else {
      EXPECT_EQ(before.size(), users.size());
    }
    for (size_t i = 0; i < users.size() && i < before.size(); ++i) expectOldOrNew(before[i], after[i], users[i], i + 1);
    if (toolbox) expectFilesOldOrNew(filesBefore, filesAfter, files);
    if (r.exitCode == 0) {
      if (suffix.empty()) break;  // k is beyond the run's last file operation
      continue;                   // a short transfer that was completed
    }
    ++failures;
    // The report names the operation and the file.
    EXPECT_EQ(0u, r.errors.find(toolbox ? "twinhost: I/O error " : "I/O error ")) << r.errors;
#ifdef _WIN32
    EXPECT_NE(std::string::npos, r.errors.find(":/")) << r.errors;  // a full path begins with its drive
#else
    EXPECT_NE(std::string::npos, r.errors.find(" /")) << r.errors;
#endif
    if (!toolbox) {
      EXPECT_EQ(0u, screenRow(r.screen, 12).find("*** Error: I/O error ")) << r.screen;
    }
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(failures, 0);
  rmdir(parent.c_str());
  return k;
}

}  // namespace

TEST(FaultWalk, EveryFailedOperationEndsTheRunCleanly) {
  for (const Scenario& s : kScenarios) {
    SCOPED_TRACE(s.name);
    int ops = walk(s, "", 5000);
    EXPECT_LT(ops, 5000);
    walk(s, ":short", ops);
  }
}

}  // namespace twin::test
