// The dry run's overlay against the disk: each script of file operations
// runs for real in one folder and dry in an identical one.  Every read,
// size and failure must come out the same, the overlay must end holding
// what the real run left on disk, and the dry folder must stay untouched,
// with no descriptor ever open for writing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "platform/dos_path.h"
#include "platform/files.h"
#include "support/board.h"

namespace twin {
namespace {

namespace fsys = std::filesystem;

// One side of a comparison: its file system, its folder and what it saw.
struct Side {
  // Each side has a FileSystem of its own, so the dry run started on one leaves the other working
  // on the disk.
  FileSystem fs;
  std::string dir;
  // Compared as a whole between the sides, so nothing that differs between two folders, such as a
  // path, an inode or a time, may go in.
  std::string trace;
  bool dry = false;

  std::string path(const std::string& name) const { return dir + "/" + name; }

  // Runs one step; a failure is traced as its operation and errno.
  void step(const std::string& what, const std::function<std::string()>& f) {
    // The label goes in before f runs, so a failure lands behind the step it belongs to. An
    // exception other than IoError passes through and ends the test.
    trace += what + ": ";
    try {
      trace += f();
    } catch (const IoError& e) {
      // e.path is left out, since the two folders have different names and the traces would never
      // match.
      trace += "failed " + e.op + " " + std::to_string(e.err);
    }
    trace += "\n";
  }

  // Checks that a descriptor of a dry run is open for reading only (on
  // Windows: that its handle refuses even an empty write).
  std::string opened(const File& f) {
    // The real side needs descriptors that write, so it is not checked; both sides return the same
    // word to keep the traces alike.
    if (dry) {
#ifdef _WIN32
      // With no bytes to write, even a handle that accepts the call leaves the file as it was.
      DWORD put = 0;
      EXPECT_FALSE(WriteFile(reinterpret_cast<HANDLE>(_get_osfhandle(f.fd)), "", 0, &put, nullptr)) << f.path;
#else
      // F_GETFL returns the access mode together with status flags such as O_APPEND, so it is
      // masked before comparing.
      EXPECT_EQ(O_RDONLY, ::fcntl(f.fd, F_GETFL) & O_ACCMODE) << f.path;
#endif
    }
    return "opened";
  }

  // Reads by offset, so the position a script has set stays put. Cutting the buffer to what
  // arrived makes a short read show instead of being padded with zeros, and the quotes make an
  // empty file visible.
  std::string readAll(File& f) {
    std::string s(fileSize(fs, f), '\0');
    size_t got = readAt(fs, f, 0, s.data(), s.size());
    return "\"" + s.substr(0, got) + "\"";
  }
};

struct Script {
  const char* name;
  // The same function runs once for each side, so whatever a script remembers must live in its own
  // locals or in the Side.
  std::function<void(Side&)> run;
};

void writeText(Side& s, File& f, const std::string& text) { writeAll(s.fs, f, text.data(), text.size()); }

// Each script starts from what makeFolder leaves: EXISTING.TXT with ten digits and an empty SUB.
// The tests are named by position here, so inserting a script renumbers those after it.
const Script kScripts[] = {
    {"create a new file, write, read it back through a second handle",
     [](Side& s) {
       File f;
       // The comma operator makes the lambda one expression: f is assigned first, then its
       // descriptor is checked and the word for the trace returned.
       s.step("create", [&] { return f = createFile(s.fs, s.path("S4.DUP")), s.opened(f); });
       s.step("write", [&] { return writeText(s, f, "line one\r\n"), std::to_string(fileSize(s.fs, f)); });
       // f is still open here, so its bytes must be visible to a second handle before any close.
       s.step("reopen", [&] {
         File g = openFile(s.fs, s.path("S4.DUP"), OpenMode::Read);
         std::string r = s.opened(g) + " " + s.readAll(g);
         closeFile(s.fs, g);
         return r;
       });
       s.step("close", [&] { return closeFile(s.fs, f), "closed"; });
     }},
    {"empty an existing file and write it anew",
     [](Side& s) {
       s.step("create", [&] {
         File f = createFile(s.fs, s.path("EXISTING.TXT"));
         // The size is taken before the new text is written, so it shows whether the ten old bytes
         // went at creation.
         std::string r = std::to_string(fileSize(s.fs, f));
         writeText(s, f, "new");
         closeFile(s.fs, f);
         return r;
       });
       s.step("read", [&] { return readWholeFile(s.fs, s.path("EXISTING.TXT"), OpenMode::Read); });
     }},
    {"open or create: a missing file appears empty, an existing one keeps its bytes",
     [](Side& s) {
       // makeFolder does not create RESTRICT.CBV, so the first round meets a missing file and ends
       // with "+", while the second ends with "0123456789+".
       for (const char* name : {"RESTRICT.CBV", "EXISTING.TXT"}) {
         s.step(name, [&] {
           File f = openOrCreateFile(s.fs, s.path(name));
           std::string r = s.opened(f) + " " + s.readAll(f);
           // readAll does not move the position, so without this seek the plus would not land
           // behind the bytes already there.
           seekToEnd(s.fs, f);
           writeText(s, f, "+");
           closeFile(s.fs, f);
           return r + " " + readWholeFile(s.fs, s.path(name), OpenMode::Read);
         });
       }
     }},
    {"records rewritten in place and at an offset, a gap written past the end, the file cut",
     [](Side& s) {
       File f;
       s.step("open", [&] { return f = openFile(s.fs, s.path("EXISTING.TXT"), OpenMode::ReadWrite), s.opened(f); });
       // Turns 0123456789 into 01XY456789; the write ends at position 4, so the read gets 456.
       s.step("overwrite", [&] {
         seekTo(s.fs, f, 2);
         writeText(s, f, "XY");
         char buf[3] = {};
         readExact(s.fs, f, buf, 3);  // reads on from the position the write left
         return std::string(buf, 3);
       });
       // The file becomes 01XY456W89, and the read from position 0 still gets 01.
       s.step("write at an offset", [&] {
         seekTo(s.fs, f, 0);
         writeAt(s.fs, f, 7, "W", 1);
         char buf[2] = {};
         readExact(s.fs, f, buf, 2);  // the position stays where it was
         return std::string(buf, 2) + " " + s.readAll(f);
       });
       // The file has 10 bytes, so writing at 20 makes it 21 long, and the gap from 10 to 19 reads
       // as zero bytes.
       s.step("past the end", [&] {
         seekTo(s.fs, f, 20);
         writeText(s, f, "Z");
         return s.readAll(f);
       });
       // Leaves 01XY4, the five bytes the next two steps count on.
       s.step("cut", [&] { return truncateAt(s.fs, f, 5), s.readAll(f); });
       // From position 3 of five bytes, one read gets two bytes and the other none; reaching the
       // end is no failure.
       s.step("read past the end", [&] {
         seekTo(s.fs, f, 3);
         char buf[8];
         return std::to_string(readSome(s.fs, f, buf, sizeof buf)) + " " + std::to_string(readSome(s.fs, f, buf, 8));
       });
       // One byte is left at position 4 where four are wanted, so readExact throws and the step is
       // traced as a failure.
       s.step("short record", [&] {
         seekTo(s.fs, f, 4);
         char buf[4];
         readExact(s.fs, f, buf, 4);
         return "read";
       });
       s.step("close", [&] { return closeFile(s.fs, f), "closed"; });
     }},
    {"a change shows in the stamp and in a handle opened before it",
     [](Side& s) {
       File before = openFile(s.fs, s.path("EXISTING.TXT"), OpenMode::ReadWrite);
       // Taken before the other handle writes. Stamps are compared within one side and only the
       // outcome is traced, because inodes and times differ between the folders.
       FileStamp old = fileStamp(s.fs, before);
       s.step("write through another handle", [&] {
         File w = openFile(s.fs, s.path("EXISTING.TXT"), OpenMode::ReadWrite);
         seekToEnd(s.fs, w);
         writeText(s, w, "more");
         closeFile(s.fs, w);
         return "written";
       });
       s.step("seen before", [&] {
         FileStamp now = fileStamp(s.fs, before);
         // Ten bytes and the four of "more" give a size of 14, seen through the handle that was
         // opened first.
         return s.readAll(before) + (now == old ? " same stamp" : " new stamp") + " size " + std::to_string(now.size);
       });
       s.step("path names it", [&] {
         return std::string(pathNamesFile(s.fs, before, s.path("EXISTING.TXT")) ? "yes" : "no");
       });
       closeFile(s.fs, before);
     }},
    {"failures: a missing file, a missing folder, a folder as a file, an existing exclusive name",
     [](Side& s) {
       // In these steps the word after the comma is reached only if the call does not throw, so an
       // unexpected success shows in the trace.
       s.step("open missing", [&] { return openFile(s.fs, s.path("NONE.DAT"), OpenMode::Read), "opened"; });
       s.step("create in a missing folder", [&] { return createFile(s.fs, s.path("NO/S4.DUP")), "created"; });
       s.step("create a folder", [&] { return createFile(s.fs, s.path("SUB")), "created"; });
       s.step("open a folder", [&] { return openFile(s.fs, s.path("SUB"), OpenMode::ReadWrite), "opened"; });
       s.step("exclusive over a file", [&] { return createExclusive(s.fs, s.path("EXISTING.TXT")), "created"; });
       s.step("rename a missing file", [&] { return renameFile(s.fs, s.path("NONE"), s.path("X")), "renamed"; });
       s.step("remove a missing file", [&] { return removeFile(s.fs, s.path("NONE")), "removed"; });
     }},
    {"a replacement written, synced and renamed over the original",
     [](Side& s) {
       File original = openFile(s.fs, s.path("EXISTING.TXT"), OpenMode::ReadWrite);
       // Held across the rename, to ask afterwards whether the path still leads to the file it
       // named before.
       File old = openFile(s.fs, s.path("EXISTING.TXT"), OpenMode::Read);
       s.step("replace", [&] {
         File r = createReplacement(s.fs, original, s.path("EXISTING.NEW"));
         writeText(s, r, "replaced");
         // The bytes are synced before the rename, so that the final name does not come to stand
         // for data that has not reached the disk.
         syncFile(s.fs, r);
         closeFile(s.fs, r);
         renameFile(s.fs, s.path("EXISTING.NEW"), s.path("EXISTING.TXT"));
         return readWholeFile(s.fs, s.path("EXISTING.TXT"), OpenMode::Read);
       });
       s.step("old name gone", [&] { return readWholeFile(s.fs, s.path("EXISTING.NEW"), OpenMode::Read); });
       // The open handle stays with the replaced file while the path leads to the new one, so the
       // expected answer is "replaced".
       s.step("old handle", [&] {
         return std::string(pathNamesFile(s.fs, old, s.path("EXISTING.TXT")) ? "still named" : "replaced");
       });
       s.step("exclusive new", [&] {
         File f = createExclusive(s.fs, s.path("MSG.NEW"));
         closeFile(s.fs, f);
         return "created";
       });
       // The name from the step before still exists, though in the dry run not on disk, so this
       // creation must fail; after the removal the open must fail too.
       s.step("exclusive again", [&] { return createExclusive(s.fs, s.path("MSG.NEW")), "created"; });
       s.step("remove", [&] { return removeFile(s.fs, s.path("MSG.NEW")), "removed"; });
       s.step("open removed", [&] { return openFile(s.fs, s.path("MSG.NEW"), OpenMode::Read), "opened"; });
       closeFile(s.fs, old);
       closeFile(s.fs, original);
     }},
    {"folders made and a file created in them",
     [](Side& s) {
       s.step("make", [&] { return makeDirectories(s.fs, s.path("WATCH/STATE")), "made"; });
       // In the dry run the folders of the first call are not on disk, yet this call and the
       // creation inside must go as if they were.
       s.step("again", [&] { return makeDirectories(s.fs, s.path("WATCH/STATE")), "made"; });
       // EXISTING.TXT is a file and can hold no folder, so this must fail alike on both sides.
       s.step("over a file", [&] { return makeDirectories(s.fs, s.path("EXISTING.TXT/SUB")), "made"; });
       s.step("create inside", [&] {
         File f = createFile(s.fs, s.path("WATCH/STATE/LAST"));
         writeText(s, f, "7");
         syncFile(s.fs, f);
         closeFile(s.fs, f);
         syncDirectory(s.fs, s.path("WATCH/STATE"));
         return readWholeFile(s.fs, s.path("WATCH/STATE/LAST"), OpenMode::Read);
       });
     }},
    {"locks are taken and released", [](Side& s) {
       // Shows only that the calls go through alike on both sides, not that the lock keeps anyone
       // out.
       s.step("lock", [&] {
         File f = openFile(s.fs, s.path("EXISTING.TXT"), OpenMode::ReadWrite);
         lockFile(s.fs, f);
         unlockFile(s.fs, f);
         closeFile(s.fs, f);
         return "done";
       });
     }},
};

std::string makeFolder() {
  // mkdtemp writes the name it chose over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/twin_dry_XXXXXX";
  EXPECT_NE(::mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  test::writeFileBytes(dir + "/EXISTING.TXT", "0123456789");
  fsys::create_directory(dir + "/SUB");
  return dir;
}

// The folder as the overlay says a real run would leave it.
test::FileTree overlaid(const Side& s, test::FileTree tree) {
  for (const OverlayFile* f : overlayFiles(s.fs)) {
    // Overlay paths are made relative to the folder, with forward slashes, to match the keys of
    // the tree.
    std::string rel = fsys::relative(absolutePath(f->path), s.dir).generic_string();
    // A file that no longer exists in the overlay leaves the tree. One both made and removed in
    // the dry run was never in it, and erasing it does nothing.
    if (f->exists) tree[rel].bytes = f->bytes;
    else tree.erase(rel);
  }
  // The two runs write at different times, so times are zeroed here and in the tree this is
  // compared with.
  for (auto& [rel, state] : tree) state.modifiedNs = 0;
  return tree;
}

// GoogleTest finds this through the namespace of Script and prints the name instead of the
// object's raw bytes.
void PrintTo(const Script& s, std::ostream* os) { *os << s.name; }

class DryFiles : public ::testing::TestWithParam<Script> {};

TEST_P(DryFiles, GoesAsOnDiskAndLeavesTheDiskAlone) {
  Side real, dry;
  real.dir = makeFolder();
  dry.dir = makeFolder();
  dry.dry = true;
  // Must come before the first operation on dry.fs, which would otherwise reach the disk.
  startDryRun(dry.fs);
  test::FileTree untouched = test::snapshotTree(dry.dir);

  GetParam().run(real);
  GetParam().run(dry);
  EXPECT_EQ(real.trace, dry.trace);
  // Times are kept in this comparison, so even a rewrite with the same bytes would show.
  EXPECT_EQ(untouched, test::snapshotTree(dry.dir));
  test::FileTree onDisk = test::snapshotTree(real.dir);
  for (auto& [rel, state] : onDisk) state.modifiedNs = 0;
  EXPECT_EQ(onDisk, overlaid(dry, untouched));

  fsys::remove_all(real.dir);
  fsys::remove_all(dry.dir);
}

// A file emptied for showing: the real run writes it; the dry run keeps its
// size, its line count, its first lines and a digest, never its bytes,
// neither the old ones nor the new ones.
TEST(ShownFile, KeepsWhatTheReportShowsAndNoBytes) {
  std::string text;
  for (int i = 1; i <= 25; ++i) text += "line " + std::to_string(i) + "\r\n";
  // The last line has no line end, hence 25 line ends and an open line below.
  text += "open end";
  uint64_t digest = 14695981039346656037u;
  // The cast keeps a negative char from spreading its sign bits over the digest, and the unsigned
  // product wraps at 64 bits.
  for (char c : text) digest = (digest ^ uint8_t(c)) * 1099511628211u;
  std::string head;
  // Twenty of the 25 lines, so the head must stop before the text does.
  for (int i = 1; i <= 20; ++i) head += "line " + std::to_string(i) + "\r\n";

  for (bool dry : {false, true}) {
    SCOPED_TRACE(dry ? "dry" : "real");
    Side s;
    s.dir = makeFolder();
    if (dry) startDryRun(s.fs);
    for (const char* name : {"EXISTING.TXT", "NEW.TXT"}) {
      // Taken before the file is opened and emptied: 10 for EXISTING.TXT, 0 for the file not yet
      // there.
      const uint64_t was = std::string(name) == "NEW.TXT" ? 0 : test::readFileBytes(s.path(name)).size();
      File f = openOrCreateFile(s.fs, s.path(name));
      emptyForShowing(s.fs, f);
      for (size_t at = 0; at < text.size(); at += 7)
        writeAll(s.fs, f, text.data() + at, std::min<size_t>(7, text.size() - at));
      EXPECT_EQ(text.size(), fileSize(s.fs, f));
      if (dry) {
        char c;
        // The dry run has no bytes to give back or to cut, so both calls must fail rather than
        // invent an answer.
        EXPECT_THROW(readAt(s.fs, f, 0, &c, 1), IoError);
        EXPECT_THROW(truncateAt(s.fs, f, 3), IoError);
      }
      closeFile(s.fs, f);
      if (!dry) {
        EXPECT_EQ(text, test::readFileBytes(s.path(name)));
        continue;
      }
      EXPECT_EQ(std::string(name) == "NEW.TXT" ? "" : "0123456789", test::readFileBytes(s.path(name)));
      const OverlayFile* e = nullptr;
      for (const OverlayFile* o : overlayFiles(s.fs))
        if (o->path == s.path(name)) e = o;
      // Stops the test before a null entry is read below.
      ASSERT_NE(nullptr, e);
      EXPECT_TRUE(e->shown);
      EXPECT_EQ("", e->bytes);
      EXPECT_EQ("", e->before);
      EXPECT_EQ(was, e->text.beforeSize);
      EXPECT_EQ(text.size(), e->text.size);
      EXPECT_EQ(25u, e->text.lineEnds);
      EXPECT_TRUE(e->text.openLine);
      EXPECT_EQ(head, e->text.head);
      EXPECT_EQ(digest, e->text.digest);
    }
    fsys::remove_all(s.dir);
  }
}

// GoogleTest allows only letters, digits and underscores in these names, so the index is used and
// not the script's description.
INSTANTIATE_TEST_SUITE_P(Scripts, DryFiles, ::testing::ValuesIn(kScripts),
                         [](const ::testing::TestParamInfo<Script>& i) { return "script" + std::to_string(i.index); });

}  // namespace
}  // namespace twin
