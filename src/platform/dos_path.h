// DOS paths and names on a Linux file system.
//
// Host paths may use "\" or "/", and a leading drive letter maps through
// TWINWARD_DRIVE_<LETTER>.  Names that do not exist as written are looked up
// without regard to ASCII letter case, as DOS matches them; the directory
// reads that this takes are operations of the file layer (counted by its
// fault seam).
#pragma once

#include <optional>
#include <string>

#include "platform/files.h"

namespace twin {

// A host path as a Linux path: separators turned into "/", a leading drive
// replaced by TWINWARD_DRIVE_<LETTER> (or dropped, starting at the root).
std::string hostToLocal(const std::string& dosPath);

// The drive letter (upper case) of a host path whose drive hostToLocal
// drops because TWINWARD_DRIVE_<LETTER> is not set; 0 for any other path.
char unmappedDrive(const std::string& dosPath);

// Joins a directory and a name with exactly one "/"; an empty directory
// stands for the current directory.
std::string joinPath(const std::string& dir, const std::string& name);

// The path of an existing entry, each component matched as written or else
// without regard to case (first match in byte order); nullopt when absent.
std::optional<std::string> lookupPath(FileSystem& fs, const std::string& path);

// The path (looked up as above) when it names something that exists and is
// not a folder; opening it checks that it is a regular file.
std::optional<std::string> findRegularFile(FileSystem& fs, const std::string& path);

// The path to create a file at: the parent looked up as above, the name in
// the case-variant that already exists, else as given.
std::string creationPath(FileSystem& fs, const std::string& path);

// Makes a relative path absolute by prefixing the current directory.
std::string absolutePath(const std::string& path);

}  // namespace twin
