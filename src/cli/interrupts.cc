#include "cli/interrupts.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cassert>
#include <iterator>

namespace vitae {
namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t interrupt_seen = 0;

void noteInterrupt(int) { interrupt_seen = 1; }

// The paths to remove, read by the signal handler: only lock-free atomics
// are safe to share with it.
std::atomic<const char*> removed_paths[RemovedOnInterrupt::kMaxRemoved];
static_assert(std::atomic<const char*>::is_always_lock_free);

// Removes the named files, then the named folders they were in, and ends
// the program by the signal as if there had been no handler. Uses only
// calls that are safe in a signal handler.
void removeAndEnd(int signal) {
  for (const auto& slot : removed_paths) {
    if (const char* path = slot.load()) ::unlink(path);
  }
  for (const auto& slot : removed_paths) {
    if (const char* path = slot.load()) ::rmdir(path);
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  // Blocked while the handler runs, the signal arrives as it returns.
  ::raise(signal);
}

// Where a signal would end the program as it stands, it removes the paths
// first; a catcher of the caller's, or an ignored signal, stays.
void installRemovalWhereDefault() {
  for (int signal : kEndingSignals) {
    struct sigaction old {};
    sigaction(signal, nullptr, &old);
    if (old.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = removeAndEnd;
    sigemptyset(&action.sa_mask);
    for (int other : kEndingSignals) sigaddset(&action.sa_mask, other);
    sigaction(signal, &action, nullptr);
  }
}

sigset_t endingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kEndingSignals) sigaddset(&set, signal);
  return set;
}

}  // namespace

InterruptCatcher::InterruptCatcher() {
  static_assert(std::size(kEndingSignals) == sizeof old_ / sizeof old_[0]);
  struct sigaction action {};
  action.sa_handler = noteInterrupt;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    sigaction(kEndingSignals[i], nullptr, &old_[i]);
    // Within another catcher (a build of -watch), what that one noted
    // stays noted.
    if (i == 0 && old_[i].sa_handler != noteInterrupt) interrupt_seen = 0;
    if (old_[i].sa_handler != SIG_IGN) {
      sigaction(kEndingSignals[i], &action, nullptr);
    }
  }
}

InterruptCatcher::~InterruptCatcher() {
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    sigaction(kEndingSignals[i], &old_[i], nullptr);
  }
}

bool InterruptCatcher::interrupted() const { return interrupt_seen != 0; }

RemovedOnInterrupt::RemovedOnInterrupt(std::string path)
    : path_(std::move(path)), slot_(-1) {
  installRemovalWhereDefault();
  for (int i = 0; i < kMaxRemoved && slot_ < 0; ++i) {
    const char* empty = nullptr;
    if (removed_paths[i].compare_exchange_strong(empty, path_.c_str())) {
      slot_ = i;
    }
  }
  assert(slot_ >= 0 && "more paths to remove than RemovedOnInterrupt holds");
}

RemovedOnInterrupt::~RemovedOnInterrupt() {
  if (slot_ >= 0) removed_paths[slot_].store(nullptr);
}

InterruptsHeld::InterruptsHeld() {
  sigset_t held = endingSignals();
  pthread_sigmask(SIG_BLOCK, &held, &old_mask_);
}

InterruptsHeld::~InterruptsHeld() {
  pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
}

}  // namespace vitae
