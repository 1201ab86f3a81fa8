// The platform a run works on: its console and its file system.  The
// program's main owns one and passes it down.
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"

namespace twin {

struct Sys {
  Console con;
  FileSystem fs;
};

// A Sys for a real run: the output mode of standard output, the fault plan
// of the environment in test builds.
Sys makeSys();

// Makes standard output and error carry bytes as written (Windows would
// turn each LF into CR LF, and show a console's UTF-8 in its code page);
// makeSys does it too.
void binaryStandardStreams();

// The program's arguments after its name, as UTF-8 on Windows (where the C
// runtime's argv holds only what the ANSI code page can write), as given
// elsewhere.
std::vector<std::string> programArguments(int argc, char** argv);

}  // namespace twin
