#include "base/crew.h"

#include <system_error>
#include <utility>

namespace vitae {

Crew::Crew(std::size_t helpers) {
  threads_.reserve(helpers);
  for (std::size_t k = 1; k <= helpers; ++k) {
    try {
      threads_.emplace_back([this, k] {
        go_.wait();
        if (task_) task_(k);
      });
    } catch (const std::system_error&) {
      break;  // fewer threads share the work
    }
  }
}

Crew::~Crew() {
  start({});
  wait();
}

void Crew::start(std::function<void(std::size_t)> task) {
  if (started_) return;
  task_ = std::move(task);
  started_ = true;
  go_.count_down();
}

void Crew::wait() {
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

}  // namespace vitae
