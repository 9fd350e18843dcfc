/*
 * Serves HTTP/1.x connections from one epoll thread, while route handlers run on a pool of other
 * threads. Each connection moves through phases: its head is scanned, its body is fed to a
 * RequestReader, a handler works on the request, the answer is written, and the connection then
 * waits for another head or lingers before it closes. Handlers touch no connection state: they
 * queue a completion under mutex_ and wake the loop through an eventfd. Other threads ask for a
 * stop the same way, by setting a flag and waking the loop. The functions that answer, write or
 * process may close the connection and destroy it, so callers look it up again by id before using
 * it further.
 */
#include "server/event_loop.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <ctime>
#include <exception>

#include "server/logger.h"
#include "server/request_reader.h"
#include "server/sniff.h"
#include "system/errno_text.h"

namespace vitae {
namespace {

using Clock = std::chrono::steady_clock;

// These two ids share the epoll data field with connection ids, so no connection may be given
// either of them.
constexpr uint64_t kListenerId = 0;
constexpr uint64_t kWakeId = 1;
// How often deadlines are looked at.
constexpr auto kCheckEvery = std::chrono::milliseconds(200);
// A closing connection is read and dropped for this long at most, so that
// its client, still sending, sees the answer rather than a reset.
constexpr auto kLingerTime = std::chrono::seconds(5);
// The least a lingering connection may still send, 1 MiB, for services whose body limit is small.
constexpr size_t kMinLingerBytes = size_t{1} << 20;
// Connections refused at the cap that may linger at once; past it a
// refusal is closed at once.
constexpr size_t kMaxRefusedLingering = 1024;
// Handlers running at once; past it requests wait for a thread.
constexpr size_t kMaxHandlerThreads = 256;
// Descriptors kept for the rest of the service (refusals, uploads spilled
// to files, typesetters' pipes) when the connection cap is set by the
// descriptor limit.
constexpr size_t kDescriptorReserve = 256;

const char kShuttingDown[] =
    "The service is shutting down. Please try again in a moment.\n";

// The views returned point at string literals, so they stay valid. A status not listed still gets
// a phrase: 201 gives "OK" and 502 gives "Error".
std::string_view reasonPhrase(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 413:
      return "Content Too Large";
    case 417:
      return "Expectation Failed";
    case 422:
      return "Unprocessable Content";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    default:
      return status < 400 ? "OK" : "Error";
  }
}

// HTTP dates are in GMT whatever the local zone. gmtime_r fills a local struct, so nothing is
// shared with handler threads.
std::string httpDate() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  return text;
}

// Whether a handler's header may go out as it is: a name of token
// characters and a value without line breaks, and none that framing or
// the connection's fate depends on, which are the server's.
bool isHandlerHeader(const std::string& name, const std::string& value) {
  if (name.empty() || value.find_first_of("\r\n") != std::string::npos) {
    return false;
  }
  for (char c : name) {
    if (c <= ' ' || c == ':' || c == 0x7f) return false;
  }
  for (std::string_view own :
       {"Content-Length", "Transfer-Encoding", "Connection", "Date"}) {
    // The whole name is compared without regard to case, so "connection" is held back while
    // "Connection-Info" passes.
    if (name.size() == own.size() &&
        strncasecmp(name.data(), own.data(), own.size()) == 0) {
      return false;
    }
  }
  return true;
}

// Builds a complete answer for the places that send without going through answer(). Text in
// `extra_headers` is pasted between header lines, so each header in it must end with CRLF.
std::string plainAnswer(int status, std::string_view text,
                        std::string_view extra_headers = "") {
  return "HTTP/1.1 " + std::to_string(status) + " " +
         std::string(reasonPhrase(status)) + "\r\nDate: " + httpDate() +
         "\r\nContent-Type: text/plain; charset=utf-8\r\n" +
         std::string(extra_headers) +
         "Connection: close\r\nContent-Length: " + std::to_string(text.size()) +
         "\r\n\r\n" + std::string(text);
}

std::string busyAnswer(std::string_view why) {
  return plainAnswer(503,
                     "The service is busy: " + std::string(why) +
                         ". Please try again in a moment.\n",
                     "Retry-After: 1\r\n");
}

// Whether `bytes` hold more than the blank lines a client may send
// between requests.
bool holdsRequestBytes(std::string_view bytes) {
  return bytes.find_first_not_of("\r\n") != std::string_view::npos;
}

// Whether the blank line that ends a head may be among `bytes` after
// `from`.
bool mayEndHead(std::string_view bytes, size_t from) {
  // The longest ending searched for is three bytes, so one split between reads begins at most two
  // bytes before `from`. With 100 bytes scanned that end in "\r\n\r", a new "\n" is searched from
  // offset 97 and the ending is found at 98.
  size_t start = from > 3 ? from - 3 : 0;
  std::string_view rest = bytes.substr(start);
  return rest.find("\n\n") != std::string_view::npos ||
         rest.find("\n\r\n") != std::string_view::npos;
}

// Reads the soft limit, the one that makes accept4 fail with EMFILE; if it cannot be read, 1024 is
// assumed.
size_t descriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  return static_cast<size_t>(limit.rlim_cur);
}

Response runHandler(const Route& route, const Request& request) {
  Response response;
  try {
    route.handler(request, response);
  } catch (const std::exception& e) {
    logLine("http: panic serving " + request.path + ": " + e.what());
    // What the handler had filled in before it threw is dropped, so a half-built answer is not
    // sent. The 500 goes out with an empty body.
    response = Response{};
    response.status = 500;
  }
  return response;
}

}  // namespace

// The state of one socket, used by the loop thread alone. connections_ owns it under its id, and
// close() destroys it.
struct EventLoop::Connection {
  // Head, Body, Working and Writing follow one another for a served request, then come round to
  // Head or end in Lingering. A refusal goes from Head or Body straight to Writing.
  enum class Phase { Head, Body, Working, Writing, Lingering };

  uint64_t id = 0;
  int fd = -1;
  std::string client;
  bool counted = true;  // against the caps (refusals at the cap are not)
  Phase phase = Phase::Head;
  uint32_t watched = 0;  // the epoll events asked for; 0: not registered

  std::string in;  // bytes read and not yet used
  // How much of `in` was already searched for the end of a head, so that a head arriving in small
  // pieces is not searched from its start each time.
  size_t head_scanned = 0;
  Clock::time_point waiting_since;  // for the head of the next request
  // Renewed by each successful read or write; the idle timeout is measured from it, the other
  // timeouts from their own start times.
  Clock::time_point last_activity;
  Clock::time_point body_since;
  // Set from the end of the head until answer() takes over; requests_in_flight_ counts the
  // connections that have one.
  std::unique_ptr<RequestReader> reader;

  // The answer being written.
  std::string out_head;
  std::shared_ptr<const std::string> out_body;
  // Counts through head and body as if they were one run of bytes.
  size_t out_sent = 0;
  bool close_after = false;

  Clock::time_point linger_until;
  // Bytes that may still be read and dropped before the connection is closed without waiting for
  // linger_until.
  size_t linger_left = 0;
};

EventLoop::EventLoop(const std::vector<Route>& routes,
                     const ServerLimits& limits, const AnswerObserver& observer,
                     const std::atomic<bool>& draining)
    : routes_(routes),
      limits_(limits),
      observer_(observer),
      draining_(draining),
      max_connections_(limits.max_connections),
      handlers_(kMaxHandlerThreads) {}

EventLoop::~EventLoop() {
  // The loop and its handlers must have ended before the descriptors are closed: handlers write to
  // wake_fd_, and its number could by then belong to something else.
  finish();
  if (listen_fd_ >= 0) ::close(listen_fd_);
  if (wake_fd_ >= 0) ::close(wake_fd_);
  if (epoll_fd_ >= 0) ::close(epoll_fd_);
}

// Takes over `listen_fd`, which is closed by the loop or the destructor, also when this returns an
// error.
Status EventLoop::start(int listen_fd) {
  listen_fd_ = listen_fd;
  epoll_fd_ = ::epoll_create1(EPOLL_CLOEXEC);
  wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (epoll_fd_ < 0 || wake_fd_ < 0) {
    return Error("epoll: " + errnoText(errno));
  }
  epoll_event listen_event{EPOLLIN, {.u64 = kListenerId}};
  epoll_event wake_event{EPOLLIN, {.u64 = kWakeId}};
  if (::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, listen_fd_, &listen_event) != 0 ||
      ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, wake_fd_, &wake_event) != 0) {
    return Error("epoll: " + errnoText(errno));
  }
  // Past the descriptors there are, a connection could not even be
  // refused with an answer.
  size_t descriptors = descriptorLimit();
  // A limit of 1024 leaves room for 768 connections. At 512 or below, taking off the whole reserve
  // would leave too little, so half is used: 400 gives 200.
  size_t room = descriptors > 2 * kDescriptorReserve
                    ? descriptors - kDescriptorReserve
                    : descriptors / 2;
  max_connections_ = std::min(max_connections_, room);
  // Set before the thread starts, since run() reads it at once.
  next_check_ = Clock::now() + kCheckEvery;
  thread_ = std::thread([this] { run(); });
  return {};
}

void EventLoop::run() {
  epoll_event events[256];
  for (;;) {
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
        next_check_ - Clock::now());
    // A check that is already due gives a negative wait, which epoll_wait would take as waiting
    // without end, so it is raised to 0.
    int timeout = static_cast<int>(std::clamp<long long>(wait.count(), 0, 200));
    int n = ::epoll_wait(epoll_fd_, events, 256, timeout);
    if (n < 0 && errno != EINTR) {
      logLine("http: epoll: " + errnoText(errno));
      break;
    }
    for (int i = 0; i < n; ++i) {
      uint64_t id = events[i].data.u64;
      if (id == kListenerId) {
        acceptAll();
      } else if (id == kWakeId) {
        // Reading resets the counter, however many wakes were added to it. It comes before the
        // queue is taken, so a completion queued later raises the event anew.
        uint64_t count;
        (void)!::read(wake_fd_, &count, sizeof count);
        takeCompletions();
      } else {
        onEvent(id, events[i].events);
      }
    }
    // The flags are copied so that the lock is not held during socket work, and because
    // noteIdleness() and shutDown() lock the same mutex.
    bool stop_accepting, cutting_off, finishing;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_accepting = stop_accepting_asked_;
      cutting_off = cut_off_asked_;
      finishing = finish_asked_;
    }
    if (stop_accepting && accepting_) {
      // Those already waiting in the backlog are taken (and served) rather
      // than reset by the close.
      acceptAll();
      accepting_ = false;
      ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, listen_fd_, nullptr);
      ::close(listen_fd_);
      listen_fd_ = -1;
    }
    if (cutting_off && !cut_off_) {
      cut_off_ = true;
      // cutOff() may erase its connection from the map, so the ids are gathered first. It erases
      // no other connection, so each id is still there when its turn comes.
      std::vector<uint64_t> ids;
      for (const auto& [id, connection] : connections_) ids.push_back(id);
      for (uint64_t id : ids) cutOff(*connections_.at(id));
    }
    if (finishing) break;
    auto now = Clock::now();
    if (now >= next_check_) {
      checkDeadlines();
      next_check_ = now + kCheckEvery;
      // Looks at the listener again after a shortage of descriptors or memory. Once accepting has
      // ended there is no listener to restore.
      if (accepting_ && accept_paused_until_ != Clock::time_point() &&
          now >= accept_paused_until_) {
        accept_paused_until_ = Clock::time_point();
        epoll_event listen_event{EPOLLIN, {.u64 = kListenerId}};
        ::epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, listen_fd_, &listen_event);
      }
    }
    // Each round ends here while draining, and a round waits 200 ms at most, so waitForIdle()
    // learns of a change soon even without socket events.
    if (draining_) noteIdleness();
  }
  shutDown();
}

void EventLoop::acceptAll() {
  for (;;) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    int fd = ::accept4(listen_fd_, reinterpret_cast<sockaddr*>(&address),
                       &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      // ECONNABORTED means that this one client left before it was accepted; others may still be
      // waiting.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS ||
          errno == ENOMEM) {
        // The listener stays readable: look away from it for a moment
        // rather than spin until something is freed.
        epoll_event none{0, {.u64 = kListenerId}};
        ::epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, listen_fd_, &none);
        accept_paused_until_ = Clock::now() + kCheckEvery;
      }
      return;
    }
    std::string client = clientKey(reinterpret_cast<const sockaddr*>(&address));
    // Both caps are checked before anything is counted, so a refused connection leaves
    // open_connections_ and per_client_ as they were.
    if (open_connections_ >= max_connections_) {
      refuseAtAccept(fd, "it has as many connections open as it allows");
      continue;
    }
    auto count = per_client_.find(client);
    if (count != per_client_.end() &&
        count->second >= limits_.max_connections_per_client) {
      refuseAtAccept(fd,
                     "your address has as many connections open as it "
                     "allows");
      continue;
    }
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    auto connection = std::make_unique<Connection>();
    Connection& c = *connection;
    c.id = next_id_++;
    c.fd = fd;
    c.client = std::move(client);
    // The time for the first head runs from the accept, so a client that connects and sends
    // nothing is timed as well.
    c.waiting_since = c.last_activity = Clock::now();
    ++per_client_[c.client];
    ++open_connections_;
    connections_.emplace(c.id, std::move(connection));
    // The events are level-triggered: bytes left in the socket raise the event again, which lets
    // readFrom() do a single recv each time.
    watch(c, EPOLLIN);
  }
}

// A refusal at the cap: the 503 is written at once (a fresh socket's send
// buffer takes it whole), then the socket lingers, counted apart.
void EventLoop::refuseAtAccept(int fd, std::string_view why) {
  // The refusal is reported with an empty path, as no request was read and no route chosen.
  if (observer_) observer_("", 503);
  std::string answer = busyAnswer(why);
  (void)::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (refused_lingering_ >= kMaxRefusedLingering) {
    ::close(fd);
    return;
  }
  ::shutdown(fd, SHUT_WR);
  auto connection = std::make_unique<Connection>();
  Connection& c = *connection;
  c.id = next_id_++;
  c.fd = fd;
  // close() goes by this flag to lower refused_lingering_ rather than the counts of open
  // connections, which were not raised here.
  c.counted = false;
  c.phase = Connection::Phase::Lingering;
  c.last_activity = Clock::now();
  c.linger_until = c.last_activity + std::chrono::seconds(2);
  c.linger_left = 64 * 1024;
  ++refused_lingering_;
  connections_.emplace(c.id, std::move(connection));
  watch(c, EPOLLIN);
}

// Changes what epoll reports for the connection, with no system call when nothing changes. Zero
// takes the socket out of epoll altogether, since a registered one would still report errors and
// hang-ups.
void EventLoop::watch(Connection& c, uint32_t events) {
  if (events == c.watched) return;
  epoll_event event{events, {.u64 = c.id}};
  if (events == 0) {
    ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, c.fd, nullptr);
  } else {
    ::epoll_ctl(epoll_fd_, c.watched == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, c.fd,
                &event);
  }
  c.watched = events;
}

void EventLoop::onEvent(uint64_t id, uint32_t events) {
  auto found = connections_.find(id);
  // An id is looked up rather than a pointer kept in the event, so an event for a connection
  // closed earlier in the same batch finds nothing and is dropped.
  if (found == connections_.end()) return;
  Connection& c = *found->second;
  if (c.phase == Connection::Phase::Writing) {
    if ((events & (EPOLLOUT | EPOLLERR | EPOLLHUP)) != 0) writeTo(c);
  } else if (c.phase != Connection::Phase::Working) {
    readFrom(c);
  }
}

void EventLoop::readFrom(Connection& c) {
  // A head waiting for its end holds no more than the largest head.
  size_t room = sizeof buffer_;
  if (c.phase == Connection::Phase::Head) {
    // The room is at least one byte, because a recv of zero bytes would return 0 and look like a
    // client that has gone. The extra byte lets `in` grow past kMaxHeadBytes, which is how
    // process() notices a head that is too long.
    room = std::min(room,
                    kMaxHeadBytes + 1 - std::min(c.in.size(), kMaxHeadBytes));
  }
  ssize_t n = ::recv(c.fd, buffer_, room, 0);
  if (n < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) close(c);
    return;
  }
  if (n == 0) {
    // The client has gone (or half-closed without a whole request).
    return close(c);
  }
  c.last_activity = Clock::now();
  if (c.phase == Connection::Phase::Lingering) {
    size_t got = static_cast<size_t>(n);
    if (got >= c.linger_left) return close(c);
    c.linger_left -= got;
    return;
  }
  c.in.append(buffer_, static_cast<size_t>(n));
  // process() may close the connection, after which `c` no longer exists; the id is kept to find
  // out.
  uint64_t id = c.id;
  process(c);
  // What was read and used is not kept: a waiting connection holds only
  // the bytes it has not used yet.
  auto still = connections_.find(id);
  if (still != connections_.end()) {
    std::string& in = still->second->in;
    // A capacity of 64 KiB holding 100 bytes is replaced by a copy of fitting size; small buffers,
    // and those at least half full, are left alone to avoid copying for little gain.
    if (in.capacity() > 4096 && in.capacity() > 2 * in.size()) {
      std::string(in).swap(in);
    }
  }
}

// Moves the connection as far as the bytes in `in` allow, and does nothing in phases that do not
// take input. A head that completes falls through to the body step, as body bytes may have arrived
// with it. `c` may be gone on return.
void EventLoop::process(Connection& c) {
  if (c.phase == Connection::Phase::Head) {
    if (c.in.empty()) return;
    bool ended = mayEndHead(c.in, c.head_scanned);
    c.head_scanned = c.in.size();
    // The full scan is run only when an ending may be present or the size limit is passed, not on
    // each read.
    if (!ended && c.in.size() <= kMaxHeadBytes) return;
    HeadScan scan = scanRequestHead(c.in);
    if (scan.state == HeadScan::State::NeedMore) return;
    if (scan.state == HeadScan::State::Refused) {
      Response refusal;
      refusal.status = scan.refusal.status;
      refusal.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
      refusal.write(scan.refusal.text);
      return answer(c, std::move(refusal), true);
    }
    c.in.erase(0, scan.head_bytes);
    c.head_scanned = 0;
    // Reached by a request that follows one still being served when the cut-off came; connections
    // that were idle then are already closed.
    if (cut_off_) {
      Response refusal;
      refusal.status = 503;
      refusal.headers = {{"Content-Type", "text/plain; charset=utf-8"},
                         {"Retry-After", "1"}};
      refusal.write(kShuttingDown);
      return answer(c, std::move(refusal), true);
    }
    const Route& route = routeFor(targetPath(scan.head.target));
    c.reader =
        std::make_unique<RequestReader>(std::move(scan.head), route, limits_);
    // Goes with the creation of the reader; answer() and close() take it back when they find one.
    ++requests_in_flight_;
    c.phase = Connection::Phase::Body;
    c.body_since = Clock::now();
    // The client is invited to send its body only if the reader still wants it, not when the head
    // alone settled the matter. The previous answer is fully written by now, so these bytes cannot
    // land in the middle of it.
    if (c.reader->head().expects_continue &&
        c.reader->state() == RequestReader::State::Body) {
      static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
      (void)::send(c.fd, kContinue, sizeof kContinue - 1,
                   MSG_NOSIGNAL | MSG_DONTWAIT);
    }
  }
  if (c.phase != Connection::Phase::Body) return;
  // Bytes behind the body stay in `in` as the start of the next request, which afterAnswer() takes
  // up.
  c.in.erase(0, c.reader->feed(c.in));
  switch (c.reader->state()) {
    case RequestReader::State::Body:
      return;
    case RequestReader::State::Refused: {
      Response refusal;
      refusal.status = c.reader->refusal().status;
      refusal.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
      refusal.write(c.reader->refusal().text);
      return answer(c, std::move(refusal), true);
    }
    case RequestReader::State::Ready:
      return dispatch(c);
  }
}

// An exact match wins wherever it stands in the list; other paths fall to the route "/", which
// must exist.
const Route& EventLoop::routeFor(std::string_view path) const {
  const Route* fallback = nullptr;
  for (const Route& route : routes_) {
    if (route.path == path) return route;
    if (route.path == "/") fallback = &route;
  }
  assert(fallback != nullptr && "a server needs a route for \"/\"");
  return *fallback;
}

void EventLoop::dispatch(Connection& c) {
  c.phase = Connection::Phase::Working;
  // Not watched while the handler works: the socket is the handler's to
  // look at (to notice a client that has gone).
  watch(c, 0);
  if (finishing_) return;  // answered with the others in shutDown()
  RequestReader* reader = c.reader.get();
  reader->request().client_socket = c.fd;
  uint64_t id = c.id;
  // The handler uses the reader without owning it. That holds because a Working connection is not
  // closed: deadlines skip it, cutOff() leaves it alone until the loop is finishing, and
  // shutDown() stops the pool before it closes anything.
  handlers_.post([this, reader, id] {
    Response response = runHandler(reader->route(), reader->request());
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Queued before the wake is written, so the loop finds it when it wakes.
      completions_.push_back({id, std::move(response)});
    }
    uint64_t one = 1;
    (void)!::write(wake_fd_, &one, sizeof one);
  });
}

void EventLoop::takeCompletions() {
  std::deque<Completion> done;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The queue is emptied in one swap, so handlers that finish meanwhile are not held up while
    // the answers are written.
    done.swap(completions_);
  }
  for (Completion& completion : done) {
    auto found = connections_.find(completion.id);
    if (found == connections_.end()) continue;
    Connection& c = *found->second;
    if (c.phase != Connection::Phase::Working) continue;
    answer(c, std::move(completion.response), false);
  }
}

// Builds the head, lets go of the request and starts writing. `refusal` forces a close, because
// the rest of a refused request may be unread and the start of the next one could not be found.
// `c` may be gone on return.
void EventLoop::answer(Connection& c, Response response, bool refusal) {
  const RequestHead* head = c.reader != nullptr ? &c.reader->head() : nullptr;
  bool closing = refusal || head == nullptr || !head->keep_alive || draining_ ||
                 finishing_;
  const std::shared_ptr<const std::string>& body = response.body;
  size_t length = body ? body->size() : 0;
  std::string text = "HTTP/1.1 " + std::to_string(response.status) + " " +
                     std::string(reasonPhrase(response.status)) +
                     "\r\nDate: " + httpDate() + "\r\n";
  bool typed = false;
  for (const auto& [name, value] : response.headers) {
    if (!isHandlerHeader(name, value)) continue;
    // Thirteen characters take in the terminating zero of the 12-letter name, so a header such as
    // "Content-Type-Extra" does not count as a type.
    if (strncasecmp(name.c_str(), "Content-Type", 13) == 0) typed = true;
    text += name + ": " + value + "\r\n";
  }
  if (!typed && length > 0) {
    text += "Content-Type: " + std::string(sniffContentType(*body)) + "\r\n";
  }
  // Taken from the full body also for HEAD, where the body itself is left out further down.
  text += "Content-Length: " + std::to_string(length) + "\r\n";
  if (closing) {
    text += "Connection: close\r\n";
  } else if (head->minor_version == 0) {
    text += "Connection: keep-alive\r\n";
  }
  text += "\r\n";
  if (observer_) {
    observer_(c.reader != nullptr ? std::string_view(c.reader->route().path)
                                  : std::string_view(),
              response.status);
  }
  // Must be worked out before the reader is reset, because `head` points into it.
  bool head_only = head != nullptr && head->method == "HEAD";
  if (c.reader != nullptr) {
    c.reader.reset();  // the upload goes as soon as it has been used
    --requests_in_flight_;
  }
  c.out_head = std::move(text);
  c.out_body = head_only ? nullptr : body;
  c.out_sent = 0;
  c.close_after = closing;
  c.phase = Connection::Phase::Writing;
  writeTo(c);
}

// Writes until the answer is out or the socket is full; in the second case onEvent() calls again
// and out_sent tells where to go on. With a head of 200 bytes, a body of 1000 and 450 sent, the
// head is skipped and the body goes on from byte 250.
void EventLoop::writeTo(Connection& c) {
  for (;;) {
    size_t body_size = c.out_body ? c.out_body->size() : 0;
    size_t total = c.out_head.size() + body_size;
    if (c.out_sent >= total) return afterAnswer(c);
    iovec parts[2];
    int count = 0;
    if (c.out_sent < c.out_head.size()) {
      parts[count++] = {c.out_head.data() + c.out_sent,
                        c.out_head.size() - c.out_sent};
    }
    if (body_size > 0) {
      size_t from =
          c.out_sent > c.out_head.size() ? c.out_sent - c.out_head.size() : 0;
      // The cast is there because iovec has no const form; sendmsg does not write to the data.
      parts[count++] = {const_cast<char*>(c.out_body->data()) + from,
                        body_size - from};
    }
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = static_cast<size_t>(count);
    ssize_t n = ::sendmsg(c.fd, &message, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        watch(c, EPOLLOUT);
        return;
      }
      return close(c);
    }
    c.out_sent += static_cast<size_t>(n);
    c.last_activity = Clock::now();
  }
}

void EventLoop::afterAnswer(Connection& c) {
  c.out_head.clear();
  c.out_body.reset();
  if (c.close_after) return startLingering(c);
  c.phase = Connection::Phase::Head;
  c.waiting_since = Clock::now();
  c.head_scanned = 0;
  // Comes before process(), which may dispatch the next request and stop watching the socket; the
  // other way round, a Working connection would be watched again.
  watch(c, EPOLLIN);
  process(c);  // a request sent behind the last one
}

// Ends the sending side, so the client sees the end of the answer, and goes on reading to drop
// what still comes. The connection keeps counting against the caps until it is closed.
void EventLoop::startLingering(Connection& c) {
  ::shutdown(c.fd, SHUT_WR);
  c.phase = Connection::Phase::Lingering;
  c.in.clear();
  c.in.shrink_to_fit();
  c.linger_until = Clock::now() + kLingerTime;
  // A body limit of 10 MiB allows 20 MiB here; one of 100 KiB is raised to 1 MiB.
  c.linger_left = std::max(2 * limits_.max_body_bytes, kMinLingerBytes);
  watch(c, EPOLLIN);
}

void EventLoop::close(Connection& c) {
  if (c.watched != 0) ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, c.fd, nullptr);
  ::close(c.fd);
  if (c.reader != nullptr) --requests_in_flight_;
  if (c.counted) {
    --open_connections_;
    auto count = per_client_.find(c.client);
    // Entries that reach zero are removed, so the map holds just the clients that are connected.
    if (count != per_client_.end() && --count->second == 0) {
      per_client_.erase(count);
    }
  } else {
    --refused_lingering_;
  }
  connections_.erase(c.id);  // c is gone from here on
}

// Sorts the overdue connections into lists first and acts afterwards, as closing while iterating
// would invalidate the iterator. Each connection enters one list at most, so the lookups by id
// succeed. A timeout of zero is switched off.
void EventLoop::checkDeadlines() {
  auto now = Clock::now();
  auto idle_for = [&](const Connection& c) {
    return limits_.idle_timeout.count() > 0 &&
           now - c.last_activity >= limits_.idle_timeout;
  };
  std::vector<uint64_t> silent, slow_heads, slow_bodies;
  for (auto& [id, connection] : connections_) {
    Connection& c = *connection;
    switch (c.phase) {
      case Connection::Phase::Head:
        // Silence is tested first, so a client that stopped halfway through a head is closed
        // without an answer; the 408 is for one that still sends, but too slowly.
        if (idle_for(c)) {
          silent.push_back(id);
        } else if (limits_.header_timeout.count() > 0 &&
                   now - c.waiting_since >= limits_.header_timeout) {
          (holdsRequestBytes(c.in) ? slow_heads : silent).push_back(id);
        }
        break;
      case Connection::Phase::Body: {
        auto allowed = limits_.body_timeout;
        if (limits_.min_upload_rate > 0) {
          // Time grows with what has arrived: with a body timeout of 30 s, a rate of 1000 bytes a
          // second and 60000 bytes received, the upload may take 90 s.
          allowed += std::chrono::seconds(c.reader->bodyBytes() /
                                          limits_.min_upload_rate);
        }
        if (idle_for(c) || (limits_.body_timeout.count() > 0 &&
                            now - c.body_since >= allowed)) {
          slow_bodies.push_back(id);
        }
        break;
      }
      case Connection::Phase::Writing:
        if (idle_for(c)) silent.push_back(id);
        break;
      case Connection::Phase::Lingering:
        if (now >= c.linger_until) silent.push_back(id);
        break;
      case Connection::Phase::Working:
        break;
    }
  }
  for (uint64_t id : silent) close(*connections_.at(id));
  auto tooSlow = [&](const std::vector<uint64_t>& ids, std::string text) {
    for (uint64_t id : ids) {
      Response response;
      response.status = 408;
      response.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
      response.write(text);
      answer(*connections_.at(id), std::move(response), true);
    }
  };
  tooSlow(slow_heads, "The request's headers came too slowly.\n");
  tooSlow(slow_bodies, "The upload came too slowly.\n");
}

// Tells whether draining must wait for this connection. Blank lines between requests do not count,
// nor does lingering, where the answer is already out.
bool EventLoop::inFlight(const Connection& c) const {
  switch (c.phase) {
    case Connection::Phase::Head:
      return holdsRequestBytes(c.in);
    case Connection::Phase::Lingering:
      return false;
    default:
      return true;
  }
}

void EventLoop::noteIdleness() {
  size_t busy = 0;
  for (const auto& [id, connection] : connections_) {
    if (inFlight(*connection)) ++busy;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (busy_ == busy && busy_known_) return;
  busy_ = busy;
  // While connections are still accepted, a count of zero may be overtaken by a new client, so it
  // is not yet taken as final.
  busy_known_ = !accepting_;
  idle_cv_.notify_all();
}

// The last answers: the ones handlers have given are written as far as
// the sockets take them, and a request still arriving or never handled is
// told that the service stops.
void EventLoop::shutDown() {
  // Set first, so that answers from here on close their connections and dispatch() hands nothing
  // to a pool that is stopping.
  finishing_ = true;
  takeCompletions();
  handlers_.stop();  // waits for the handlers running
  // Takes the answers given while stop() waited. A connection still Working after this has no
  // answer to come.
  takeCompletions();
  std::vector<uint64_t> ids;
  for (const auto& [id, connection] : connections_) ids.push_back(id);
  for (uint64_t id : ids) {
    auto found = connections_.find(id);
    if (found != connections_.end() &&
        found->second->phase == Connection::Phase::Writing) {
      // If this finishes an answer that was to keep the connection open, a request sent behind it
      // may be taken up at once; it ends in Working and gets its 503 from cutOff().
      writeTo(*found->second);  // as far as the socket takes it
    }
    found = connections_.find(id);
    if (found == connections_.end()) continue;
    Connection& c = *found->second;
    cutOff(c);
    found = connections_.find(id);
    if (found != connections_.end()) close(*found->second);
  }
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    listen_fd_ = -1;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // Releases waitForIdle() also when the loop ended because epoll failed.
  busy_ = 0;
  busy_known_ = true;
  idle_cv_.notify_all();
}

// A request still arriving (or, once the loop stops, still unanswered) is
// told that the service stops; a connection between requests is closed.
void EventLoop::cutOff(Connection& c) {
  bool arriving =
      c.phase == Connection::Phase::Body ||
      (c.phase == Connection::Phase::Head && holdsRequestBytes(c.in));
  // Before the loop finishes, a Working request is left to its handler, whose answer is still
  // delivered.
  bool unanswered =
      arriving || (finishing_ && c.phase == Connection::Phase::Working);
  if (unanswered) {
    if (c.phase == Connection::Phase::Working) {
      // Its handler never ran: the answer goes out as the loop's own.
      std::string text = plainAnswer(503, kShuttingDown, "Retry-After: 1\r\n");
      (void)::send(c.fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (observer_) observer_(c.reader->route().path, 503);
      ::shutdown(c.fd, SHUT_WR);
      // The phase and the reader stay as they are; shutDown() closes the connection right after.
      return;
    }
    Response response;
    response.status = 503;
    response.headers = {{"Content-Type", "text/plain; charset=utf-8"},
                        {"Retry-After", "1"}};
    response.write(kShuttingDown);
    return answer(c, std::move(response), true);
  }
  if (c.phase == Connection::Phase::Head) close(c);
}

// Called from other threads. It returns before the loop has acted, and the flag is set ahead of
// the wake so that the woken loop sees it.
void EventLoop::cutOffArrivals() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    cut_off_asked_ = true;
  }
  uint64_t one = 1;
  (void)!::write(wake_fd_, &one, sizeof one);
}

void EventLoop::stopAccepting() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_accepting_asked_ = true;
  }
  uint64_t one = 1;
  (void)!::write(wake_fd_, &one, sizeof one);
}

// Returns false if the deadline passes first. The count is kept up only while draining_ is set and
// becomes known once accepting has stopped; without both, this waits for the deadline or the end
// of the loop.
bool EventLoop::waitForIdle(Clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(mutex_);
  return idle_cv_.wait_until(lock, deadline,
                             [this] { return busy_known_ && busy_ == 0; });
}

// May be called again, as the destructor does after an explicit call. If start() failed there is
// no thread to join, and perhaps no wake descriptor. It must not run on the loop's own thread,
// which cannot join itself.
void EventLoop::finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (finish_asked_ && !thread_.joinable()) return;
    finish_asked_ = true;
  }
  if (wake_fd_ >= 0) {
    uint64_t one = 1;
    (void)!::write(wake_fd_, &one, sizeof one);
  }
  if (thread_.joinable()) thread_.join();
}

}  // namespace vitae
