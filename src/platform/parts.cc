/*
 * Runs numbered parts on new threads and the calling one, keeping each part's exception in its own
 * slot until every thread is joined, since one escaping a thread would end the process.
 */
#include "platform/parts.h"

#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace twin {

void runInParts(size_t n, const std::function<void(size_t)>& work) {
  std::vector<std::exception_ptr> failures(n);
  auto guarded = [&](size_t part) {
    try {
      work(part);
    } catch (...) {
      failures[part] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(n);  // so that only a thread's start can fail below
  size_t started = 1;
  try {
    for (; started < n; ++started) threads.emplace_back(guarded, started);
  } catch (const std::system_error&) {
  }
  if (n > 0) guarded(0);
  // If n is 4 and thread 2 fails to start, started stays 2, so parts 2 and 3 run here.
  for (size_t part = started; part < n; ++part) guarded(part);
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& e : failures)
    if (e) std::rethrow_exception(e);
}

}  // namespace twin
