// Work split into parts that run side by side on threads of their own.
#pragma once

#include <cstddef>
#include <functional>

namespace twin {

// Runs work(0) .. work(n - 1): part 0 on this thread, the others each on a
// thread of its own.  A part whose thread the system will not start runs
// on this thread after part 0, so the parts' results are the same either
// way.  Returns when every part has ended, rethrowing the first failure of
// a part (by part number) then.
void runInParts(size_t n, const std::function<void(size_t)>& work);

}  // namespace twin
