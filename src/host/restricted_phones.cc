#include "host/restricted_phones.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace twin {

namespace {

// How far back from the end an end-of-file mark is looked for.
constexpr uint64_t kEofWindow = 128;

// Cuts the open file at the first Ctrl-Z of its last 128 bytes, if any, and
// leaves it positioned at its (new) end.
void cutEofMark(Sys& sys, File& f) {
  uint64_t size = fileSize(sys.fs, f);
  uint64_t tail = std::min(size, kEofWindow);
  if (tail > 0) {
    char buf[kEofWindow];
    seekTo(sys.fs, f, size - tail);
    readExact(sys.fs, f, buf, size_t(tail));
    if (const void* mark = std::memchr(buf, 0x1A, size_t(tail))) {
      size = size - tail + uint64_t(static_cast<const char*>(mark) - buf);
      truncateAt(sys.fs, f, size);
    }
  }
  seekTo(sys.fs, f, size);
}

}  // namespace

// Appends the two phone lines to the file found (current directory, then
// DataDir), or to a new one in DataDir.
void appendPhoneLines(Sys& sys, const HostPaths& paths, const UserRecord& user) {
  const Text dir = dataDir(paths);
  for (;;) {
    std::string path = findHostFile("RESTRICT.CBV", dir);
    // A file that another of our runs has just created is appended to, never
    // emptied.
    std::string opened = path.empty() ? hostCreatePath(dir, "RESTRICT.CBV") : path;
    File f = path.empty() ? openOrCreateFile(sys.fs, opened) : openFile(sys.fs, opened, OpenMode::ReadWrite);
    FileGuard guard{f};
    // Our own concurrent runs take turns from finding the end to the last
    // byte; the host takes no lock and is not held up.
    lockFile(sys.fs, f);
    // A rewrite by the toolbox renames a new file over the one we waited
    // on; lines added to the old one would be lost, so look again.
    if (!pathNamesFile(sys.fs, f, opened)) {
      closeFile(sys.fs, f);
      continue;
    }
    cutEofMark(sys, f);
    std::string lines;
    lines.append(wholeField(user.bytes, userField::VoicePhone));
    lines.append("\r\n");
    lines.append(wholeField(user.bytes, userField::DataPhone));
    lines.append("\r\n");
    writeAll(sys.fs, f, lines.data(), lines.size());
    unlockFile(sys.fs, f);
    closeFile(sys.fs, f);
    return;
  }
}

}  // namespace twin
