// Reading and writing DOS text files.
#include "platform/text_file.h"

#include <algorithm>
#include <cerrno>

namespace twin {

namespace {

constexpr size_t kMaxLine = 255;

// One line as kept: a CR just before the LF dropped, cut at 255 bytes.
std::string keptLine(std::string_view raw, bool endedByLf) {
  if (endedByLf && !raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  return std::string(raw.substr(0, kMaxLine));
}

}  // namespace

// Splits text into lines by the DOS rules; a Ctrl-Z ends the text.
std::vector<std::string> splitTextLines(std::string_view bytes) {
  size_t eof = bytes.find('\x1A');
  if (eof != std::string_view::npos) bytes = bytes.substr(0, eof);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t lf = bytes.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.push_back(keptLine(bytes.substr(start), false));
      break;
    }
    lines.push_back(keptLine(bytes.substr(start, lf - start), true));
    start = lf + 1;
  }
  return lines;
}

// Reads a whole text file and splits it into lines.
std::vector<std::string> readTextLines(FileSystem& fs, const std::string& path) {
  return readingInMemory(path, [&] { return splitTextLines(readWholeFile(fs, path, OpenMode::Read)); });
}

// Appends a line ended by CR LF.
void addLine(std::string& out, std::string_view line) {
  out.append(line);
  out.append("\r\n");
}

// Creates (or empties) a file, writes the bytes and closes it.
void writeNewFile(FileSystem& fs, const std::string& path, std::string_view bytes) {
  File f = createFile(fs, path);
  FileGuard guard{f};
  writeAll(fs, f, bytes.data(), bytes.size());
  closeFile(fs, f);
}

// Bytes read from the private file at a time.
constexpr size_t kPieceBytes = size_t(1) << 20;

void spoolToPrivateFile(FileSystem& fs, SpooledText& text, const std::string& beside) {
  if (text.file.fd < 0) text.file = createPrivateFile(fs, beside);
}

// Appends pending at the end of the file; the buffer keeps its room for
// the next bytes.
void spillPending(FileSystem& fs, SpooledText& text, size_t bound) {
  if (text.file.fd < 0 || text.pending.size() < bound) return;
  writeAt(fs, text.file, text.inFile, text.pending.data(), text.pending.size());
  text.inFile += text.pending.size();
  text.pending.clear();
}

uint64_t textSize(const SpooledText& text) { return text.inFile + text.pending.size(); }

// The file's bytes in pieces, then pending; a file that comes up short was
// cut by someone and is a failing read.
void forEachPiece(FileSystem& fs, SpooledText& text, const std::function<void(std::string_view)>& each) {
  if (text.inFile > 0) {
    std::string piece(size_t(std::min<uint64_t>(text.inFile, kPieceBytes)), '\0');
    for (uint64_t at = 0; at < text.inFile;) {
      const size_t want = size_t(std::min<uint64_t>(text.inFile - at, piece.size()));
      if (readAt(fs, text.file, at, piece.data(), want) != want) failOperation("reading", text.file.path, EIO);
      each(std::string_view(piece.data(), want));
      at += want;
    }
  }
  if (!text.pending.empty()) each(text.pending);
}

// Creates (or empties) a file, writes the text piece by piece and closes it.
void writeNewFile(FileSystem& fs, const std::string& path, SpooledText& text) {
  if (text.inFile == 0) return writeNewFile(fs, path, text.pending);
  File f = createFile(fs, path);
  FileGuard guard{f};
  forEachPiece(fs, text, [&](std::string_view piece) { writeAll(fs, f, piece.data(), piece.size()); });
  closeFile(fs, f);
}

// Writes the whole text into a new file and puts it in the path's place.
void writeFreshFile(FileSystem& fs, const std::string& path, std::string_view bytes) {
  FreshFile f = createFreshFile(fs, path);
  FreshFileGuard guard{f};
  writeAll(fs, f.file, bytes.data(), bytes.size());
  placeFreshFile(fs, f);
}

// The spooled text piece by piece into a new file, then into place.
void writeFreshFile(FileSystem& fs, const std::string& path, SpooledText& text) {
  if (text.inFile == 0) return writeFreshFile(fs, path, text.pending);
  FreshFile f = createFreshFile(fs, path);
  FreshFileGuard guard{f};
  forEachPiece(fs, text, [&](std::string_view piece) { writeAll(fs, f.file, piece.data(), piece.size()); });
  placeFreshFile(fs, f);
}

}  // namespace twin
