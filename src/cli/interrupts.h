// What Ctrl-C, SIGTERM and SIGHUP do to a one-shot run, which must never
// leave a file of its own behind. For the command line's main thread: its
// helper threads block signals.
//
// An InterruptCatcher holds them off while a typesetter runs: the
// typesetter runs in a process group of its own, so the terminal's signal
// reaches only us; the signal is noted instead of ending the program, so
// that the run can end its child and remove its files first.
//
// At any other moment the signal ends the program as it always has, but
// first removes the files and folders that RemovedOnInterrupt names.
#pragma once

#include <csignal>
#include <string>

namespace vitae {

class InterruptCatcher {
 public:
  // Catches SIGINT, SIGTERM and SIGHUP (those not ignored) until
  // destroyed, which restores what was there before.
  InterruptCatcher();
  ~InterruptCatcher();
  InterruptCatcher(const InterruptCatcher&) = delete;
  InterruptCatcher& operator=(const InterruptCatcher&) = delete;

  // Whether one of the signals has arrived since construction, or, within
  // another catcher, since that one's.
  bool interrupted() const;

 private:
  struct sigaction old_[3];
};

// While one lives, a signal that ends the program removes `path` first (a
// file, or a folder once the files named beside it are gone). A signal
// that is ignored, or caught by an InterruptCatcher (whose owner removes
// its files itself), stays so. At most kMaxRemoved paths are named at once.
class RemovedOnInterrupt {
 public:
  static constexpr int kMaxRemoved = 16;

  explicit RemovedOnInterrupt(std::string path);
  ~RemovedOnInterrupt();
  RemovedOnInterrupt(const RemovedOnInterrupt&) = delete;
  RemovedOnInterrupt& operator=(const RemovedOnInterrupt&) = delete;

 private:
  std::string path_;
  int slot_;
};

// Holds SIGINT, SIGTERM and SIGHUP back while it lives; one that arrives
// meanwhile acts when it ends. For the few steps that create a file and
// name it to RemovedOnInterrupt, or write over what the user had, which an
// interrupt must see done or not begun.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  sigset_t old_mask_;
};

}  // namespace vitae
