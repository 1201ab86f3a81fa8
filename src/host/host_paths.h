// SYSPATHS.CFG, the host's path record, and the search for host files.
#pragma once

#include <array>
#include <string>

#include "host/record_fields.h"
#include "platform/files.h"

namespace twin {

struct HostPaths {
  std::array<uint8_t, kHostPathsSize> bytes{};
};

// A directory field's value: up to its first NUL, trailing spaces removed.
Text directoryValue(const HostPaths& paths, FieldSpec field);
inline Text dataDir(const HostPaths& p) { return directoryValue(p, pathField::DataDir); }
inline Text textDir(const HostPaths& p) { return directoryValue(p, pathField::TextDir); }
inline Text workDir(const HostPaths& p) { return directoryValue(p, pathField::WorkDir); }
inline Text mailDir(const HostPaths& p) { return directoryValue(p, pathField::MailDir); }

// The Linux path of a file in a host directory (the directory may be a DOS
// path): an existing case-variant when there is one, else as written.
std::string hostFilePath(FileSystem& fs, const Text& hostDir, const std::string& name);

// The Linux path at which to create a file in a host directory: the
// existing case-variant of the name, else the name as given.
std::string hostCreatePath(FileSystem& fs, const Text& hostDir, const std::string& name);

// The note for a stop about a file in a host directory whose drive letter
// has no TWINWARD_DRIVE_<L>: "TWINWARD_DRIVE_C is not set: C:\VBBS\DATA was
// read as /VBBS/DATA"; empty for any other directory.
std::string unmappedDriveNote(const Text& hostDir);

// The same note for a failure on the Linux path localPath, from the
// directory field of the path record that the path lies in.
std::string unmappedDriveNoteFor(const HostPaths& paths, const std::string& localPath);

// Runs the steps of a run; a failed file operation on a path that lies in a
// directory from an unmapped drive leaves with that note.
template <class Steps>
void notingUnmappedDrives(const HostPaths& paths, Steps steps) {
  try {
    steps();
  } catch (IoError& e) {
    if (e.note.empty()) e.note = unmappedDriveNoteFor(paths, e.path);
    throw;
  }
}

// Looks for name in folder ("" the current directory), then in each
// directory of the ";"-separated list (a relative one taken from folder);
// the absolute path of the first regular file found, or empty.
std::string findHostFile(FileSystem& fs, const std::string& name, const std::string& dirList,
                         const std::string& folder = "");

// The search list ".;" followed by PATH, whose ":" separate like ";".  With
// anyCase the variable's name is matched without regard to case when no
// PATH is set.
std::string searchListWithPath(bool anyCase = false);

// Where SYSPATHS.CFG is looked for: in folder ("" the current directory),
// and with thenPath after it in the directories of the PATH.
struct PathRecordSearch {
  std::string folder = {};
  bool thenPath = true;
};

// The one reader of SYSPATHS.CFG: finds it and reads its 360 bytes.
// Throws HostFailure NoPathRecord ("SYSPATHS.CFG not found!") when there
// is none, and PathRecordShort (its path set) when the file is too short
// to hold a record; a failed operation is an IoError.
HostPaths readPathRecordFile(FileSystem& fs, const PathRecordSearch& where);

// SYSPATHS.CFG as the checker and the lister read it (current directory,
// then the PATH): a file too short to hold the record is the failed read
// it is for them, an IoError; none there is HostFailure NoPathRecord.
HostPaths readHostPaths(FileSystem& fs);

// The name of the notice file of user n in WorkDir: "<n>.DUP" for the
// account, "S<n>.DUP" for the sysop's report.
std::string noticeName(int32_t n);
std::string reportName(int32_t n);

// Where the notice (or the report) of user n is written in WorkDir: the
// existing case-variant of its name, else the name as given.
std::string noticeCreatePath(FileSystem& fs, const HostPaths& paths, int32_t n);
std::string reportCreatePath(FileSystem& fs, const HostPaths& paths, int32_t n);

}  // namespace twin
