// The fault seam and the failure report of the file layer, the same on
// every platform.
#include "platform/file_faults.h"

#include "platform/dos_path.h"

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace twin {

namespace file_seam {

// Throws the failure of one operation on a file.
// A relative path is reported with the current directory in front, so that
// the report says which file it was.
[[noreturn]] void fail(const char* op, const std::string& path, int err) {
#ifdef _WIN32
  if (!path.empty()) throw IoError{op, absolutePath(path), err};
#else
  if (!path.empty() && path[0] != '/') {
    char buf[4096];
    if (getcwd(buf, sizeof buf)) throw IoError{op, std::string(buf) + "/" + path, err};
  }
#endif
  throw IoError{op, path, err};
}

}  // namespace file_seam

using namespace file_seam;

void countOperation(FileSystem& fs, FileOp op, const char* what, const std::string& path) {
  checkFault(fs, op, what, path);
}

void failOperation(const char* what, const std::string& path, int err) { fail(what, path, err); }

// Formats the report line of a failed operation.
std::string ioErrorText(const IoError& e) {
  if (e.op.empty()) return e.detail;
  std::string text = "I/O error ";
  if (e.err != 0) text += std::to_string(e.err) + " (" + std::strerror(e.err) + ") ";
  text += e.op + " " + e.path;
  if (!e.detail.empty()) text += ": " + e.detail;
  return text;
}

// Reads the fault plan from TWINWARD_FAULT; a malformed value sets none.
void loadFaultPlanFromEnv(FileSystem& fs) {
#ifdef TWIN_FAULTS
  const char* v = std::getenv("TWINWARD_FAULT");
  if (!v) return;
  std::string_view rest(v);
  // Takes a positive decimal number off the front of rest.
  auto number = [&rest](long& out) {
    auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), out);
    if (ec != std::errc{} || out <= 0) return false;
    rest.remove_prefix(static_cast<size_t>(ptr - rest.data()));
    return true;
  };
  FaultPlan plan;
  if (!number(plan.failAt)) return;
  if (!rest.empty()) {
    if (rest == ":short") {
      plan.shortIo = true;
    } else {
      long err = 0;
      if (rest[0] != ':') return;
      rest.remove_prefix(1);
      if (!number(err) || err > 4095) return;
      plan.err = static_cast<int>(err);
      if (rest == ":p" || rest == ":persistent")
        plan.persistent = true;
      else if (!rest.empty())
        return;
    }
  }
  fs.faults = plan;
#else
  (void)fs;
#endif
}

}  // namespace twin
