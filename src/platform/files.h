// Every file operation of both programs goes through this layer.
//
// Each operation is checked here; a failure throws IoError, which the
// program's main turns into the input/output error report and exit code 1.
// In builds with TWIN_FAULTS the k-th operation can be made to fail.
//
// In a dry run every write lands in an in-memory overlay instead of on
// disk, and every read sees the overlay, so the run goes exactly as a real
// one would while nothing on disk is created, emptied, appended to or
// rewritten, and nothing is opened for writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace twin {

// A failed file operation: what was done, on which file, and errno.
struct IoError {
  std::string op;    // "opening", "creating", "reading", "writing", ...
  std::string path;  // the Linux path as used
  int err = 0;         // 0: a file whose content cannot be worked on, told by detail
  std::string detail = {};  // what was found, when the error number alone does not say
  std::string note = {};    // a second line for the report: how the run came to this path
};

// The text of the report: "I/O error 2 (No such file or directory) opening X",
// or "I/O error appending to X: what was found"; without an operation, the
// detail alone, which then names the file itself.
std::string ioErrorText(const IoError& e);

// Probe: a look at what a path names (stat, lstat, the attributes) made
// outside an operation of its own.
enum class FileOp { Open, Create, Read, Write, Seek, Size, Close, Truncate, Lock, Sync, Rename, Remove, Probe };

// The fault-injection seam: the failAt-th counted operation (from 1) fails
// with err; with persistent every later one fails too; with shortIo a read
// or write transfers fewer bytes than asked instead of failing outright.
struct FaultPlan {
  long failAt = 0;  // 0: no fault
  int err = 5;      // EIO
  bool persistent = false;
  bool shortIo = false;
  long count = 0;  // operations counted so far
};

// How many lines of a file a dry run only shows are kept.
constexpr size_t kShownHeadLines = 20;

// What a dry run keeps of a file that it only shows (see emptyForShowing):
// the sizes, the line count, the first lines and a digest, never the bytes.
struct ShownText {
  uint64_t beforeSize = 0;  // the file's size when the run emptied it
  uint64_t size = 0;        // its size now
  uint64_t lineEnds = 0;    // its LF bytes
  bool openLine = false;    // bytes after the last LF
  std::string head;         // its first kShownHeadLines lines, each with its LF
  uint64_t digest = 14695981039346656037u;  // FNV-1a of its bytes
};

// One file as a dry run has left it.
struct OverlayFile {
  std::string path;     // the path the run first wrote it by
  bool existed = false;  // it was on disk when the run first wrote it
  std::string before;   // its bytes then
  bool exists = true;   // false once the run removed it
  std::string bytes;    // its bytes now
  uint64_t writes = 0;  // changes so far; they show in the file's stamp
  bool shown = false;   // only shown: text holds what is kept of bytes
  ShownText text;
};

// The files a dry run has written, by identity: "#device:inode" for a file
// that is on disk, the absolute path for one that exists only here.
struct Overlay {
  bool active = false;
  std::map<std::string, OverlayFile> files;
  std::vector<std::string> order;  // keys in the order first written
  std::vector<std::string> directories;  // made by the run, absolute
};

// What a file or folder this run creates is given: the owner and group of
// the folder it is made in, and the read and write bits of the board's
// USERFILE.DAT, so that the board and its emulator may go on using what a
// run as another user (root) made.  The program builds it once it knows
// the board; the default leaves new files as open(2) makes them.
struct CreationPolicy {
  bool folderOwner = false;  // give the folder's owner and group (only when euid 0)
  bool boardBits = false;    // false: 0666 under the umask
  uint32_t bits = 0;         // the permission bits of a new file
};

// The policy for a board whose USERFILE.DAT is at userFile: the folder's
// owner when the run may give files away, and the user file's read and
// write bits; without a user file (an empty path, or none there) new files
// keep the umask's bits.
CreationPolicy creationPolicyFor(const std::string& userFile);

struct FileSystem {
  FaultPlan faults;
  Overlay overlay;
  CreationPolicy creation;
};

// Counts one operation made outside this file (the directory calls) and
// throws the failure the fault plan gives it.
void countOperation(FileSystem& fs, FileOp op, const char* what, const std::string& path);
// Throws the failure of an operation; a relative path is reported with the
// current directory in front.
[[noreturn]] void failOperation(const char* what, const std::string& path, int err);

// Makes every later operation of fs a dry one.
void startDryRun(FileSystem& fs);

// Makes a directory in the overlay of a dry run, failing as mkdir would.
void makeDryDirectory(FileSystem& fs, const std::string& path);

// The files of the overlay in the order the run first wrote them.
std::vector<const OverlayFile*> overlayFiles(const FileSystem& fs);

// Reads TWINWARD_FAULT ("k", "k:errno", "k:errno:persistent", "k:short")
// when the seam is built in; otherwise does nothing.
void loadFaultPlanFromEnv(FileSystem& fs);

// An open file.  A file of a dry run holds a read-only descriptor of the
// file on disk (or of /dev/null when it exists only in the overlay) and its
// own position; its reads and writes go through the overlay.
struct File {
  File() = default;
  File(int fd, std::string path) : fd(fd), path(std::move(path)) {}
  File(int fd, std::string path, std::string key)
      : fd(fd), path(std::move(path)), dry(true), key(std::move(key)) {}

  int fd = -1;
  std::string path;
  bool dry = false;
  std::string key;   // its overlay key
  uint64_t pos = 0;  // its position
  void* lock = nullptr;  // Windows: the handle of our own lock file while the lock is held
};

enum class OpenMode {
  Read,       // O_RDONLY: text files that are only read
  ReadWrite,  // O_RDWR: record files and shared files, deny-none, no locks
};

File openFile(FileSystem& fs, const std::string& path, OpenMode mode);
// Creates the file, or empties an existing one; opened for reading and writing.
File createFile(FileSystem& fs, const std::string& path);
// Opens for reading and writing, creating the file empty when absent, never
// emptying an existing one.
File openOrCreateFile(FileSystem& fs, const std::string& path);
// Opens for appending (O_APPEND), creating the file empty when absent and
// never emptying it: every write lands at the end the file has then, even
// when another program appends meanwhile.
File openForAppend(FileSystem& fs, const std::string& path);
// Appends n bytes in one write at the end of a file opened for appending;
// returns the offset where they landed.  Bytes that another program's
// append split apart are an error.
uint64_t appendBytes(FileSystem& fs, File& f, const void* buf, size_t n);
// Creates a file that must not exist yet (an existing one is EEXIST and
// stays untouched); opened for reading and writing.
File createExclusive(FileSystem& fs, const std::string& path);
// Creates a file without a name (O_TMPFILE) in the folder of the path
// beside, readable and writable by this run alone, gone when it is closed.
// On a file system that cannot hold such files, and in a dry run, nothing
// is created and the File returned is not open (fd -1).
File createPrivateFile(FileSystem& fs, const std::string& beside);
// Creates a file that must not exist yet with the permission bits and owner
// of an open file, to replace that file by renaming.
File createReplacement(FileSystem& fs, File& original, const std::string& path);

// A file written whole under a name of its own beside the path, then put
// in the path's place: whatever the path named before (a symbolic link, a
// second name of another file, a file someone else holds open) is replaced,
// never written through.
struct FreshFile {
  File file;         // the new file; reports name it by the path it is for
  std::string temp;  // its name until it is placed; empty once placed
};
// Creates the new file, given the creation policy.  In a dry run the path
// itself is created (or emptied) in the overlay.
FreshFile createFreshFile(FileSystem& fs, const std::string& path);
// Closes the new file and renames it over its path.
void placeFreshFile(FileSystem& fs, FreshFile& f);
// Removes the new file when the scope is left before it was placed.
struct FreshFileGuard {
  FreshFile& f;
  ~FreshFileGuard();
};

// Opens for reading and writing a file that only the run's own output
// lives in, creating it empty when absent and never emptying it; a
// symbolic link at the name is replaced by a new empty file, never
// followed.
File openOwnFile(FileSystem& fs, const std::string& path);

// Gives a folder the run has just made the creation policy's owner and
// bits (those of a file with execute added where read is).
void settleNewFolder(FileSystem& fs, const std::string& path);
// Reads up to n bytes; returns the count (0 at the end of the file).
size_t readSome(FileSystem& fs, File& f, void* buf, size_t n);
// Reads exactly n bytes; fewer is an error (a short record).
void readExact(FileSystem& fs, File& f, void* buf, size_t n);
// Reads up to n bytes at a byte offset without moving the file position;
// fewer only at the end of the file.  Returns the count.
size_t readAt(FileSystem& fs, File& f, uint64_t offset, void* buf, size_t n);
// Reads a file in parts at once, one thread a part: part k covers the bytes
// from starts[k] to starts[k + 1], the last part up to the end of the file.
// Each part reads its bytes in blocks of at most blockBytes, in order, and
// hands each block to consume on its own thread (consume must only touch
// what belongs to its part).  A part ends early at the end of the file.
// Counted as one read by the fault seam.
void readInParts(FileSystem& fs, File& f, const std::vector<uint64_t>& starts, size_t blockBytes,
                 const std::function<void(size_t part, uint64_t offset, const char* data, size_t n)>& consume);
// A stretch of a file to read: its byte offset and size.
struct FilePiece {
  uint64_t offset = 0;
  size_t size = 0;
};
// Reads the pieces at once on up to `parts` threads, each thread a run of
// consecutive pieces in order, and hands each piece's bytes to consume on
// the thread that read it (fewer than its size only at the end of the file;
// consume must only touch what belongs to its piece).  Counted as one read
// by the fault seam.
void readPiecesInParts(FileSystem& fs, File& f, const std::vector<FilePiece>& pieces, size_t parts,
                       const std::function<void(size_t piece, const char* data, size_t n)>& consume);
// Writes all n bytes (a short write is continued; no progress is an error).
void writeAll(FileSystem& fs, File& f, const void* buf, size_t n);
// Writes all n bytes at a byte offset without moving the file position.
void writeAt(FileSystem& fs, File& f, uint64_t offset, const void* buf, size_t n);
void seekTo(FileSystem& fs, File& f, uint64_t offset);
void seekToEnd(FileSystem& fs, File& f);
uint64_t fileSize(FileSystem& fs, File& f);

// What tells one state of a file from another: which file it is, its size
// and its modification time.
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modifiedNs = 0;  // since the epoch
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the open file.
FileStamp fileStamp(FileSystem& fs, File& f);
// Whether the path still names the open file (it may have been replaced by
// a rename since it was opened); a path that names nothing does not.
bool pathNamesFile(FileSystem& fs, File& f, const std::string& path);
void truncateAt(FileSystem& fs, File& f, uint64_t size);
// Empties the open file, as truncateAt(0) does, for a run that then only
// writes it from the start on and never reads it back.  A dry run keeps of
// it only what its report shows (ShownText), so that a large file costs it
// no more memory than the real run.
void emptyForShowing(FileSystem& fs, File& f);
// Makes a directory's entries durable, after a rename into it.
void syncDirectory(FileSystem& fs, const std::string& dir);
// Creates a directory and its missing parents; existing ones are fine.
void makeDirectories(FileSystem& fs, const std::string& dir);
void closeFile(FileSystem& fs, File& f);
// Writes the file's data through to the disk.
void syncFile(FileSystem& fs, File& f);
// Puts the file from at the path to in one step, replacing what was there:
// a reader sees the old file or the new one, never a mix.
void renameFile(FileSystem& fs, const std::string& from, const std::string& to);
// Removes a file name.
void removeFile(FileSystem& fs, const std::string& path);
// Advisory whole-file lock between our own runs (the host takes none).
void lockFile(FileSystem& fs, File& f);
void unlockFile(FileSystem& fs, File& f);
// Takes the lock without waiting; false when another process holds it.
bool tryLockFile(FileSystem& fs, File& f);

// Reads a whole file into memory.
std::string readWholeFile(FileSystem& fs, const std::string& path, OpenMode mode);

// Closes the file when the scope is left by an exception; an explicit
// closeFile first makes it do nothing.
struct FileGuard {
  File& f;
  ~FileGuard();
};

}  // namespace twin
