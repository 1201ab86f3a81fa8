// The folder of a board the benchmark tools write: the host's four
// directories, SYSPATHS.CFG, TWINWARD.CFG, a network of one node and an
// empty mail base.  Each tool writes its USERFILE.DAT itself.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/record_fields.h"
#include "platform/files.h"

namespace twin::bench {

// Writes a small file of the given bytes.
inline void writeSmallFile(FileSystem& fs, const std::string& path, const std::string& bytes) {
  File f = createFile(fs, path);
  FileGuard guard{f};
  writeAll(fs, f, bytes.data(), bytes.size());
  closeFile(fs, f);
}

// Creates a directory unless it exists; a failure ends the tool.
inline void makeDir(const char* tool, const std::string& path) {
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "%s: cannot create %s: %s\n", tool, path.c_str(), std::strerror(errno));
    std::exit(1);
  }
}

// Makes root and every file of the board but USERFILE.DAT, with config as
// its TWINWARD.CFG.  The directories are relative: the programs run in the
// board's folder, and the 40-byte fields stay short wherever it lies.
inline void writeBoardFolder(const char* tool, FileSystem& fs, const std::string& root, const std::string& config) {
  makeDir(tool, root);
  for (const char* d : {"/DATA", "/TEXT", "/WORK", "/MAIL"}) makeDir(tool, root + d);
  std::array<uint8_t, kHostPathsSize> paths;
  paths.fill(0);
  setField(paths, pathField::DataDir, "DATA");
  setField(paths, pathField::TextDir, "TEXT");
  setField(paths, pathField::WorkDir, "WORK");
  setField(paths, pathField::MailDir, "MAIL");
  writeSmallFile(fs, root + "/SYSPATHS.CFG", std::string(paths.begin(), paths.end()));
  writeSmallFile(fs, root + "/TWINWARD.CFG", config);
  writeSmallFile(fs, root + "/DATA/NETWORKS.LST", "1,1,VNET\r\n");
  writeSmallFile(fs, root + "/DATA/NET.1", "NODE ID: 1701\r\n");
  writeSmallFile(fs, root + "/MAIL/EMAIL.DAT", "");
  writeSmallFile(fs, root + "/MAIL/EMAIL.BIN", "");
}

}  // namespace twin::bench
