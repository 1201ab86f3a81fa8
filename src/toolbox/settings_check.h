// twinhost check: what each line of TWINWARD.CFG does, the settings both
// programs end up with, and the board files they would use, with warnings
// for what reads otherwise than it acts.
#pragma once

#include <string>
#include <vector>

#include "config/board_settings.h"
#include "platform/files.h"

namespace twin {

enum class Severity { Note, Warning, Error };

struct CheckNote {
  Severity severity = Severity::Note;
  std::string text;  // UTF-8
};

// What one kept line of the settings file does, numbered as the programs
// number it (comment lines do not count), with its line in the file.
struct LineCheck {
  int number = 0;
  int fileLine = 0;
  std::string text;  // as written (code page 437)
  std::vector<CheckNote> notes;
};

// Every line of the settings, in file order.
std::vector<LineCheck> checkConfigLines(std::string_view bytes);

struct SettingsCheck {
  std::string text;  // the whole report, UTF-8
  int warnings = 0;
  int errors = 0;
};

// Checks the settings file and the board in the current directory, finding
// them as the programs do, every file through fs, which becomes a dry run:
// the check writes nothing.
SettingsCheck checkSettings(FileSystem& fs);

// 0 when clean, 1 with warnings, 2 with errors.
int checkExitCode(const SettingsCheck& c);

}  // namespace twin
