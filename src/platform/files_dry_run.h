// The dry run's overlay, shared by the file layers of both platforms, and
// the few probes of the disk it asks each platform's layer for.  The
// layer's public operations count themselves with the fault seam and then
// hand a dry run's work to these; the probes are part of that one counted
// operation, as the calls of the real operation are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files.h"

namespace twin::file_seam {

// What a look at a path or an open file found.
struct FoundFile {
  int err = 0;             // 0: found; else the errno of the look (ENOENT: nothing there)
  bool directory = false;
  bool link = false;       // a symbolic link itself (only when links are not followed)
  FileStamp stamp;         // identity, size and modification time
};

// --- Given by each platform's file layer -------------------------------

// Looks at what the path names, following a symbolic link or not.
FoundFile probePath(const std::string& path, bool followLinks);
// Looks at the file behind an open descriptor.
FoundFile probeOpenFile(const File& f);
// 0 when this run could open the file or folder for writing, else the errno
// the real open would fail with; nothing is opened for writing.
int writeRefusal(const std::string& path);
// Opens an existing regular file for reading only; a failure is reported
// as one of op.
File openToLook(const std::string& path, const char* op);
// An open descriptor of no file, for a file that exists only in the overlay.
File openPlaceholder(const std::string& path, const char* op);
// Reads up to n bytes at an offset, continuing partial reads; fewer only at
// the end of the file.
size_t readDiskAt(const File& f, uint64_t offset, void* buf, size_t n);
// Closes a descriptor the overlay only looked through.
void closeQuietly(File& f);
// The folder a path names its file in.
std::string parentOf(const std::string& path);

// --- The overlay (files_dry_run.cc) ------------------------------------

File dryOpen(FileSystem& fs, const std::string& path, OpenMode mode);
// Creates a file in the overlay, or empties it there when emptying is asked.
File dryCreate(FileSystem& fs, const std::string& path, bool empty, bool followLinks = true);
File dryCreateExclusive(FileSystem& fs, const std::string& path);
// Copies up to n bytes at a position from the overlay or the disk.
size_t dryRead(FileSystem& fs, File& f, uint64_t offset, void* buf, size_t n);
// Writes n bytes at the file's position into the overlay.
void dryWrite(FileSystem& fs, File& f, const void* buf, size_t n);
// Writes n bytes at an offset, leaving the file's position where it was.
void dryWriteAt(FileSystem& fs, File& f, uint64_t offset, const void* buf, size_t n);
// Writes n bytes at the file's end; returns the offset where they landed.
uint64_t dryAppend(FileSystem& fs, File& f, const void* buf, size_t n);
uint64_t drySize(FileSystem& fs, File& f);
FileStamp dryStamp(FileSystem& fs, File& f);
bool dryPathNamesFile(FileSystem& fs, File& f, const std::string& path);
void dryTruncate(FileSystem& fs, File& f, uint64_t size);
// Turns the file's entry into one only shown (see emptyForShowing).
void dryEmptyForShowing(FileSystem& fs, File& f);
void dryRename(FileSystem& fs, const std::string& from, const std::string& to);
void dryRemove(FileSystem& fs, const std::string& path);

}  // namespace twin::file_seam
