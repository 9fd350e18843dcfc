/*
 * Limits how many callers work at once and lets the others queue in order of arrival. enter takes
 * a free slot or joins the queue with a ticket, and leave returns the slot and wakes the waiters.
 * Each Admitted must be matched by one leave.
 */
#include "server/render_gate.h"

#include <algorithm>

namespace vitae {

namespace {
constexpr auto kPollInterval = std::chrono::milliseconds(100);
}  // namespace

RenderGate::RenderGate(size_t slots, size_t queue,
                       std::chrono::milliseconds max_wait)
    : slots_(std::max<size_t>(slots, 1)),
      queue_limit_(queue),
      max_wait_(max_wait) {}

RenderGate::Entry RenderGate::enter(const std::function<bool()>& give_up) {
  std::unique_lock<std::mutex> lock(mutex_);
  // A newcomer may not pass those already waiting, even with a slot free.
  if (waiting_.empty() && running_ < slots_) {
    ++running_;
    return Entry::Admitted;
  }
  if (waiting_.size() >= queue_limit_) return Entry::QueueFull;
  uint64_t ticket = next_ticket_++;
  waiting_.push_back(ticket);
  auto deadline = std::chrono::steady_clock::now() + max_wait_;
  Entry entry = Entry::Admitted;
  for (;;) {
    if (waiting_.front() == ticket && running_ < slots_) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      entry = Entry::WaitedTooLong;
      break;
    }
    // The callback runs unlocked so that a slow one does not block the gate.
    lock.unlock();
    bool stop = give_up && give_up();
    lock.lock();
    if (stop) {
      entry = Entry::GaveUp;
      break;
    }
    // The timeout bounds the delay when a wake-up falls into the unlocked stretch above, and has
    // give_up asked again regularly.
    cv_.wait_for(lock, kPollInterval);
  }
  waiting_.erase(std::find(waiting_.begin(), waiting_.end(), ticket));
  if (entry == Entry::Admitted) ++running_;
  // The next in line may be free to go now that this one has left the
  // queue.
  cv_.notify_all();
  return entry;
}

void RenderGate::leave() {
  std::lock_guard<std::mutex> lock(mutex_);
  --running_;
  cv_.notify_all();
}

size_t RenderGate::running() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

size_t RenderGate::queued() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return waiting_.size();
}

}  // namespace vitae
