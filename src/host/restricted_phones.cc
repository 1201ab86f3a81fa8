#include "host/restricted_phones.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/text_file.h"

namespace twin {

namespace {

// How far back from the end an end-of-file mark is looked for.
constexpr uint64_t kEofWindow = 128;

// Cuts the open file at the first Ctrl-Z of its last 128 bytes, if any, and
// leaves it positioned at its (new) end, which it returns.
uint64_t cutEofMark(Sys& sys, File& f) {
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
  return size;
}

// What the open file, size bytes long, needs before a new line so that its
// last line is not glued to it: nothing, the LF of a torn CR LF, or CR LF.
std::string_view lineEndNeeded(Sys& sys, File& f, uint64_t size) {
  if (size == 0) return {};
  char last = 0;
  if (readAt(sys.fs, f, size - 1, &last, 1) != 1) return "\r\n";
  if (last == '\n') return {};
  return last == '\r' ? "\n" : "\r\n";
}

// Appends the lines at the end (after the Ctrl-Z cut), the last line of the
// file ended first; an append that fails part-way is cut back to the end
// it began at, so no torn line is left for the next append to glue onto.
void appendLines(Sys& sys, File& f, const std::string& lines) {
  const uint64_t start = cutEofMark(sys, f);
  const std::string bytes = std::string(lineEndNeeded(sys, f, start)) + lines;
  try {
    writeAll(sys.fs, f, bytes.data(), bytes.size());
  } catch (const IoError&) {
    try {
      truncateAt(sys.fs, f, start);
    } catch (const IoError&) {
      // The failure of the append is the one reported.
    }
    throw;
  }
}

// The phone fields worth a line: not blank, not allowed, each number once.
std::vector<std::string_view> candidatePhones(const UserRecord& user, std::span<const Text> allowed) {
  std::vector<std::string_view> out;
  for (FieldSpec field : {userField::VoicePhone, userField::DataPhone}) {
    const Text value = fieldValue(user.bytes, field);
    if (value.empty() || std::find(allowed.begin(), allowed.end(), value) != allowed.end()) continue;
    std::string_view whole = wholeField(user.bytes, field);
    bool twice = std::any_of(out.begin(), out.end(), [&](std::string_view o) { return trimTrailing(o) == value; });
    if (!twice) out.push_back(whole);
  }
  return out;
}

// The numbers of the open file as its lines give them, trailing spaces
// removed (a Ctrl-Z ends the text, as DOS reads it).
std::vector<Text> presentNumbers(Sys& sys, File& f) {
  uint64_t size = fileSize(sys.fs, f);
  std::string bytes(size_t(size), '\0');
  if (size > 0) {
    seekTo(sys.fs, f, 0);
    readExact(sys.fs, f, bytes.data(), bytes.size());
  }
  std::vector<Text> numbers;
  for (const std::string& line : splitTextLines(bytes)) numbers.push_back(trimTrailing(line));
  return numbers;
}

}  // namespace

// Appends the phone lines still missing to the file found (current
// directory, then DataDir), or to a new one in DataDir.
void appendPhoneLines(Sys& sys, const HostPaths& paths, const UserRecord& user, std::span<const Text> allowed) {
  const std::vector<std::string_view> candidates = candidatePhones(user, allowed);
  if (candidates.empty()) return;
  const Text dir = dataDir(paths);
  for (;;) {
    std::string path = findHostFile(sys.fs, "RESTRICT.CBV", dir);
    // A file that another of our runs has just created is appended to, never
    // emptied.
    std::string opened = path.empty() ? hostCreatePath(sys.fs, dir, "RESTRICT.CBV") : path;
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
    // The present numbers are read under the lock, so that two of our runs
    // never add the same number.
    const std::vector<Text> present = presentNumbers(sys, f);
    std::string lines;
    for (std::string_view phone : candidates) {
      if (std::find(present.begin(), present.end(), trimTrailing(phone)) != present.end()) continue;
      lines.append(phone);
      lines.append("\r\n");
    }
    if (!lines.empty()) appendLines(sys, f, lines);
    unlockFile(sys.fs, f);
    closeFile(sys.fs, f);
    return;
  }
}

}  // namespace twin
