#include "toolbox/message_files.h"

#include <cerrno>
#include <utility>
#include <vector>

#include "config/builtin_messages.h"
#include "frame/terminal_text.h"
#include "platform/directories.h"
#include "platform/dos_path.h"
#include "toolbox/board_folder.h"

namespace twin {

namespace {

// Writes one new text under a name nothing holds yet.  A write that fails
// (a full disk) removes what it made, so that no empty or partial text is
// left for the checker to take as the sysop's own.
void writeNewText(FileSystem& fs, const std::string& path, const std::string& bytes) {
  File f = createExclusive(fs, path);
  try {
    FileGuard guard{f};
    writeAll(fs, f, bytes.data(), bytes.size());
    syncFile(fs, f);
    closeFile(fs, f);
  } catch (const IoError&) {
    try {
      removeFile(fs, path);
    } catch (const IoError&) {
    }
    throw;
  }
}

}  // namespace

// Creates each missing file exclusively, so that a file made meanwhile by
// someone else is refused rather than overwritten.  A name that something
// other than a file holds (a FIFO, a folder) is refused before any file is
// written, in a dry run too.
std::string writeMissingTexts(FileSystem& fs, const HostPaths& paths, bool dryRun) {
  const Text dir = textDir(paths);
  std::vector<std::string> have, made;
  std::vector<std::pair<const BuiltInMessage*, std::string>> missing;
  for (const BuiltInMessage& m : builtInMessages()) {
    std::string found = findHostFile(fs, m.file, dir);
    if (!found.empty()) {
      // Opened as the checker opens it, so that a FIFO or a device under the
      // name is refused here as it would be there.
      File f = openFile(fs, found, OpenMode::Read);
      closeFile(fs, f);
      have.push_back(glyphText(found));
      continue;
    }
    std::string path = hostCreatePath(fs, dir, m.file);
    if (lookupPath(fs, path)) throw IoError{"creating", path, EEXIST};
    missing.emplace_back(&m, path);
  }
  // The folder is the host's; one that is not there means SYSPATHS.CFG
  // names it wrongly or it is yet to be made, which only the sysop knows.
  if (!missing.empty()) {
    std::string folder = missing.front().second.substr(0, missing.front().second.rfind('/') + 1);
    if (!isDirectory(fs, folder))
      throw ToolError{"the text folder " + glyphText(absolutePath(folder)) +
                      " that SYSPATHS.CFG names is not there: make it, then run texts again"};
  }
  for (const auto& [m, path] : missing) {
    writeNewText(fs, path, messageFileBytes(m->lines));
    made.push_back(glyphText(absolutePath(path)));
  }
  std::string out;
  if (!made.empty()) {
    out += dryRun ? "Would write the built-in texts (--dry-run: nothing written):\n"
                  : "Wrote the built-in texts, to edit (the checker uses them in place of its own):\n";
    for (const std::string& p : made) out += "  " + p + "\n";
  }
  if (!have.empty()) {
    out += "The board has these already (left as they are):\n";
    for (const std::string& p : have) out += "  " + p + "\n";
  }
  return out;
}

}  // namespace twin
