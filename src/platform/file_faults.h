// The fault seam of the file layer, shared by its platform files: every
// operation is counted and checked here, and fails here in a test build.
#pragma once

#include <cstddef>
#include <string>

#include "platform/files.h"

namespace twin::file_seam {

// What the fault seam decided for one counted operation.
enum class Fault { None, Fail, Short };

#ifdef TWIN_FAULTS
// Counts one operation and says whether the plan makes it fail or come up
// short.  A short plan only changes reads and writes; other operations
// pass through, as a partial transfer means nothing for them.
inline Fault countOp(FileSystem& fs, FileOp op) {
  FaultPlan& p = fs.faults;
  ++p.count;
  if (p.failAt <= 0) return Fault::None;
  bool hit = p.persistent ? p.count >= p.failAt : p.count == p.failAt;
  if (!hit) return Fault::None;
  if (!p.shortIo) return Fault::Fail;
  return (op == FileOp::Read || op == FileOp::Write) ? Fault::Short : Fault::None;
}
#else
// Without the seam no operation is ever made to fail.
inline Fault countOp(FileSystem&, FileOp) { return Fault::None; }
#endif

// Throws the failure of one operation on a file (a relative path with the
// current directory in front).
[[noreturn]] void fail(const char* op, const std::string& path, int err);

// Counts an operation and throws when the plan fails it; returns whether
// a read or write should come up short.
inline bool checkFault(FileSystem& fs, FileOp op, const char* what, const std::string& path) {
  Fault f = countOp(fs, op);
  if (f == Fault::Fail) fail(what, path, fs.faults.err);
  return f == Fault::Short;
}

// Half of a request, so a short transfer is always at least one byte less
// when the request allows it.
inline size_t shortened(size_t n) { return n > 1 ? n / 2 : n; }

// The one write loop of every platform: hands all n bytes from p to part
// (which writes at most ask bytes of them, the first being byte done, and
// returns how many it wrote, at least one, or throws) until every byte is
// written.  A short fault lasts for the whole call: each part is asked for
// half of what is left, and the loop still has to deliver every byte.
template <class Part>
void writeEveryByte(const void* p, size_t n, bool shortWrites, Part part) {
  const auto* bytes = static_cast<const char*>(p);
  size_t done = 0;
  while (done < n) {
    size_t ask = n - done;
    if (shortWrites) ask = shortened(ask);
    done += part(bytes + done, ask, done);
  }
}

}  // namespace twin::file_seam
