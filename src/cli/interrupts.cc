/*
 * Notes SIGINT and SIGTERM in one process-wide flag that interrupted() reads, with the former
 * actions kept for the destructor.
 */
#include "cli/interrupts.h"

namespace vitae {
namespace {

volatile std::sig_atomic_t interrupt_seen = 0;

void noteInterrupt(int) { interrupt_seen = 1; }

}  // namespace

InterruptCatcher::InterruptCatcher() {
  // Cleared first, so a signal landing between the two installs still counts.
  interrupt_seen = 0;
  struct sigaction action {};
  action.sa_handler = noteInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &old_int_);
  sigaction(SIGTERM, &action, &old_term_);
}

InterruptCatcher::~InterruptCatcher() {
  sigaction(SIGINT, &old_int_, nullptr);
  sigaction(SIGTERM, &old_term_, nullptr);
}

bool InterruptCatcher::interrupted() const { return interrupt_seen != 0; }

}  // namespace vitae
