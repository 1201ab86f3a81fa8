#include "lister/confirm_ahead.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "scan/dupe_scan.h"

namespace twin {

namespace {

// Visits with at least this many candidates go ahead; smaller ones cost
// less than handing them over.
constexpr size_t kAheadCandidates = 256;

// Visits with more candidates than this are left to the walk, which writes
// their lines out in blocks instead of holding them all.
constexpr size_t kAheadMostCandidates = 1 << 16;

// The most candidates the visits ahead may have together (what the report
// prepares for them takes some 100 bytes each), and how many visits each
// worker may have waiting.
constexpr size_t kWindowCandidates = size_t(1) << 17;
constexpr size_t kVisitsPerWorker = 2;

// Visits looked at for the window at one time.
constexpr size_t kConsiderAtOnce = 4096;

bool goesAhead(size_t candidates) { return candidates >= kAheadCandidates && candidates <= kAheadMostCandidates; }

// Confirms and prepares one visit; a failure is kept for the walk.
void compute(const AheadPool& pool, AheadVisit& a, std::vector<uint32_t>& candidates) {
  try {
    const UserView& view = *pool.view;
    confirmVisit(*pool.config, view, a.visit, candidates, a.dupes);
    a.lines.used = 0;
    if (pool.prepare && !a.dupes.empty()) {
      const UserRecord account = recordOf(view.fields[a.visit]);
      pool.prepare(ListEntry{view.visits[a.visit], &account, a.dupes, &view}, a.lines);
    }
  } catch (...) {
    a.failure = std::current_exception();
  }
}

// Queues the next big visits while the window has room; the lock is held.
void fillWindow(AheadPool& pool) {
  const UserView& view = *pool.view;
  const size_t most = kVisitsPerWorker * pool.threads.size();
  const size_t end = std::min(view.visits.size(), pool.consideredTo + kConsiderAtOnce);
  while (pool.window.size() < most && pool.consideredTo < end) {
    const size_t i = pool.consideredTo;
    const size_t bound = candidateBound(view, i);
    if (goesAhead(bound)) {
      if (!pool.window.empty() && pool.windowCandidates + bound > kWindowCandidates) break;
      AheadVisit& a = pool.window.emplace_back();
      a.visit = i;
      if (!pool.spareLines.empty()) {
        a.lines = std::move(pool.spareLines.back());
        pool.spareLines.pop_back();
      }
      if (!pool.spareDupes.empty()) {
        a.dupes = std::move(pool.spareDupes.back());
        pool.spareDupes.pop_back();
      }
      pool.windowCandidates += bound;
    }
    ++pool.consideredTo;
  }
  pool.work.notify_all();
}

// Drops the first visit of the window, which no worker is on, keeping its
// buffers for the next ones.
void dropFirst(AheadPool& pool) {
  AheadVisit& a = pool.window.front();
  pool.windowCandidates -= candidateBound(*pool.view, a.visit);
  pool.spareLines.push_back(std::move(a.lines));
  pool.spareDupes.push_back(std::move(a.dupes));
  pool.window.pop_front();
}

// The first visit no one has begun, or null.
AheadVisit* firstQueued(AheadPool& pool) {
  for (AheadVisit& a : pool.window)
    if (a.state == AheadVisit::State::Queued) return &a;
  return nullptr;
}

void workLoop(AheadPool& pool) {
  std::vector<uint32_t> candidates;
  std::unique_lock<std::mutex> l(pool.lock);
  for (;;) {
    AheadVisit* next = nullptr;
    pool.work.wait(l, [&] {
      if (pool.stopping) return true;
      next = pool.held ? nullptr : firstQueued(pool);
      return next != nullptr;
    });
    if (pool.stopping) return;
    next->state = AheadVisit::State::Working;
    ++pool.working;
    l.unlock();
    compute(pool, *next, candidates);
    l.lock();
    next->state = AheadVisit::State::Done;
    --pool.working;
    pool.done.notify_all();
  }
}

}  // namespace

// The subject is folded once; the candidates are visits, ascending.
void confirmVisit(const BoardSettings& config, const UserView& view, size_t v, std::vector<uint32_t>& candidates,
                  std::vector<ListedDupe>& dupes) {
  dupes.clear();
  candidateVisits(view, v, candidates);
  if (candidates.empty()) return;
  const CompactSubject subject = compactSubject(config, view.fields[v]);
  for (uint32_t c : candidates) {
    const CompactAccount& account = view.fields[c];
    if (account.level <= 0) continue;
    if (const ReasonMask reasons = compactReasons(subject, account)) dupes.push_back({uint32_t(c), reasons});
  }
}

AheadPool::~AheadPool() {
  {
    std::lock_guard<std::mutex> l(lock);
    stopping = true;
  }
  work.notify_all();
  for (std::thread& t : threads) t.join();
}

// One worker fewer than the threads: the walk is the last one.  A worker
// the system will not start leaves the work to the others (or to the
// walk alone).
void startAhead(AheadPool& pool, const BoardSettings& config, const UserView& view, int threads,
                std::function<void(const ListEntry&, LineBlock&)> prepare) {
  pool.config = &config;
  pool.view = &view;
  pool.prepare = std::move(prepare);
  try {
    for (int k = 1; k < threads; ++k) pool.threads.emplace_back(workLoop, std::ref(pool));
  } catch (const std::system_error&) {
  }
}

namespace {

// Whether visit v goes ahead.  The visits below consideredTo that go ahead
// were all queued, and stay in the window until the walk takes or passes
// them, so for those the window tells without counting the candidates
// again.  Only the walk's thread changes the window's visits and
// consideredTo, so it may read them without the lock.
bool visitGoesAhead(const AheadPool& pool, size_t v) {
  if (v < pool.consideredTo)
    return std::any_of(pool.window.begin(), pool.window.end(), [v](const AheadVisit& a) { return a.visit == v; });
  return goesAhead(candidateBound(*pool.view, v));
}

}  // namespace

// Visits before v that the walk did not take (it passed them) are dropped
// once no worker is on them.
bool takeAhead(AheadPool& pool, size_t v, std::vector<ListedDupe>& dupes, LineBlock& lines) {
  if (pool.threads.empty() || !visitGoesAhead(pool, v)) return false;
  std::unique_lock<std::mutex> l(pool.lock);
  while (!pool.window.empty() && pool.window.front().visit < v) {
    pool.done.wait(l, [&] { return pool.window.front().state != AheadVisit::State::Working; });
    dropFirst(pool);
  }
  pool.consideredTo = std::max(pool.consideredTo, v);
  fillWindow(pool);
  if (pool.window.empty() || pool.window.front().visit != v) return false;
  AheadVisit& a = pool.window.front();
  if (a.state == AheadVisit::State::Queued) {
    a.state = AheadVisit::State::Working;
    ++pool.working;
    l.unlock();
    compute(pool, a, pool.candidates);
    l.lock();
    a.state = AheadVisit::State::Done;
    --pool.working;
  } else {
    pool.done.wait(l, [&] { return a.state == AheadVisit::State::Done; });
  }
  const std::exception_ptr failure = a.failure;
  std::swap(a.dupes, dupes);
  std::swap(a.lines, lines);
  dropFirst(pool);
  fillWindow(pool);
  if (failure) std::rethrow_exception(failure);
  return true;
}

void holdAhead(AheadPool& pool) {
  std::unique_lock<std::mutex> l(pool.lock);
  pool.held = true;
  pool.done.wait(l, [&] { return pool.working == 0; });
}

void releaseAhead(AheadPool& pool, bool rebuilt) {
  {
    std::lock_guard<std::mutex> l(pool.lock);
    if (rebuilt) {
      // The results and their sizes belong to the old view.
      for (AheadVisit& a : pool.window) {
        pool.spareLines.push_back(std::move(a.lines));
        pool.spareDupes.push_back(std::move(a.dupes));
      }
      pool.window.clear();
      pool.windowCandidates = 0;
      pool.consideredTo = 0;
    }
    pool.held = false;
  }
  pool.work.notify_all();
}

}  // namespace twin
