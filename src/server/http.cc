/*
 * Holds the values handlers work with and the server object that controls the event loop. An
 * uploaded part gathers its bytes in memory until the request's shared budget runs out, then moves
 * to an unnamed file for good. The server opens the listener, hands it to the loop and from then
 * on steers the loop only through its thread-safe calls; stopping and draining both end in stop(),
 * which releases whoever blocks in wait().
 */
#include "server/http.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "server/event_loop.h"
#include "server/listener.h"
#include "system/errno_text.h"
#include "system/temp_file.h"

namespace vitae {
namespace {

// A write may take only part of the data, so the rest is offered again until none is left; a
// signal's interruption is retried.
bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// An unnamed file in `dir`: it has no name to remove and vanishes when its
// descriptor closes.
Result<int> openSpillFile(const std::string& dir) {
  // Some file systems do not support O_TMPFILE; there a named file is created and unlinked at
  // once, which gives the same lifetime.
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string path = dir + "/multipart-XXXXXX";
  fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) {
    return Error("multipart: open " + dir + ": " + errnoText(errno));
  }
  ::unlink(path.c_str());
  return fd;
}

}  // namespace

// ---- FilePart ----

FilePart::FilePart(std::string name, std::string filename)
    : name_(std::move(name)), filename_(std::move(filename)) {}

// The source gives up its descriptor, or both destructors would close the same number.
FilePart::FilePart(FilePart&& other) noexcept
    : name_(std::move(other.name_)),
      filename_(std::move(other.filename_)),
      data_(std::move(other.data_)),
      spill_fd_(other.spill_fd_),
      size_(other.size_) {
  other.spill_fd_ = -1;
}

FilePart::~FilePart() {
  if (spill_fd_ >= 0) ::close(spill_fd_);
}

// The budget is shared by the parts of a request, so bytes that leave memory are credited back.
// With 6 bytes held and 10 left, a piece of 12 spills: the 6 go to the file, the budget becomes
// 16, and the 12 follow them to the file without being charged. A spilled part never returns to
// memory.
Status FilePart::append(std::string_view data, size_t& memory_left,
                        const std::string& temp_dir) {
  if (spill_fd_ < 0 && data.size() > memory_left) {
    Result<int> fd = openSpillFile(temp_dir);
    if (!fd) return fd.error();
    spill_fd_ = *fd;
    std::string held = std::move(data_);
    data_ = std::string();
    memory_left += held.size();
    if (!writeAll(spill_fd_, held)) {
      return Error("multipart: writing upload: " + errnoText(errno));
    }
  }
  size_ += data.size();
  if (spill_fd_ >= 0) {
    if (!writeAll(spill_fd_, data)) {
      return Error("multipart: writing upload: " + errnoText(errno));
    }
    return {};
  }
  data_.append(data);
  memory_left -= data.size();
  return {};
}

// pread() takes its own offset and leaves the descriptor's position at the end, where append()
// writes next.
std::string FilePart::read() const {
  if (spill_fd_ < 0) return data_;
  std::string content;
  content.reserve(size_);
  char buffer[65536];
  off_t offset = 0;
  for (;;) {
    ssize_t n = ::pread(spill_fd_, buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    content.append(buffer, static_cast<size_t>(n));
    offset += n;
  }
  return content;
}

// ---- Request and Response ----

std::string Request::formValue(std::string_view name) const {
  for (const Fields* fields : {&query, &form}) {
    for (const auto& [key, value] : *fields) {
      if (key == name) return value;
    }
  }
  return "";
}

Result<const FilePart*> Request::formFile(std::string_view name) const {
  if (!form_status) return form_status.error();
  for (const FilePart& part : files) {
    if (part.name() == name) return &part;
  }
  return Error("http: no such file");
}

// The body is shared and const, so appending builds a new string and swaps it in; whoever holds
// the earlier body keeps it unchanged. Each further call copies the whole body, so long texts are
// better joined before one call.
void Response::write(std::string_view text) {
  if (text.empty()) return;
  if (!body) {
    body = std::make_shared<const std::string>(text);
    return;
  }
  auto joined = std::make_shared<std::string>(*body);
  joined->append(text);
  body = std::move(joined);
}

// The port is left out, so connections from one host share a key. A null address or another
// address family gives "".
std::string clientKey(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address == nullptr) return "";
  if (address->sa_family == AF_INET) {
    auto* in = reinterpret_cast<const sockaddr_in*>(address);
    ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
  } else if (address->sa_family == AF_INET6) {
    auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
    ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
  }
  return text;
}

// ---- HttpServer ----

HttpServer::HttpServer(std::vector<Route> routes, ServerLimits limits)
    : routes_(std::move(routes)), limits_(limits) {}

HttpServer::~HttpServer() { stop(); }

Status HttpServer::start(std::string_view address) {
  Result<int> listener = openListener(address);
  if (!listener) return listener.error();
  port_ = boundPort(*listener);
  ::fcntl(*listener, F_SETFL, ::fcntl(*listener, F_GETFL) | O_NONBLOCK);
  // The loop keeps references to these members; they are declared before loop_ and so are
  // destroyed after it.
  loop_ = std::make_unique<EventLoop>(routes_, limits_, observer_, draining_);
  Status started = loop_->start(*listener);
  if (!started) {
    // With loop_ null again, stop(), drain() and the counters treat the server as not running.
    loop_.reset();
    return started.error().wrap("listen tcp " + std::string(address));
  }
  return {};
}

void HttpServer::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  stopped_cv_.wait(lock, [this] { return stopped_; });
}

void HttpServer::drain(std::chrono::milliseconds notice,
                       std::chrono::milliseconds grace,
                       const std::function<void()>& on_grace_expired) {
  auto began = std::chrono::steady_clock::now();
  draining_ = true;
  if (loop_ != nullptr) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Waiting on stopped_ lets a stop() from another thread end the notice early. Both waits
      // count from began: with a notice of 2 s and a grace of 30 s, the listener closes at 2 s and
      // requests have 28 s left.
      stopped_cv_.wait_until(lock, began + std::min(notice, grace),
                             [this] { return stopped_; });
    }
    loop_->stopAccepting();
    if (!loop_->waitForIdle(began + grace)) {
      on_grace_expired();
      loop_->cutOffArrivals();
      // Handlers told to end answer within this margin, or are cut off.
      loop_->waitForIdle(std::chrono::steady_clock::now() +
                         std::chrono::seconds(1));
    }
  }
  stop();
}

void HttpServer::stop() {
  // Runs before stopped_ is set and without the mutex, so wait() returns only after the handlers
  // have ended.
  if (loop_ != nullptr) loop_->finish();
  std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = true;
  stopped_cv_.notify_all();
}

size_t HttpServer::openConnections() const {
  return loop_ != nullptr ? loop_->openConnections() : 0;
}

size_t HttpServer::requestsInFlight() const {
  return loop_ != nullptr ? loop_->requestsInFlight() : 0;
}

}  // namespace vitae
