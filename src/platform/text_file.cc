// Reading and writing DOS text files.
#include "platform/text_file.h"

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
  return splitTextLines(readWholeFile(fs, path, OpenMode::Read));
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

}  // namespace twin
