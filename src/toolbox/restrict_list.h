// RESTRICT.CBV as the sysop looks after it: its numbers with the accounts
// that carry them, and rewrites that drop lines (one number, or blank lines
// and repeats) through a new file renamed over the old one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/host_paths.h"
#include "kit/text.h"
#include "platform/files.h"

namespace twin {

struct RestrictLine {
  std::string bytes;  // without its line end
  std::string end;    // "\r\n", "\n", or "" for a last line without one
};

// The file split at its line ends up to the first Ctrl-Z; from the Ctrl-Z
// on the bytes are kept as they are, the end-of-file mark included.
struct RestrictText {
  std::vector<RestrictLine> lines;
  std::string tail;
};

RestrictText parseRestrict(std::string_view bytes);
std::string restrictBytes(const RestrictText& t);

// A line's number: its bytes without trailing spaces; empty for a blank line.
Text restrictNumber(const RestrictLine& line);

// Without blank lines and without repeats of a number (the first line of
// each number stays); order, line ends and the tail kept.  Each dropped
// line is described in dropped ("line 3: blank").
RestrictText tidyRestrict(const RestrictText& t, std::vector<std::string>* dropped = nullptr);

// Without every line of the number; each dropped line described.
RestrictText removeRestrictNumber(const RestrictText& t, const Text& number,
                                  std::vector<std::string>* dropped = nullptr);

// What "twinhost restrict" does besides listing.
enum class RestrictAction { List, Remove, Tidy };

struct RestrictRequest {
  RestrictAction action = RestrictAction::List;
  std::string number;  // for Remove, as typed (UTF-8)
  bool dryRun = false;
};

// Finds RESTRICT.CBV as the programs do (the board folder, then DataDir)
// and lists it, or rewrites it as asked; returns the report.
std::string restrictCommand(FileSystem& fs, const HostPaths& paths, const RestrictRequest& req);

}  // namespace twin
