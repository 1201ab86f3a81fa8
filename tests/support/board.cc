/*
 * Builds a throwaway directory tree on disk for tests, runs a program against it and reads back
 * what changed. A test calls makeBoard first, since the other board helpers work from the paths it
 * stores in the Board, and removeBoard last. In between, writeUsers and readUsers turn records
 * into USERFILE.DAT and back, while snapshotTree captures contents and times so that two moments
 * can be compared. State passes between these steps through the files under the board's root, not
 * through memory.
 */
#include "support/board.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <process.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace twin::test {

namespace fs = std::filesystem;

// Every byte is first filled with a value from 1 to 251, so none starts as zero and bytes that
// setAccountFields leaves alone keep a recognizable pattern. With seed 1, byte 0 is 13 % 251 + 1 =
// 14 and byte 1 is 21. The fill must come first, or it would overwrite the account fields.
UserRecord makeUser(const TestUser& u, int seed) {
  UserRecord r;
  for (size_t i = 0; i < r.bytes.size(); ++i) r.bytes[i] = uint8_t((i * 7 + size_t(seed) * 13) % 251 + 1);
  setAccountFields(r, {u.handle, u.realName, u.voicePhone, u.dataPhone, u.password, u.securityLevel, 100});
  return r;
}

// Replaces any existing contents. A failed open also leaves the stream in a failed state, so the
// one check after the write covers both.
void writeFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened gives an empty string, the same as an empty file; use fileExists to
// tell them apart.
std::string readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool fileExists(const std::string& path) { return fs::exists(path); }

// Keys are paths relative to dir, so trees under different roots can be compared. Directories are
// skipped, so an empty one leaves no trace.
FileTree snapshotTree(const std::string& dir) {
  FileTree tree;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
#ifdef _WIN32
    const int64_t modifiedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   fs::last_write_time(e.path()).time_since_epoch()).count();
    tree[fs::relative(e.path(), dir).generic_string()] = FileState{readFileBytes(e.path().string()), modifiedNs};
#else
    struct stat st{};
    if (::stat(e.path().c_str(), &st) != 0) throw std::runtime_error("cannot stat " + e.path().string());
    // Seconds and nanoseconds join into one count: 2 s and 5 ns become 2000000005.
    tree[fs::relative(e.path(), dir).string()] =
        FileState{readFileBytes(e.path()), int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
#endif
  }
  return tree;
}

// Bytes that no setField call writes stay 'x' rather than zero.
std::string sysPathsBytes(const std::string& dataDir, const std::string& textDir,
                          const std::string& workDir, const std::string& mailDir) {
  std::array<uint8_t, kHostPathsSize> rec;
  rec.fill('x');
  setField(rec, pathField::DataDir, dataDir);
  setField(rec, pathField::TextDir, textDir);
  setField(rec, pathField::WorkDir, workDir);
  setField(rec, pathField::MailDir, mailDir);
  return std::string(reinterpret_cast<const char*>(rec.data()), rec.size());
}

Board makeBoard(const std::string& config, const std::string& parent) {
  std::string tmpl = parent + "/twb-XXXXXX";
#ifdef _WIN32
  // No mkdtemp: a name from the process id and a counter, made only when new.
  static int made = 0;
  // create_directory returns false when the directory already exists, so the loop moves on to the
  // next number; other errors throw.
  do tmpl = parent + "/twb-" + std::to_string(_getpid()) + "-" + std::to_string(++made);
  while (!fs::create_directory(tmpl));
#else
  // mkdtemp replaces the X's in place, so tmpl holds the real name afterwards.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
#endif
  Board b;
  b.root = tmpl;
  b.dataDir = b.root + "/DATA";
  b.textDir = b.root + "/TEXT";
  b.workDir = b.root + "/WORK";
  b.mailDir = b.root + "/MAIL";
  for (const auto& d : {b.dataDir, b.textDir, b.workDir, b.mailDir}) fs::create_directory(d);
  writeFileBytes(b.root + "/SYSPATHS.CFG", sysPathsBytes(b.dataDir, b.textDir, b.workDir, b.mailDir));
  writeFileBytes(b.dataDir + "/NETWORKS.LST", "1,1,VNET\r\n");
  writeFileBytes(b.dataDir + "/NET.1", "NODE ID: 1701\r\n");
  writeFileBytes(b.mailDir + "/EMAIL.DAT", "");
  writeFileBytes(b.mailDir + "/EMAIL.BIN", "");
  writeFileBytes(b.root + "/TWINWARD.CFG", config);
  writeFileBytes(b.dataDir + "/USERFILE.DAT", "");
  return b;
}

// Filesystem errors go into ec and are dropped, so cleanup does not fail a test. An empty root is
// skipped.
void removeBoard(const Board& b) {
  std::error_code ec;
  if (!b.root.empty()) fs::remove_all(b.root, ec);
}

void writeUsers(const Board& b, const std::vector<UserRecord>& users) {
  std::string bytes;
  for (const auto& u : users) bytes.append(reinterpret_cast<const char*>(u.bytes.data()), u.bytes.size());
  writeFileBytes(b.dataDir + "/USERFILE.DAT", bytes);
}

// The division drops a trailing partial record: two and a half records' worth of bytes gives two
// users.
std::vector<UserRecord> readUsers(const Board& b) {
  std::string bytes = readFileBytes(b.dataDir + "/USERFILE.DAT");
  std::vector<UserRecord> users(bytes.size() / kUserRecordSize);
  for (size_t i = 0; i < users.size(); ++i)
    std::copy_n(bytes.data() + i * kUserRecordSize, kUserRecordSize, users[i].bytes.begin());
  return users;
}

RunResult runTwinward(const Board& b, const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env) {
  return runProgram(TWINWARD_EXE, args, b.root, env);
}

RunResult runTwinroll(const Board& b, const std::map<std::string, std::string>& env) {
  return runProgram(TWINROLL_EXE, {}, b.root, env);
}

// Rows count from 1; row 0 or one past the end gives an empty string.
std::string screenRow(const std::string& screen, int r) {
  std::istringstream in(screen);
  std::string line;
  for (int i = 1; std::getline(in, line); ++i)
    if (i == r) return line;
  return "";
}

// Turns each "^C" into the single byte 3, so "^C7" becomes two bytes. A caret before anything
// else, or at the end, is kept.
std::string coded(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '^' && i + 1 < s.size() && s[i + 1] == 'C') {
      out += '\x03';
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace twin::test
