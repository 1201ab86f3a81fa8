// The notice to the account under check (<n>.DUP), and the rules that turn
// the sysop's message files into notice text.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "checker/checker_run.h"

namespace twin {

// Which kinds of problem the listed duplicates show; the notice explains them.
struct NoticeReasons {
  bool handle = false;
  bool realName = false;
  bool phone = false;
};

// The problems of the matches in the categories that are checked; a match
// by password alone is no problem the caller is told about.
NoticeReasons noticeReasons(const BoardSettings& config, std::span<const DupeMatch> matches);

// Appends the message file (current directory, then TextDir) to the notice
// text: ";" lines become empty lines, blank lines are dropped; the built-in
// lines when the file is absent; one empty line after either.
void copyMessageFile(Sys& sys, const HostPaths& paths, std::string& notice, const std::string& name,
                     const std::vector<std::string_view>& builtIn);

// Appends TWINWARD.TAG unchanged, or the built-in tag line.
void appendTag(Sys& sys, const HostPaths& paths, std::string& notice);

// Composes and posts the notice when a problem was found or twitting is due.
void sendUserNotice(CheckerRun& run);

}  // namespace twin
