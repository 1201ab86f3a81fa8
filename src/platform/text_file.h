// DOS text files: reading by the platform's rules, writing with CR LF.
#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace twin {

// Splits DOS text: a line ends at LF, a CR just before it is dropped, a
// Ctrl-Z ends the file, at most 255 bytes of a line are kept.
std::vector<std::string> splitTextLines(std::string_view bytes);

// Runs a step that holds the text of the file at path in memory; memory
// running out on the way is reported as that file's failed read (ENOMEM),
// so that the report names what was being read.
template <class Step>
auto readingInMemory(const std::string& path, Step step) -> decltype(step()) {
  try {
    return step();
  } catch (const std::bad_alloc&) {
    failOperation("reading", path, ENOMEM);
  }
}

// Reads a text file (opened for reading) into its lines.
std::vector<std::string> readTextLines(FileSystem& fs, const std::string& path);

// Appends line + CR LF to a buffer.
void addLine(std::string& out, std::string_view line);

// Creates (or empties) the file and writes the bytes; closed at return.
void writeNewFile(FileSystem& fs, const std::string& path, std::string_view bytes);

// A text that may be too large to hold in memory: composed into pending,
// which, once the text has a private file (createPrivateFile), is moved
// there whenever it passes a bound.  Without the file it all stays in
// pending.  Nobody else can reach the file, so the text read back is the
// text composed.
struct SpooledText {
  std::string pending;  // the bytes not in the file, after those that are
  File file;            // the private file, when there is one
  uint64_t inFile = 0;  // bytes in the file
  std::optional<bool> readsBack;  // whether the whole text reads back as is, once looked at
};

// Gives the text a private file in the folder of the path beside, when
// the file system allows one.
void spoolToPrivateFile(FileSystem& fs, SpooledText& text, const std::string& beside);
// Moves pending into the private file when it holds at least bound bytes.
void spillPending(FileSystem& fs, SpooledText& text, size_t bound);
uint64_t textSize(const SpooledText& text);
// Hands the text to each, in order: the file's bytes in pieces of at most
// 1 MiB, then pending.
void forEachPiece(FileSystem& fs, SpooledText& text, const std::function<void(std::string_view)>& each);
// Creates (or empties) the file and writes the text; closed at return.
void writeNewFile(FileSystem& fs, const std::string& path, SpooledText& text);

// Writes the bytes as a new file that then takes the path's place
// (createFreshFile): a link or another file's name there is replaced, never
// written through.  Nothing is left under the path's own name on a failure
// but what was there before.
void writeFreshFile(FileSystem& fs, const std::string& path, std::string_view bytes);
void writeFreshFile(FileSystem& fs, const std::string& path, SpooledText& text);

}  // namespace twin
