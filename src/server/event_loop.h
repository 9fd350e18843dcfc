// The one thread that reads and writes every connection of an HttpServer,
// through epoll: it accepts (answering 503 past the connection caps),
// reads heads and bodies within their deadlines, hands whole requests to
// handler threads and writes their answers, and closes connections with a
// lingering close. Only its own thread touches the connections; the other
// threads talk to it through the calls below, which are thread-safe.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "server/handler_threads.h"
#include "server/http.h"

namespace vitae {

class EventLoop {
 public:
  // `routes`, `limits`, `observer` and `draining` must outlive the loop.
  EventLoop(const std::vector<Route>& routes, const ServerLimits& limits,
            const AnswerObserver& observer, const std::atomic<bool>& draining);
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;
  ~EventLoop();

  // Starts serving the listening socket `listen_fd`, which the loop then
  // owns. Fails when epoll cannot be had.
  Status start(int listen_fd);

  // Closes the listener, once the connections already waiting in its
  // backlog are taken; answers given from now on close their connections.
  void stopAccepting();

  // Answers 503 to every request still arriving and closes every
  // connection between requests; from now on only the answers of handlers
  // already running go out.
  void cutOffArrivals();

  // Waits until no request is being read, worked on or answered, or until
  // `deadline`; returns whether none is.
  bool waitForIdle(std::chrono::steady_clock::time_point deadline);

  // Stops: a request still arriving gets 503 if its socket takes it, every
  // connection is closed, handlers still running are waited for, and the
  // thread ends. Calling it again does nothing.
  void finish();

  size_t openConnections() const { return open_connections_; }
  size_t requestsInFlight() const { return requests_in_flight_; }

 private:
  struct Connection;
  struct Completion {
    uint64_t id;
    Response response;
  };
  using Clock = std::chrono::steady_clock;

  void run();
  void acceptAll();
  void refuseAtAccept(int fd, std::string_view why);
  void watch(Connection& c, uint32_t events);
  void onEvent(uint64_t id, uint32_t events);
  void readFrom(Connection& c);
  void process(Connection& c);
  const Route& routeFor(std::string_view path) const;
  void dispatch(Connection& c);
  void takeCompletions();
  void answer(Connection& c, Response response, bool refusal);
  void writeTo(Connection& c);
  void afterAnswer(Connection& c);
  void startLingering(Connection& c);
  void close(Connection& c);
  void checkDeadlines();
  bool inFlight(const Connection& c) const;
  void noteIdleness();
  void shutDown();
  void cutOff(Connection& c);

  const std::vector<Route>& routes_;
  const ServerLimits& limits_;
  const AnswerObserver& observer_;
  const std::atomic<bool>& draining_;
  size_t max_connections_;

  int epoll_fd_ = -1;
  int listen_fd_ = -1;
  int wake_fd_ = -1;  // an eventfd: completions or a control call
  std::thread thread_;
  HandlerThreads handlers_;
  bool finishing_ = false;
  bool cut_off_ = false;

  // Owned by the loop's thread.
  std::unordered_map<uint64_t, std::unique_ptr<Connection>> connections_;
  std::unordered_map<std::string, size_t> per_client_;
  uint64_t next_id_ = 2;  // 0 and 1 name the listener and the wake fd
  size_t refused_lingering_ = 0;
  Clock::time_point next_check_;
  Clock::time_point accept_paused_until_;
  bool accepting_ = true;
  char buffer_[64 * 1024];

  std::mutex mutex_;
  std::condition_variable idle_cv_;
  std::deque<Completion> completions_;
  bool stop_accepting_asked_ = false;
  bool cut_off_asked_ = false;
  bool finish_asked_ = false;
  size_t busy_ = 0;          // connections in the middle of a request
  bool busy_known_ = false;  // busy_ counted since the listener closed

  std::atomic<size_t> open_connections_{0};
  std::atomic<size_t> requests_in_flight_{0};
};

}  // namespace vitae
