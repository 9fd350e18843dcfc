// Admission to the typesetters: at most a fixed number of runs at once,
// and behind them a short queue served in order of arrival. A request that
// finds the queue full, or waits in it too long, is turned away, so that a
// burst of posts costs a bounded amount of memory and processor time.
// Thread-safe: every request of the service passes through one gate.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace vitae {

class RenderGate {
 public:
  // `slots` runs at once (at least one), `queue` waiting behind them.
  RenderGate(size_t slots, size_t queue, std::chrono::milliseconds max_wait);

  enum class Entry { Admitted, QueueFull, WaitedTooLong, GaveUp };

  // Waits for a slot. `give_up` is asked a few times a second while waiting
  // (a client that has gone, a service that stops); true ends the wait.
  // Every Admitted entry must be matched by one leave().
  Entry enter(const std::function<bool()>& give_up);
  void leave();

  size_t running() const;
  size_t queued() const;
  size_t slots() const { return slots_; }

 private:
  const size_t slots_;
  const size_t queue_limit_;
  const std::chrono::milliseconds max_wait_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  size_t running_ = 0;
  uint64_t next_ticket_ = 0;
  std::deque<uint64_t> waiting_;
};

// Holds one slot of a gate from a successful enter() to its end.
class GateSlot {
 public:
  explicit GateSlot(RenderGate& gate) : gate_(gate) {}
  ~GateSlot() { gate_.leave(); }
  GateSlot(const GateSlot&) = delete;
  GateSlot& operator=(const GateSlot&) = delete;

 private:
  RenderGate& gate_;
};

}  // namespace vitae
