#include "lister/confirm_ahead.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "scan/dupe_scan.h"

namespace twin {

namespace {

// Visits with at least this many candidates go ahead one by one; smaller
// ones cost less than handing them over, and go ahead in batches.
constexpr size_t kAheadCandidates = 256;

// Visits with more candidates than this are left to the walk, which writes
// their lines out in blocks instead of holding them all.
constexpr size_t kAheadMostCandidates = 1 << 16;

// The most candidates the visits ahead may have together (what the report
// prepares for them takes some 100 bytes each), and how many visits or
// batches each worker may have waiting.
constexpr size_t kWindowCandidates = size_t(1) << 17;
constexpr size_t kVisitsPerWorker = 2;

// A batch holds up to this many visits, and visits of up to this many
// candidates together.
constexpr size_t kBatchVisits = 512;
constexpr size_t kBatchCandidates = 8192;

// Visits looked at for the window at one time.
constexpr size_t kConsiderAtOnce = 4096;

bool goesAlone(size_t candidates) { return candidates >= kAheadCandidates && candidates <= kAheadMostCandidates; }

// Confirms one visit into a's dupes and prepares its lines after a's.
void computeOne(const AheadPool& pool, AheadVisit& a, size_t v, std::vector<uint32_t>& candidates,
                std::vector<ListedDupe>& dupes) {
  const UserView& view = *pool.view;
  confirmVisit(*pool.config, view, v, candidates, dupes);
  if (pool.prepare && !dupes.empty()) {
    const UserRecord account = recordOf(view.fields[v]);
    pool.prepare(ListEntry{view.visits[v], &account, dupes, &view}, a.lines);
  }
}

// Confirms and prepares one visit, or a batch one visit after the other; a
// failure is kept for the walk, with the visit it came at.
void compute(const AheadPool& pool, AheadVisit& a, std::vector<uint32_t>& candidates,
             std::vector<ListedDupe>& room) {
  a.lines.used = 0;
  a.dupeEnds.clear();
  a.lineEnds.clear();
  size_t v = a.visit;
  try {
    if (!a.batch) {
      computeOne(pool, a, v, candidates, a.dupes);
      return;
    }
    a.dupes.clear();
    for (; v < a.last; ++v) {
      computeOne(pool, a, v, candidates, room);
      a.dupes.insert(a.dupes.end(), room.begin(), room.end());
      a.dupeEnds.push_back(uint32_t(a.dupes.size()));
      a.lineEnds.push_back(a.lines.used);
    }
  } catch (...) {
    a.failure = std::current_exception();
    a.failedAt = v;
  }
}

// A new entry of the window for visit i, with spare buffers.
AheadVisit& queueNew(AheadPool& pool, size_t i, size_t bound, bool batch) {
  AheadVisit& a = pool.window.emplace_back();
  a.visit = i;
  a.last = i + 1;
  a.batch = batch;
  a.candidates = bound;
  if (!pool.spareLines.empty()) {
    a.lines = std::move(pool.spareLines.back());
    pool.spareLines.pop_back();
  }
  if (!pool.spareDupes.empty()) {
    a.dupes = std::move(pool.spareDupes.back());
    pool.spareDupes.pop_back();
  }
  return a;
}

// Queues the next visits while the window has room: a big visit alone, the
// visits of small groups added to the batch at the window's end while no
// worker has begun it; the lock is held.
void fillWindow(AheadPool& pool) {
  const UserView& view = *pool.view;
  const size_t most = kVisitsPerWorker * pool.threads.size();
  const size_t end = std::min(view.visits.size(), pool.consideredTo + kConsiderAtOnce);
  bool queued = false;
  while (pool.consideredTo < end) {
    const size_t i = pool.consideredTo;
    const size_t bound = candidateBound(view, i);
    if (bound <= kAheadMostCandidates) {
      if (!pool.window.empty() && pool.windowCandidates + bound > kWindowCandidates) break;
      AheadVisit* back = pool.window.empty() ? nullptr : &pool.window.back();
      if (!goesAlone(bound) && back && back->batch && back->state == AheadVisit::State::Queued &&
          back->last == i && back->last - back->visit < kBatchVisits &&
          back->candidates + bound <= kBatchCandidates) {
        back->last = i + 1;
        back->candidates += bound;
      } else {
        if (pool.window.size() >= most) break;
        queueNew(pool, i, bound, !goesAlone(bound));
        queued = true;
      }
      pool.windowCandidates += bound;
    }
    ++pool.consideredTo;
  }
  // A batch grown while queued needs no one new.
  if (queued) pool.work.notify_all();
}

// Drops the first visit of the window, which no worker is on, keeping its
// buffers for the next ones.
void dropFirst(AheadPool& pool) {
  AheadVisit& a = pool.window.front();
  pool.windowCandidates -= a.candidates;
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
  std::vector<ListedDupe> room;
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
    compute(pool, *next, candidates, room);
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

// Whether the window may hold visit v.  Every visit below consideredTo that
// goes ahead was queued, and stays in the window until the walk takes or
// passes it, so for those the window tells; the others go ahead unless they
// have too many candidates.  Only the walk's thread changes the window's
// visits and consideredTo, so it may read them without the lock.
bool mayBeAhead(const AheadPool& pool, size_t v) {
  if (v < pool.consideredTo)
    return std::any_of(pool.window.begin(), pool.window.end(),
                       [v](const AheadVisit& a) { return a.visit <= v && v < a.last; });
  return candidateBound(*pool.view, v) <= kAheadMostCandidates;
}

// Visit v's part of a batch that is done, into the given ones.
void takeFromBatch(const AheadVisit& a, size_t v, std::vector<ListedDupe>& dupes, LineBlock& lines) {
  const size_t k = v - a.visit;
  const uint32_t dupesFrom = k == 0 ? 0 : a.dupeEnds[k - 1];
  const size_t linesFrom = k == 0 ? 0 : a.lineEnds[k - 1];
  dupes.assign(a.dupes.begin() + dupesFrom, a.dupes.begin() + a.dupeEnds[k]);
  const size_t n = a.lineEnds[k] - linesFrom;
  if (lines.bytes.size() < n) lines.bytes.resize(n);
  std::copy_n(a.lines.bytes.data() + linesFrom, n, lines.bytes.data());
  lines.used = n;
}

}  // namespace

// Visits before v that the walk did not take (it passed them) are dropped
// once no worker is on them.
bool takeAhead(AheadPool& pool, size_t v, std::vector<ListedDupe>& dupes, LineBlock& lines) {
  if (pool.threads.empty() || !mayBeAhead(pool, v)) return false;
  std::unique_lock<std::mutex> l(pool.lock);
  while (!pool.window.empty() && pool.window.front().last <= v) {
    pool.done.wait(l, [&] { return pool.window.front().state != AheadVisit::State::Working; });
    dropFirst(pool);
  }
  pool.consideredTo = std::max(pool.consideredTo, v);
  fillWindow(pool);
  if (pool.window.empty() || pool.window.front().visit > v) return false;
  AheadVisit& a = pool.window.front();
  if (a.batch && a.state == AheadVisit::State::Queued) {
    // The walk has caught up with a batch no worker has begun: it confirms
    // this visit itself and leaves the rest of the batch to the workers.
    for (; a.visit <= v; ++a.visit) {
      const size_t bound = candidateBound(*pool.view, a.visit);
      a.candidates -= bound;
      pool.windowCandidates -= bound;
    }
    if (a.visit == a.last) dropFirst(pool);
    fillWindow(pool);
    return false;
  }
  if (a.state == AheadVisit::State::Queued) {
    a.state = AheadVisit::State::Working;
    ++pool.working;
    l.unlock();
    compute(pool, a, pool.candidates, pool.room);
    l.lock();
    a.state = AheadVisit::State::Done;
    --pool.working;
  } else {
    pool.done.wait(l, [&] { return a.state == AheadVisit::State::Done; });
  }
  if (a.failure && v >= a.failedAt) {
    const std::exception_ptr failure = a.failure;
    dropFirst(pool);
    fillWindow(pool);
    std::rethrow_exception(failure);
  }
  if (a.batch) {
    takeFromBatch(a, v, dupes, lines);
    if (v + 1 < a.last) return true;
  } else {
    std::swap(a.dupes, dupes);
    std::swap(a.lines, lines);
  }
  dropFirst(pool);
  fillWindow(pool);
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
