// Holding off Ctrl-C and SIGTERM while a typesetter runs. The typesetter
// runs in a process group of its own, so the terminal's signal reaches only
// us; while an InterruptCatcher lives, the signal is noted instead of
// ending the program, so that the run can end its child and remove its
// files first. For the command line's main thread.
#pragma once

#include <csignal>

namespace vitae {

class InterruptCatcher {
 public:
  // Catches SIGINT and SIGTERM until destroyed, which restores what was
  // there before.
  InterruptCatcher();
  ~InterruptCatcher();
  InterruptCatcher(const InterruptCatcher&) = delete;
  InterruptCatcher& operator=(const InterruptCatcher&) = delete;

  // Whether one of the signals has arrived since construction.
  bool interrupted() const;

 private:
  struct sigaction old_int_;
  struct sigaction old_term_;
};

}  // namespace vitae
