// A small HTTP/1.1 server: one thread reads and writes every connection
// through epoll, so that a connection waiting for its client costs a few
// kilobytes and no thread; requests reach handlers as whole Request values
// (with the multipart form already parsed where a route asks for it), on
// handler threads of their own; the Response a handler fills goes out with
// a sniffed content type when the handler set none. Routes match paths
// exactly; "/" takes every other path. Handlers run on many threads at
// once and must not share mutable state.
//
// Every limit is answered: past the total or per-client connection cap a
// client gets a short 503 instead of a reset; a request whose headers or
// body come too slowly gets 408, a body over the size cap 413 as soon as
// the headers say so, a malformed head 400 with the reason, each exactly
// once and followed by a lingering close (the rest of the request is read
// and dropped for a bounded time), so that a client that sends its whole
// body before it reads still sees the answer. drain() ends the service
// gracefully.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/service_limits.h"
#include "server/request_head.h"

namespace vitae {

// One uploaded file of a multipart form. Small files are held in memory;
// the rest spill into an unnamed temporary file that disappears with the
// part.
class FilePart {
 public:
  FilePart(std::string name, std::string filename);
  FilePart(FilePart&& other) noexcept;
  FilePart& operator=(FilePart&&) = delete;
  ~FilePart();

  const std::string& name() const { return name_; }
  const std::string& filename() const { return filename_; }
  size_t size() const { return size_; }
  bool spilled() const { return spill_fd_ >= 0; }

  // The whole content. When reading a spilled part fails part-way, what was
  // read is returned.
  std::string read() const;

  // The content without a copy, for a part held in memory; read() serves
  // the spilled ones.
  std::string_view view() const { return data_; }

  // Adds bytes, keeping at most `memory_left` of the request's memory
  // budget in memory (the budget is updated); beyond it the part moves to a
  // temporary file in `temp_dir`.
  Status append(std::string_view data, size_t& memory_left,
                const std::string& temp_dir);

  // Makes room for `bytes` in memory at once, so that a large part does not
  // grow (and copy itself) step by step.
  void reserve(size_t bytes) { data_.reserve(bytes); }

 private:
  std::string name_;
  std::string filename_;
  std::string data_;  // the content while it is held in memory
  int spill_fd_ = -1;
  size_t size_ = 0;
};

struct Request {
  std::string method;
  // The connection's socket, for noticing that the client has gone while
  // the request is worked on; never read from or written to by handlers.
  int client_socket = -1;
  std::string path;  // percent-decoded, without the query
  Fields query;      // from the query string
  Fields form;       // plain fields of the body
  std::vector<FilePart> files;
  // Why the body gave no multipart form, for routes that read forms.
  Status form_status;

  // The first value of `name`, query fields before body fields, or "".
  std::string formValue(std::string_view name) const;

  // The first uploaded file named `name`; a field without a file name is
  // not a file. Fails with form_status when the body was no multipart
  // form, and with "http: no such file" when it holds no such file.
  Result<const FilePart*> formFile(std::string_view name) const;
};

struct Response {
  int status = 200;
  Fields headers;
  std::shared_ptr<const std::string> body;  // null for an empty body

  // Appends `text` to the body.
  void write(std::string_view text);
};

using Handler = std::function<void(const Request&, Response&)>;

struct Route {
  std::string path;
  Handler handler;
  // Whether the body is parsed as a multipart form before the handler runs;
  // other routes never look at the body.
  bool reads_form = false;
};

// The in-memory budget for form parts of one request: 32 MiB.
constexpr size_t kFormMemoryBytes = size_t{32} << 20;

// Receives every answer the server gives: the route that served it ("" for
// a connection refused before any request) and the status.
using AnswerObserver = std::function<void(std::string_view route, int status)>;

class EventLoop;

class HttpServer {
 public:
  explicit HttpServer(std::vector<Route> routes, ServerLimits limits = {});
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;
  ~HttpServer();

  // Opens the listener on `address` ("host:port" or ":port") and starts
  // serving on threads of its own. Fails like
  //   listen tcp 127.0.0.1:8080: bind: address already in use
  Status start(std::string_view address);

  // The port the listener is bound to (useful after ":0").
  int port() const { return port_; }

  // Blocks until stop() has stopped the server.
  void wait();

  // Stops serving: open connections are closed, handlers still running
  // are waited for.
  void stop();

  // Ends the service gracefully, in three steps. For `notice` (at most
  // `grace`) new connections are still served, each answer closing its
  // connection, so that a balancer polling a health route on new
  // connections sees it answer "draining". Then the listener is closed,
  // and requests in flight (and any a connection already open still
  // sends) may finish until `grace`, counted from the call, is over; the
  // call returns as soon as none is left. Past the grace
  // `on_grace_expired` is called (it should make the handlers still
  // running return soon), a request still arriving gets 503 at once, the
  // handlers get one second more to answer, and the server stops.
  void drain(std::chrono::milliseconds notice, std::chrono::milliseconds grace,
             const std::function<void()>& on_grace_expired);

  // Whether drain() has begun.
  bool draining() const { return draining_; }

  // Open connections and requests being worked on, for monitoring.
  size_t openConnections() const;
  size_t requestsInFlight() const;

  // Sets the observer of answers; call before start().
  void observeAnswers(AnswerObserver observer) {
    observer_ = std::move(observer);
  }

 private:
  std::vector<Route> routes_;
  ServerLimits limits_;
  AnswerObserver observer_;
  std::unique_ptr<EventLoop> loop_;
  int port_ = 0;
  std::atomic<bool> draining_{false};

  std::mutex mutex_;
  std::condition_variable stopped_cv_;
  bool stopped_ = false;
};

// The client's address as text ("127.0.0.1", "::1"), the key of the
// per-client cap.
std::string clientKey(const sockaddr* address);

}  // namespace vitae
