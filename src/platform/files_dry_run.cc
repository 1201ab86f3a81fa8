// The dry run's overlay: every write of a dry run lands here instead of on
// disk, and every read sees what the run has written, on both platforms.
// The disk is only looked at, through the probes of the platform's layer.
#include "platform/files_dry_run.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/dos_path.h"
#include "platform/file_faults.h"

namespace twin {

using namespace file_seam;

namespace {

// The overlay key of a file on disk: its identity, so that two paths of one
// file share one entry.
std::string diskKey(const FileStamp& s) { return "#" + std::to_string(s.device) + ":" + std::to_string(s.inode); }

OverlayFile* overlayEntry(FileSystem& fs, const std::string& key) {
  auto it = fs.overlay.files.find(key);
  return it == fs.overlay.files.end() ? nullptr : &it->second;
}

// Fails as the real run would when it could not open the file for writing.
void checkWritable(const std::string& path, const char* op) {
  if (int err = writeRefusal(path)) fail(op, path, err);
}

// Reads the whole file behind a descriptor, without moving its position.
std::string diskBytes(const File& f) {
  std::string data;
  char buf[65536];
  while (size_t got = readDiskAt(f, data.size(), buf, sizeof buf)) data.append(buf, got);
  return data;
}

// The overlay entry of an open file, taken from the disk on its first write.
OverlayFile& writableEntry(FileSystem& fs, File& f) {
  if (OverlayFile* e = overlayEntry(fs, f.key)) return *e;
  OverlayFile e;
  e.path = f.path;
  e.existed = true;
  e.before = diskBytes(f);
  e.bytes = e.before;
  fs.overlay.order.push_back(f.key);
  return fs.overlay.files.emplace(f.key, std::move(e)).first->second;
}

// Whether the dry run has made the directory.
bool madeDirectory(const FileSystem& fs, const std::string& dir) {
  const std::vector<std::string>& made = fs.overlay.directories;
  return std::find(made.begin(), made.end(), absolutePath(dir)) != made.end();
}

// The size of an overlay file, also of one only shown.
uint64_t entrySize(const OverlayFile& e) { return e.shown ? e.text.size : e.bytes.size(); }

// Adds bytes written at the end of a shown file to what is kept of it.
void showWrite(OverlayFile& e, const char* p, size_t n) {
  ShownText& t = e.text;
  for (size_t i = 0; i < n; ++i) {
    t.digest = (t.digest ^ uint8_t(p[i])) * 1099511628211u;
    if (t.lineEnds < kShownHeadLines) t.head += p[i];
    if (p[i] == '\n') ++t.lineEnds;
  }
  if (n > 0) t.openLine = p[n - 1] != '\n';
  t.size += n;
}

// The overlay entry a path names now, taken from the disk when the run
// has not written the file yet; nullptr when the path names no file.
OverlayFile* namedEntry(FileSystem& fs, const std::string& path, const char* op) {
  if (OverlayFile* e = overlayEntry(fs, absolutePath(path))) return e->exists ? e : nullptr;
  FoundFile found = probePath(path, true);
  if (found.err == ENOENT) return nullptr;
  if (found.err) fail(op, path, found.err);
  std::string key = diskKey(found.stamp);
  if (OverlayFile* e = overlayEntry(fs, key)) return e->exists ? e : nullptr;
  File look = openToLook(path, op);
  File f(look.fd, path, key);
  OverlayFile* e = &writableEntry(fs, f);
  closeQuietly(f);
  return e;
}

}  // namespace

namespace file_seam {

// Opens an existing file of a dry run: read-only on disk, whatever the mode.
File dryOpen(FileSystem& fs, const std::string& path, OpenMode mode) {
  std::string pathKey = absolutePath(path);
  if (OverlayFile* e = overlayEntry(fs, pathKey)) {
    if (!e->exists) fail("opening", path, ENOENT);
    File f = openPlaceholder(path, "opening");
    return File(f.fd, path, pathKey);
  }
  File f = openToLook(path, "opening");
  FoundFile found = probeOpenFile(f);
  int err = found.err;
  std::string key = err ? std::string() : diskKey(found.stamp);
  if (!err) {
    if (OverlayFile* e = overlayEntry(fs, key); e && !e->exists) err = ENOENT;
  }
  if (!err && mode == OpenMode::ReadWrite) err = writeRefusal(path);
  if (err) {
    closeQuietly(f);
    fail("opening", path, err);
  }
  return File(f.fd, path, key);
}

// The checks are those the real creation would fail on.  A symbolic link at
// the name, when links are not followed, is a name the real run makes a new
// file at.
File dryCreate(FileSystem& fs, const std::string& path, bool empty, bool followLinks) {
  std::string pathKey = absolutePath(path);
  OverlayFile* e = overlayEntry(fs, pathKey);
  const FoundFile found = probePath(path, followLinks);
  const bool link = !followLinks && found.err == 0 && found.link;
  if (!e && found.err == 0 && !link) {
    // On disk already: it is opened, and emptied only in the overlay.
    if (found.directory) fail("creating", path, EISDIR);
    checkWritable(path, "creating");
    File look = openToLook(path, "creating");
    File f(look.fd, path, diskKey(found.stamp));
    OverlayFile* known = overlayEntry(fs, f.key);
    if (empty || (known && !known->exists)) {
      OverlayFile& entry = writableEntry(fs, f);
      entry.exists = true;
      entry.bytes.clear();
      ++entry.writes;
    }
    return f;
  }
  if (!e) {
    if (!link && found.err != ENOENT) fail("creating", path, found.err);
    std::string parent = parentOf(path);
    if (!madeDirectory(fs, parent)) {
      FoundFile dir = probePath(parent, true);
      if (dir.err) fail("creating", path, dir.err);
      if (!dir.directory) fail("creating", path, ENOTDIR);
      checkWritable(parent, "creating");
    }
    OverlayFile fresh;
    fresh.path = path;
    fs.overlay.order.push_back(pathKey);
    e = &fs.overlay.files.emplace(pathKey, std::move(fresh)).first->second;
  } else if (empty || !e->exists) {
    e->exists = true;
    e->bytes.clear();
    ++e->writes;
  }
  File f = openPlaceholder(path, "creating");
  return File(f.fd, path, pathKey);
}

// Creates a file of a dry run only when nothing of that name exists.
File dryCreateExclusive(FileSystem& fs, const std::string& path) {
  const OverlayFile* e = overlayEntry(fs, absolutePath(path));
  if ((e && e->exists) || (!e && probePath(path, false).err == 0)) fail("creating", path, EEXIST);
  return dryCreate(fs, path, true);
}

size_t dryRead(FileSystem& fs, File& f, uint64_t offset, void* buf, size_t n) {
  if (const OverlayFile* e = overlayEntry(fs, f.key)) {
    if (e->shown) fail("reading", f.path, EINVAL);  // its bytes are not kept
    if (offset >= e->bytes.size()) return 0;
    size_t got = std::min<uint64_t>(n, e->bytes.size() - offset);
    std::memcpy(buf, e->bytes.data() + offset, got);
    return got;
  }
  return readDiskAt(f, offset, buf, n);
}

// A gap before the bytes reads as zero bytes, as on disk.
void dryWrite(FileSystem& fs, File& f, const void* buf, size_t n) {
  OverlayFile& e = writableEntry(fs, f);
  if (e.shown) {
    // Only ever written on at its end.
    if (f.pos != e.text.size) fail("writing", f.path, EINVAL);
    showWrite(e, static_cast<const char*>(buf), n);
    f.pos += n;
    ++e.writes;
    return;
  }
  if (e.bytes.size() < f.pos + n) e.bytes.resize(f.pos + n, '\0');
  std::memcpy(e.bytes.data() + f.pos, buf, n);
  f.pos += n;
  ++e.writes;
}

void dryWriteAt(FileSystem& fs, File& f, uint64_t offset, const void* buf, size_t n) {
  const uint64_t pos = f.pos;
  f.pos = offset;
  dryWrite(fs, f, buf, n);
  f.pos = pos;
}

uint64_t dryAppend(FileSystem& fs, File& f, const void* buf, size_t n) {
  f.pos = writableEntry(fs, f).bytes.size();
  dryWrite(fs, f, buf, n);
  return f.pos - n;
}

// The size of a dry run's file.
uint64_t drySize(FileSystem& fs, File& f) {
  if (const OverlayFile* e = overlayEntry(fs, f.key)) return entrySize(*e);
  FoundFile found = probeOpenFile(f);
  if (found.err) fail("sizing", f.path, found.err);
  return found.stamp.size;
}

// A file of the overlay is another state of the file after each change; one
// that exists only in the overlay has no identity or time of its own.
FileStamp dryStamp(FileSystem& fs, File& f) {
  const OverlayFile* e = overlayEntry(fs, f.key);
  FileStamp s;
  if (!e || e->existed) {
    FoundFile found = probeOpenFile(f);
    if (found.err) fail("sizing", f.path, found.err);
    s = found.stamp;
  }
  if (e) {
    s.size = entrySize(*e);
    s.modifiedNs += static_cast<int64_t>(e->writes);
  }
  return s;
}

// Whether the path names the open file of a dry run.
bool dryPathNamesFile(FileSystem& fs, File& f, const std::string& path) {
  std::string pathKey = absolutePath(path);
  if (const OverlayFile* e = overlayEntry(fs, pathKey)) return e->exists && pathKey == f.key;
  FoundFile found = probePath(path, true);
  if (found.err == ENOENT) return false;
  if (found.err) fail("sizing", path, found.err);
  const OverlayFile* e = overlayEntry(fs, f.key);
  return diskKey(found.stamp) == f.key && (!e || e->exists);
}

void dryTruncate(FileSystem& fs, File& f, uint64_t size) {
  OverlayFile& e = writableEntry(fs, f);
  if (e.shown) fail("truncating", f.path, EINVAL);  // its bytes are not kept
  e.bytes.resize(size, '\0');
  ++e.writes;
}

// The entry is made (or turned) into one only shown, without reading the
// file's old bytes from the disk.
void dryEmptyForShowing(FileSystem& fs, File& f) {
  OverlayFile* e = overlayEntry(fs, f.key);
  if (!e) {
    FoundFile found = probeOpenFile(f);
    if (found.err) fail("truncating", f.path, found.err);
    OverlayFile fresh;
    fresh.path = f.path;
    fresh.existed = true;
    fresh.text.beforeSize = found.stamp.size;
    fs.overlay.order.push_back(f.key);
    e = &fs.overlay.files.emplace(f.key, std::move(fresh)).first->second;
  } else if (!e->shown) {
    e->text.beforeSize = e->before.size();
  }
  e->shown = true;
  e->before.clear();
  e->before.shrink_to_fit();
  e->bytes.clear();
  e->bytes.shrink_to_fit();
  const uint64_t was = e->text.beforeSize;
  e->text = ShownText{};
  e->text.beforeSize = was;
  ++e->writes;
}

// Moves a file's bytes to another name in the overlay.  As on disk, the
// name then stands for a new file; handles open on the file it named before
// keep reading that one.
void dryRename(FileSystem& fs, const std::string& from, const std::string& to) {
  OverlayFile* source = namedEntry(fs, from, "renaming");
  if (!source) fail("renaming", from, ENOENT);
  std::string bytes = source->bytes;
  source->exists = false;
  if (OverlayFile* target = namedEntry(fs, to, "renaming")) target->exists = false;
  std::string key = absolutePath(to);
  OverlayFile* e = overlayEntry(fs, key);
  if (!e) {
    fs.overlay.order.push_back(key);
    e = &fs.overlay.files.emplace(key, OverlayFile{}).first->second;
    e->path = to;
  }
  e->exists = true;
  e->bytes = std::move(bytes);
  ++e->writes;
}

// Removes a file's name in the overlay; open handles keep the file.
void dryRemove(FileSystem& fs, const std::string& path) {
  OverlayFile* e = namedEntry(fs, path, "removing");
  if (!e) fail("removing", path, ENOENT);
  e->exists = false;
  ++e->writes;
}

}  // namespace file_seam

// Starts the overlay; files opened before stay as they are.
void startDryRun(FileSystem& fs) { fs.overlay.active = true; }

void makeDryDirectory(FileSystem& fs, const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  if (madeDirectory(fs, trimmed)) return;
  FoundFile found = probePath(trimmed, true);
  if (found.err == 0) {
    if (!found.directory) throw IoError{"creating directory", path, ENOTDIR};
    return;
  }
  if (found.err != ENOENT) throw IoError{"creating directory", path, found.err};
  std::string parent = parentOf(trimmed);
  if (!madeDirectory(fs, parent)) {
    FoundFile dir = probePath(parent, true);
    if (dir.err) throw IoError{"creating directory", path, dir.err};
    if (!dir.directory) throw IoError{"creating directory", path, ENOTDIR};
    if (int err = writeRefusal(parent)) throw IoError{"creating directory", path, err};
  }
  fs.overlay.directories.push_back(absolutePath(trimmed));
}

std::vector<const OverlayFile*> overlayFiles(const FileSystem& fs) {
  std::vector<const OverlayFile*> list;
  for (const std::string& key : fs.overlay.order) list.push_back(&fs.overlay.files.at(key));
  return list;
}

}  // namespace twin
