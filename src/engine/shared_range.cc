// Running the iterations of one long range on several threads. The list is
// cut into shares of consecutive elements. Helper threads each claim the
// next share, run it into a text of its own and hand it back; the thread
// that met the range writes the shares out in order, running a share
// itself straight into the output whenever it is the next to be written
// and nobody has claimed it yet. Helpers claim only a few shares ahead of
// what has been written, so the texts waiting to be written stay small.
// A share that fails is written up to its failure and its failure raised,
// as a run on one thread would have stopped there.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <streambuf>
#include <string>
#include <vector>

#include "base/worker_pool.h"
#include "engine/exec.h"

namespace vitae::engine {
namespace {

// Ranges shorter than this run on one thread: sharing would cost more than
// it saves.
constexpr std::size_t kLeastSharedElements = 64;
// How many iterations run first, alone, to show how much each writes.
constexpr std::size_t kProbeElements = 8;
// About how much output one share writes, and the most elements it holds.
constexpr std::size_t kShareBytes = 16 * 1024;
constexpr std::size_t kMostShareElements = 1024;
// How many shares, for each thread, may be claimed ahead of the writing.
constexpr std::size_t kSharesAheadPerThread = 4;

// Output kept aside in a text.
class TextSink : public std::streambuf {
 public:
  std::string text;

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    text.append(s, static_cast<std::size_t>(n));
    return n;
  }
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      text.push_back(traits_type::to_char_type(c));
    }
    return traits_type::not_eof(c);
  }
};

// What one share's iterations wrote, and how they ended. `done` is set
// last, by the thread that ran the share.
struct Share {
  std::string text;
  std::exception_ptr failure;
  std::function<void()> written;  // Sharing::aside's, when set
  std::atomic<bool> done{false};
};

// Where the writing thread and the helpers of one range meet. The shares
// are claimed and written in order; the counters are atomic so that the
// common steps take no lock.
struct SharedRange {
  SharedRange(std::size_t first_element, std::size_t per_share_elements,
              std::size_t share_count, std::size_t shares_ahead)
      : first(first_element),
        per_share(per_share_elements),
        count(share_count),
        ahead(shares_ahead),
        shares(std::make_unique<Share[]>(share_count)) {}

  const std::size_t first;      // the element the first share starts at
  const std::size_t per_share;  // elements in each share but the last
  const std::size_t count;      // shares
  const std::size_t ahead;      // shares that may be claimed before written
  const std::unique_ptr<Share[]> shares;

  std::atomic<std::size_t> claimed{0};  // shares handed out
  std::atomic<std::size_t> written{0};  // shares written out
  std::atomic<bool> stopping{false};

  // Helpers not yet gone; the range may end only when none is left.
  std::mutex mutex;
  std::condition_variable gone;
  unsigned helpers = 0;

  std::size_t begin(std::size_t share) const {
    return first + share * per_share;
  }

  // Stops the helpers, which finish the share they run, if any, and waits
  // until none of them can touch the range any more.
  void stop() {
    stopping = true;
    // Wakes helpers that wait for the writing to catch up.
    written = count + ahead;
    written.notify_all();
    std::unique_lock lock(mutex);
    gone.wait(lock, [&] { return helpers == 0; });
  }
};

// Stops the helpers when the range is left, however it is left.
class HelpersEnd {
 public:
  explicit HelpersEnd(SharedRange& range) : range_(range) {}
  HelpersEnd(const HelpersEnd&) = delete;
  HelpersEnd& operator=(const HelpersEnd&) = delete;
  ~HelpersEnd() { range_.stop(); }

 private:
  SharedRange& range_;
};

}  // namespace

bool Execution::mayShare(const List& list, const BranchNode& node) const {
  return sharing_.threads > 1 && !in_share_ && node.iterations_apart &&
         list.size() >= kLeastSharedElements;
}

void Execution::runIterations(const List& list, std::size_t begin,
                              std::size_t end, const BranchNode& node) {
  for (std::size_t i = begin; i < end; ++i) {
    // The list outlives the iterations, so its elements are read without
    // counting references that every thread would touch.
    rangeBody(list[i].borrowed(), Value(static_cast<double>(i)), node);
  }
}

void Execution::shareRange(const List& list, const BranchNode& node) {
  // The first iterations run alone, on this thread, and show how much
  // output an iteration makes; the execution they leave behind, its field
  // numbers learnt, is the one every share starts from.
  std::size_t probe = std::min(kProbeElements, list.size());
  TextSink probe_sink;
  std::ostream probe_out(&probe_sink);
  Execution start(*this, probe_out);
  std::exception_ptr probe_failure;
  try {
    start.runIterations(list, 0, probe, node);
  } catch (...) {
    probe_failure = std::current_exception();
  }
  write(probe_sink.text);
  if (probe_failure) std::rethrow_exception(probe_failure);
  if (probe == list.size()) return;

  std::size_t per_element =
      std::max<std::size_t>(1, probe_sink.text.size() / probe);
  std::size_t per_share =
      std::clamp<std::size_t>(kShareBytes / per_element, 1, kMostShareElements);
  SharedRange range(probe, per_share,
                    (list.size() - probe + per_share - 1) / per_share,
                    kSharesAheadPerThread * sharing_.threads);
  auto end_of = [&](std::size_t share) {
    return std::min(list.size(), range.begin(share + 1));
  };

  // Runs the claimed share k aside, unless the range is stopping.
  auto runAside = [&](std::size_t k) {
    Share& share = range.shares[k];
    if (!range.stopping) {
      TextSink sink;
      // Room for what a share mostly writes, so that its text seldom grows.
      sink.text.reserve(kShareBytes + kShareBytes / 4);
      std::ostream out(&sink);
      auto run = [&] {
        try {
          Execution execution(start, out);
          execution.runIterations(list, range.begin(k), end_of(k), node);
        } catch (...) {
          share.failure = std::current_exception();
        }
      };
      if (sharing_.aside) {
        try {
          share.written = sharing_.aside(run);
        } catch (...) {
          share.failure = std::current_exception();
        }
      } else {
        run();
      }
      share.text = std::move(sink.text);
    }
    share.done = true;
    share.done.notify_one();
  };
  auto help = [&] {
    for (;;) {
      std::size_t k = range.claimed.fetch_add(1);
      if (k >= range.count) return;
      for (std::size_t written = range.written.load();
           k >= written + range.ahead; written = range.written.load()) {
        range.written.wait(written);
      }
      runAside(k);
    }
  };

  HelpersEnd helpers_end(range);
  WorkerPool& pool = WorkerPool::shared(sharing_.threads - 1);
  unsigned helpers = static_cast<unsigned>(std::min<std::size_t>(
      std::min(pool.threads(), sharing_.threads - 1), range.count));
  range.helpers = helpers;
  for (unsigned i = 0; i < helpers; ++i) {
    pool.post([&] {
      try {
        if (sharing_.enter) {
          sharing_.enter(help);
        } else {
          help();
        }
      } catch (...) {
        // Only the shares this helper claimed are lost, and it claims none
        // before it runs.
      }
      std::lock_guard lock(range.mutex);
      --range.helpers;
      range.gone.notify_all();
    });
  }

  for (std::size_t k = 0; k < range.count; ++k) {
    Share& share = range.shares[k];
    for (;;) {
      std::size_t unclaimed = k;
      if (range.claimed.compare_exchange_strong(unclaimed, k + 1)) {
        // Next to be written and not yet claimed: run it straight out.
        Execution run(start, out_);
        run.runIterations(list, range.begin(k), end_of(k), node);
        break;
      }
      if (share.done) {
        std::string text = std::move(share.text);
        if (share.written) share.written();
        write(text);
        if (share.failure) std::rethrow_exception(share.failure);
        break;
      }
      // While a helper runs share k, this thread runs a later one, as long
      // as one is left within reach of the writing.
      if (unclaimed < range.count && unclaimed < k + range.ahead &&
          range.claimed.compare_exchange_strong(unclaimed, unclaimed + 1)) {
        runAside(unclaimed);
        continue;
      }
      share.done.wait(false);
    }
    range.written = k + 1;
    range.written.notify_all();
  }
}

}  // namespace vitae::engine
