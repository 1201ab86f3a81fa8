#include "toolbox/mail_repair.h"

#include <cstdio>
#include <string_view>

#include "host/mail_base.h"
#include "kit/report_text.h"
#include "platform/clock.h"

namespace twin {

namespace {

// How long to wait before looking again at a file whose end is torn: the
// host may be in the middle of writing a record.
constexpr int kSettlePauseMs = 200;

// At most this many bytes of a tail are shown.
constexpr size_t kShownBytes = 64;

// A hex and character dump of bytes, 16 a line, counted from pos.
std::string dumpLines(std::string_view bytes, uint64_t pos) {
  std::string out;
  for (size_t at = 0; at < bytes.size(); at += kDumpLineBytes) {
    char line[32];
    std::snprintf(line, sizeof line, "    %10llu ", static_cast<unsigned long long>(pos + at));
    std::string_view chunk = bytes.substr(at, kDumpLineBytes);
    out += line + dumpHexColumns(chunk) + "  |" + dumpCharColumns(chunk) + "|\n";
  }
  return out;
}

std::string measureText(std::string_view name, const MailFileEnd& end) {
  bool spool = name == kSpoolFile;
  std::string records = spool ? counted(end.records, "whole message", "whole messages")
                              : counted(end.records, "whole header", "whole headers");
  return records + ", " + std::to_string(end.size) + " bytes";
}

// Where the bytes cut off a file are kept: NAME.CUT beside it.
std::string keepPath(const std::string& path, std::string_view name) {
  return path.substr(0, path.rfind('/') + 1) + std::string(name.substr(0, name.find('.'))) + ".CUT";
}

// Appends the bytes from pos to the end of f to the keep file, so that a
// cut loses nothing: a chain broken early may have whole messages behind
// the break.
void keepTail(FileSystem& fs, File& f, uint64_t pos, uint64_t size, const std::string& keep) {
  File out = openOrCreateFile(fs, keep);
  FileGuard guard{out};
  seekToEnd(fs, out);
  std::string buf(65536, '\0');
  while (pos < size) {
    size_t want = size - pos < buf.size() ? size_t(size - pos) : buf.size();
    size_t got = readAt(fs, f, pos, buf.data(), want);
    if (got == 0) break;
    writeAll(fs, out, buf.data(), got);
    pos += got;
  }
  closeFile(fs, out);
}

MailFileEnd measure(FileSystem& fs, File& f, std::string_view name) {
  return name == kSpoolFile ? spoolEnd(fs, f) : mailBaseEnd(fileSize(fs, f));
}

// Looks at one file and cuts its torn end.
std::string repairFile(FileSystem& fs, std::string_view name, const Text& dir, bool dryRun) {
  std::string path = findHostFile(fs, std::string(name), dir);
  if (path.empty()) return std::string(name) + ": not there, nothing to cut\n";
  std::string out = std::string(name) + " (" + path + "): ";
  File f = openFile(fs, path, OpenMode::ReadWrite);
  FileGuard guard{f};
  lockFile(fs, f);
  MailFileEnd end = measure(fs, f, name);
  if (end.tail != MailTail::Whole) {
    pauseMilliseconds(kSettlePauseMs);
    MailFileEnd again = measure(fs, f, name);
    if (again.size != end.size || again.wholeSize != end.wholeSize) {
      unlockFile(fs, f);
      closeFile(fs, f);
      return out + "changed while it was looked at (the host may be writing it); nothing cut, try again\n";
    }
  }
  out += measureText(name, end) + "\n";
  if (end.tail == MailTail::Whole) {
    unlockFile(fs, f);
    closeFile(fs, f);
    return out + "  it ends in a whole record; nothing to cut\n";
  }
  uint64_t cut = end.size - end.wholeSize;
  std::string shown(size_t(cut < kShownBytes ? cut : kShownBytes), '\0');
  shown.resize(readAt(fs, f, end.wholeSize, shown.data(), shown.size()));
  out += "  " + mailTailText(name, end) + ", at position " + std::to_string(end.wholeSize) + ":\n";
  out += dumpLines(shown, end.wholeSize);
  if (cut > shown.size()) out += "    ... and " + std::to_string(cut - shown.size()) + " bytes more\n";
  std::string keep = keepPath(path, name);
  // A dry run cuts in the file layer's overlay only.
  keepTail(fs, f, end.wholeSize, end.size, keep);
  truncateAt(fs, f, end.wholeSize);
  if (dryRun) {
    out += "  would cut " + std::to_string(cut) + " bytes and keep them at the end of " + keep +
           " (--dry-run: not cut)\n";
  } else {
    out += "  cut " + std::to_string(cut) + " bytes, kept at the end of " + keep + "; " + std::string(name) +
           " is now " + std::to_string(end.wholeSize) + " bytes\n";
  }
  unlockFile(fs, f);
  closeFile(fs, f);
  return out;
}

}  // namespace

std::string repairMail(FileSystem& fs, const HostPaths& paths, bool dryRun) {
  return repairFile(fs, kMailBaseFile, mailDir(paths), dryRun) + repairFile(fs, kSpoolFile, dataDir(paths), dryRun);
}

}  // namespace twin
