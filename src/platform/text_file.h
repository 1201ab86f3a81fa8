// DOS text files: reading by the platform's rules, writing with CR LF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace twin {

// Splits DOS text: a line ends at LF, a CR just before it is dropped, a
// Ctrl-Z ends the file, at most 255 bytes of a line are kept.
std::vector<std::string> splitTextLines(std::string_view bytes);

// Reads a text file (opened for reading) into its lines.
std::vector<std::string> readTextLines(FileSystem& fs, const std::string& path);

// Appends line + CR LF to a buffer.
void addLine(std::string& out, std::string_view line);

// Creates (or empties) the file and writes the bytes; closed at return.
void writeNewFile(FileSystem& fs, const std::string& path, std::string_view bytes);

}  // namespace twin
