// Confirming a visit's candidates, and doing so ahead of the walk on other
// threads.
//
// A visit of a big group has thousands of candidates, and its entry lists
// most of them: confirming them, and what the entry's sink prepares from
// them (the report formats their lines), is nearly all of the lister's
// work on such a board; on a board of many small groups that work for all
// visits together is.  It reads only the view and the settings, so worker
// threads do it for the next big visits, one at a time, and for batches of
// the visits of small groups, while the walk hands on the entries before
// them.  The walk takes each result in
// order and does everything else itself (the screen, RESTRICT.CBV, the
// report's writes, the looks at the file), so the run is the one a single
// thread makes.  Before the view is looked at again, which may rebuild it,
// the workers are held; a rebuilt view drops what they made.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "config/board_settings.h"
#include "lister/list_entry.h"
#include "lister/user_view.h"

namespace twin {

// Confirms the candidates of visit v in ascending order with the scan's
// comparison (the subject folded once) into dupes; candidates is room.
void confirmVisit(const BoardSettings& config, const UserView& view, size_t v, std::vector<uint32_t>& candidates,
                  std::vector<ListedDupe>& dupes);

// A visit of a big group confirmed, or to be confirmed, ahead, or a batch
// of consecutive visits of small groups: their duplicates and what the sink
// prepared from them, a batch's one visit after the other.
struct AheadVisit {
  enum class State : uint8_t { Queued, Working, Done };
  size_t visit = 0;
  size_t last = 0;        // the visits visit .. last - 1
  bool batch = false;
  size_t candidates = 0;  // the most duplicates they can have
  State state = State::Queued;
  std::vector<ListedDupe> dupes;
  LineBlock lines;
  std::vector<uint32_t> dupeEnds;  // a batch's visit k: dupes up to dupeEnds[k], lines up to lineEnds[k]
  std::vector<size_t> lineEnds;
  size_t failedAt = SIZE_MAX;      // the visit whose failure is kept
  std::exception_ptr failure;
};

struct AheadPool {
  const BoardSettings* config = nullptr;
  const UserView* view = nullptr;
  std::function<void(const ListEntry&, LineBlock&)> prepare;  // none: the lines stay empty
  std::mutex lock;
  std::condition_variable work, done;
  std::deque<AheadVisit> window;  // ascending visits
  size_t consideredTo = 0;        // the visits below it were looked at for the window
  size_t windowCandidates = 0;    // the most duplicates the window can hold
  size_t working = 0;
  bool held = false, stopping = false;
  std::vector<LineBlock> spareLines;  // the buffers of dropped visits, for new ones
  std::vector<std::vector<ListedDupe>> spareDupes;
  std::vector<uint32_t> candidates;   // room for the walk's own confirming
  std::vector<ListedDupe> room;
  std::vector<std::thread> threads;

  AheadPool() = default;
  AheadPool(const AheadPool&) = delete;
  AheadPool& operator=(const AheadPool&) = delete;
  ~AheadPool();  // stops and joins the workers
};

// Starts the workers (none when threads is 1: the walk confirms each visit
// itself); each visit they confirm is then prepared with prepare, if set.
void startAhead(AheadPool& pool, const BoardSettings& config, const UserView& view, int threads,
                std::function<void(const ListEntry&, LineBlock&)> prepare);

// The result for visit v: taken from the workers (or, for a big visit,
// confirmed now when they have not begun it), with the next visits queued
// behind it; its dupes and prepared lines are put into the given ones.
// False for the visits the walk confirms itself: those of more than 65,536
// candidates, a visit of a batch no worker has begun (the batch then
// starts after it), and every visit on one thread.
bool takeAhead(AheadPool& pool, size_t v, std::vector<ListedDupe>& dupes, LineBlock& lines);

// Holds the workers once the visits they are on are done, so that the view
// can be looked at again; releaseAhead lets them go on, dropping every
// result when the view was rebuilt.
void holdAhead(AheadPool& pool);
void releaseAhead(AheadPool& pool, bool rebuilt);

}  // namespace twin
