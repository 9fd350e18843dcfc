#include "server/http.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "server/listener.h"
#include "server/logger.h"
#include "server/sniff.h"
#include "system/errno_text.h"
#include "system/temp_file.h"

namespace vitae {
namespace {

// Plain form values count against their own cap, as file parts count
// against the memory budget; beyond it the form is refused.
constexpr size_t kFormValueBytes = size_t{32} << 20;
constexpr size_t kPostBufferBytes = 64 * 1024;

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

std::string lowerMediaType(const char* content_type) {
  std::string type = content_type ? content_type : "";
  type = type.substr(0, type.find(';'));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) {
    type.pop_back();
  }
  size_t start = type.find_first_not_of(" \t");
  type = start == std::string::npos ? "" : type.substr(start);
  for (char& c : type) c = static_cast<char>(std::tolower(c));
  return type;
}

}  // namespace

// ---- FilePart ----

FilePart::FilePart(std::string name, std::string filename)
    : name_(std::move(name)), filename_(std::move(filename)) {}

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

// ---- One request on its way through the library ----

namespace {

// The state of one request between the library's calls: created at the
// headers, filled with the body, handed to the handler at the end, and
// deleted when the library reports the request finished (however it ended).
struct Exchange {
  HttpServer* server = nullptr;
  const Route* route = nullptr;
  Request request;
  MHD_PostProcessor* post = nullptr;
  std::string temp_dir;
  size_t memory_left = kFormMemoryBytes;
  size_t value_bytes = 0;
  size_t body_bytes = 0;
  size_t declared_length = 0;  // Content-Length, or 0
  size_t parts = 0;
  // The part the last chunk went to, to tell a continuation from a new part.
  bool in_file = false;
  bool in_value = false;
  // An answer decided before the handler: the body is read and dropped,
  // then this goes out instead of the handler's.
  int refusal_status = 0;
  std::string refusal_text;

  ~Exchange() {
    if (post != nullptr) MHD_destroy_post_processor(post);
    server->requestEnded();
  }

  void fail(Error error) {
    if (request.form_status) request.form_status = std::move(error);
  }

  void refuse(int status, std::string text) {
    if (refusal_status != 0) return;
    refusal_status = status;
    refusal_text = std::move(text);
  }
};

std::string mebibytes(size_t bytes) {
  if (bytes % (size_t{1} << 20) == 0) {
    return std::to_string(bytes >> 20) + " MiB";
  }
  return std::to_string(bytes) + " bytes";
}

std::string tooLargeText(size_t limit) {
  return "The upload is too large: this service takes at most " +
         mebibytes(limit) + " per request.\n";
}

MHD_Result collectField(void* cls, MHD_ValueKind, const char* key,
                        const char* value) {
  auto* fields = static_cast<Fields*>(cls);
  fields->emplace_back(key ? key : "", value ? value : "");
  return MHD_YES;
}

MHD_Result onPostData(void* cls, MHD_ValueKind, const char* key,
                      const char* filename, const char*, const char*,
                      const char* data, uint64_t off, size_t size) {
  auto* exchange = static_cast<Exchange*>(cls);
  Request& request = exchange->request;
  if (key == nullptr) return MHD_YES;  // a part without a name is skipped
  std::string_view chunk(data ? data : "", data ? size : 0);
  bool is_file = filename != nullptr && *filename != '\0';
  bool new_part =
      off == 0 || (is_file ? !exchange->in_file : !exchange->in_value);
  if (new_part &&
      ++exchange->parts > exchange->server->limits().max_form_parts) {
    exchange->refuse(
        413,
        "The form has too many parts: this service takes "
        "at most " +
            std::to_string(exchange->server->limits().max_form_parts) + ".\n");
    return MHD_NO;
  }
  if (is_file) {
    if (new_part) {
      request.files.emplace_back(key, filename);
      // What is left of the body bounds the part.
      size_t left = exchange->declared_length > exchange->body_bytes
                        ? exchange->declared_length - exchange->body_bytes
                        : 0;
      request.files.back().reserve(
          std::min(left + kPostBufferBytes, exchange->memory_left));
    }
    exchange->in_file = true;
    exchange->in_value = false;
    Status appended = request.files.back().append(chunk, exchange->memory_left,
                                                  exchange->temp_dir);
    if (!appended) {
      exchange->fail(appended.error());
      return MHD_NO;
    }
    return MHD_YES;
  }
  if (new_part) request.form.emplace_back(key, "");
  exchange->in_value = true;
  exchange->in_file = false;
  exchange->value_bytes += chunk.size();
  if (exchange->value_bytes > kFormValueBytes) {
    exchange->fail(Error("multipart: message too large"));
    return MHD_NO;
  }
  request.form.back().second.append(chunk);
  return MHD_YES;
}

void startForm(MHD_Connection* connection, Exchange& exchange) {
  const char* content_type = MHD_lookup_connection_value(
      connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_TYPE);
  if (lowerMediaType(content_type) != "multipart/form-data") {
    exchange.fail(Error("request Content-Type isn't multipart/form-data"));
    return;
  }
  exchange.temp_dir = tempDir();
  exchange.post = MHD_create_post_processor(connection, kPostBufferBytes,
                                            &onPostData, &exchange);
  if (exchange.post == nullptr) {
    exchange.fail(Error("no multipart boundary param in Content-Type"));
  }
}

struct FramingHeaders {
  std::vector<std::string> lengths;
  bool chunked = false;
};

MHD_Result collectFraming(void* cls, MHD_ValueKind, const char* key,
                          const char* value) {
  auto* framing = static_cast<FramingHeaders*>(cls);
  if (key == nullptr) return MHD_YES;
  if (strcasecmp(key, MHD_HTTP_HEADER_CONTENT_LENGTH) == 0) {
    framing->lengths.emplace_back(value ? value : "");
  } else if (strcasecmp(key, MHD_HTTP_HEADER_TRANSFER_ENCODING) == 0) {
    framing->chunked = true;
  }
  return MHD_YES;
}

// Checks the headers that frame the body before any of it is read: two
// different lengths, or a length beside chunked encoding, make the request
// ambiguous (400); a declared length over the cap is refused at once (413).
void checkFraming(MHD_Connection* connection, Exchange& exchange) {
  FramingHeaders framing;
  MHD_get_connection_values(connection, MHD_HEADER_KIND, &collectFraming,
                            &framing);
  for (const std::string& length : framing.lengths) {
    if (length != framing.lengths.front()) {
      return exchange.refuse(
          400, "The request is malformed: it gives two different lengths.\n");
    }
  }
  if (framing.lengths.empty()) return;
  if (framing.chunked) {
    return exchange.refuse(400,
                           "The request is malformed: it gives a length and "
                           "chunked encoding.\n");
  }
  const std::string& text = framing.lengths.front();
  size_t limit = exchange.server->limits().max_body_bytes;
  bool digits = !text.empty() && text.size() <= 19 &&
                text.find_first_not_of("0123456789") == std::string::npos;
  if (!digits) return;
  size_t length = std::stoull(text);
  if (length > limit) return exchange.refuse(413, tooLargeText(limit));
  exchange.declared_length = length;
}

void freeSharedBody(void* cls) {
  delete static_cast<std::shared_ptr<const std::string>*>(cls);
}

MHD_Result sendResponse(MHD_Connection* connection, const HttpServer& server,
                        std::string_view route, Response& response,
                        bool must_close) {
  MHD_Response* reply;
  const std::shared_ptr<const std::string>& body = response.body;
  if (body && !body->empty()) {
    auto* keep = new std::shared_ptr<const std::string>(body);
    reply = MHD_create_response_from_buffer_with_free_callback_cls(
        body->size(), const_cast<char*>(body->data()), &freeSharedBody, keep);
  } else {
    reply = MHD_create_response_from_buffer(0, const_cast<char*>(""),
                                            MHD_RESPMEM_PERSISTENT);
  }
  if (reply == nullptr) return MHD_NO;
  bool typed = false;
  for (const auto& [name, value] : response.headers) {
    // The library writes Content-Length itself, from the body.
    if (strcasecmp(name.c_str(), MHD_HTTP_HEADER_CONTENT_LENGTH) == 0) continue;
    if (strcasecmp(name.c_str(), MHD_HTTP_HEADER_CONTENT_TYPE) == 0)
      typed = true;
    MHD_add_response_header(reply, name.c_str(), value.c_str());
  }
  if (!typed && body && !body->empty()) {
    std::string type(sniffContentType(*body));
    MHD_add_response_header(reply, MHD_HTTP_HEADER_CONTENT_TYPE, type.c_str());
  }
  if (must_close || server.draining()) {
    MHD_add_response_header(reply, MHD_HTTP_HEADER_CONNECTION, "close");
  }
  MHD_Result queued = MHD_queue_response(
      connection, static_cast<unsigned int>(response.status), reply);
  MHD_destroy_response(reply);
  server.noteAnswer(route, response.status);
  return queued;
}

Response refusalOf(const Exchange& exchange) {
  Response response;
  response.status = exchange.refusal_status;
  response.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
  response.write(exchange.refusal_text);
  return response;
}

int clientSocket(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  return info != nullptr ? info->connect_fd : -1;
}

MHD_Result onRequest(void* cls, MHD_Connection* connection, const char* url,
                     const char* method, const char*, const char* upload_data,
                     size_t* upload_data_size, void** con_cls) {
  auto* exchange = static_cast<Exchange*>(*con_cls);
  if (exchange == nullptr) {
    auto* server = static_cast<HttpServer*>(cls);
    server->requestBegan();
    exchange = new Exchange;
    *con_cls = exchange;
    exchange->server = server;
    exchange->request.method = method;
    exchange->request.path = url;
    exchange->request.client_socket = clientSocket(connection);
    MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, &collectField,
                              &exchange->request.query);
    exchange->route = &exchange->server->routeFor(exchange->request.path);
    checkFraming(connection, *exchange);
    if (exchange->refusal_status != 0) {
      // Answered before the body is read: the connection closes after it.
      Response refusal = refusalOf(*exchange);
      return sendResponse(connection, *server, exchange->route->path, refusal,
                          true);
    }
    if (exchange->route->reads_form) startForm(connection, *exchange);
    return MHD_YES;
  }
  if (*upload_data_size != 0) {
    exchange->body_bytes += *upload_data_size;
    size_t limit = exchange->server->limits().max_body_bytes;
    if (exchange->body_bytes > limit)
      exchange->refuse(413, tooLargeText(limit));
    if (exchange->refusal_status == 0 && exchange->post != nullptr &&
        exchange->request.form_status &&
        MHD_post_process(exchange->post, upload_data, *upload_data_size) ==
            MHD_NO) {
      exchange->fail(Error("multipart: malformed body"));
    }
    *upload_data_size = 0;  // consumed (or, for other routes, ignored)
    return MHD_YES;
  }
  if (exchange->post != nullptr) {
    MHD_Result complete = MHD_destroy_post_processor(exchange->post);
    exchange->post = nullptr;
    if (complete == MHD_NO) exchange->fail(Error("multipart: malformed body"));
  }
  if (exchange->refusal_status != 0) {
    Response refusal = refusalOf(*exchange);
    return sendResponse(connection, *exchange->server, exchange->route->path,
                        refusal, true);
  }
  Response response;
  exchange->server->dispatch(exchange->request, *exchange->route, response);
  return sendResponse(connection, *exchange->server, exchange->route->path,
                      response, false);
}

void onCompleted(void*, MHD_Connection*, void** con_cls,
                 MHD_RequestTerminationCode) {
  delete static_cast<Exchange*>(*con_cls);
  *con_cls = nullptr;
}

void onConnection(void* cls, MHD_Connection* connection, void**,
                  MHD_ConnectionNotificationCode code) {
  if (code != MHD_CONNECTION_NOTIFY_CLOSED) return;
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  static_cast<HttpServer*>(cls)->connectionClosed(
      info != nullptr ? clientKey(info->client_addr) : "");
}

void logLibraryError(void*, const char* format, va_list args) {
  char buffer[1024];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  logLine(buffer);
}

// A refused connection: the 503 is written, then the socket is read and
// dropped until the client closes or a short while has passed, so that
// closing it does not reset the answer away.
struct Lingering {
  int fd;
  std::chrono::steady_clock::time_point until;
};

constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr size_t kMaxLingering = 1024;

std::string busyAnswer(std::string_view why) {
  std::string text = "The service is busy: " + std::string(why) +
                     ". Please try again in a moment.\n";
  return "HTTP/1.1 503 Service Unavailable\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n"
         "Retry-After: 1\r\nConnection: close\r\nContent-Length: " +
         std::to_string(text.size()) + "\r\n\r\n" + text;
}

}  // namespace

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

const Route& HttpServer::routeFor(std::string_view path) const {
  const Route* fallback = nullptr;
  for (const Route& route : routes_) {
    if (route.path == path) return route;
    if (route.path == "/") fallback = &route;
  }
  assert(fallback != nullptr && "a server needs a route for \"/\"");
  return *fallback;
}

void HttpServer::dispatch(const Request& request, const Route& route,
                          Response& response) const {
  try {
    route.handler(request, response);
  } catch (const std::exception& e) {
    logLine("http: panic serving " + request.path + ": " + e.what());
    response = Response{};
    response.status = 500;
  }
}

void HttpServer::noteAnswer(std::string_view route, int status) const {
  if (observer_) observer_(route, status);
}

void HttpServer::requestBegan() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++requests_in_flight_;
}

void HttpServer::requestEnded() {
  std::lock_guard<std::mutex> lock(mutex_);
  --requests_in_flight_;
  idle_cv_.notify_all();
}

void HttpServer::connectionClosed(const std::string& client) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (open_connections_ > 0) --open_connections_;
  auto count = per_client_.find(client);
  if (count != per_client_.end() && --count->second == 0) {
    per_client_.erase(count);
  }
}

size_t HttpServer::openConnections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_connections_;
}

size_t HttpServer::requestsInFlight() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_in_flight_;
}

Status HttpServer::start(std::string_view address) {
  Result<int> listener = openListener(address);
  if (!listener) return listener.error();
  port_ = boundPort(*listener);
  listen_fd_ = *listener;
  ::fcntl(listen_fd_, F_SETFL, ::fcntl(listen_fd_, F_GETFL) | O_NONBLOCK);
  if (::pipe2(wake_fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
    int error = errno;
    ::close(listen_fd_);
    listen_fd_ = -1;
    return Error("listen tcp " + std::string(address) +
                 ": pipe: " + errnoText(error));
  }
  unsigned int flags =
      MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD |
      MHD_USE_POLL | MHD_USE_NO_LISTEN_SOCKET | MHD_USE_ITC | MHD_USE_ERROR_LOG;
  daemon_ = MHD_start_daemon(
      flags, 0, nullptr, nullptr, &onRequest, this,
      // First, so that the library's own complaints reach our log too.
      MHD_OPTION_EXTERNAL_LOGGER, &logLibraryError, nullptr,
      MHD_OPTION_CONNECTION_TIMEOUT,
      static_cast<unsigned int>(limits_.idle_timeout.count()),
      // The caps are ours (see admit); the library's limit only backs them.
      MHD_OPTION_CONNECTION_LIMIT,
      static_cast<unsigned int>(limits_.max_connections + 1),
      MHD_OPTION_PER_IP_CONNECTION_LIMIT, 0u,
      // Bounds the request line and headers of one request.
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<size_t>(64 * 1024),
      MHD_OPTION_THREAD_STACK_SIZE, static_cast<size_t>(8 << 20),
      MHD_OPTION_NOTIFY_COMPLETED, &onCompleted, nullptr,
      MHD_OPTION_NOTIFY_CONNECTION, &onConnection, this, MHD_OPTION_END);
  if (daemon_ == nullptr) {
    int error = errno;
    ::close(listen_fd_);
    listen_fd_ = -1;
    return Error("listen tcp " + std::string(address) +
                 ": starting the http server: " + errnoText(error));
  }
  acceptor_ = std::thread([this] { acceptLoop(); });
  return {};
}

bool HttpServer::admit(int fd, const sockaddr_storage& address,
                       socklen_t length) {
  std::string client = clientKey(reinterpret_cast<const sockaddr*>(&address));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string_view why;
    size_t& from_client = per_client_[client];
    if (open_connections_ >= limits_.max_connections) {
      why = "it has as many connections open as it allows";
    } else if (from_client >= limits_.max_connections_per_client) {
      why = "your address has as many connections open as it allows";
    }
    if (!why.empty()) {
      if (from_client == 0) per_client_.erase(client);
      std::string answer = busyAnswer(why);
      // A fresh socket's send buffer takes this whole; if not, the client
      // gets what fits.
      (void)::send(fd, answer.data(), answer.size(),
                   MSG_NOSIGNAL | MSG_DONTWAIT);
      ::shutdown(fd, SHUT_WR);
      return false;
    }
    ++open_connections_;
    ++from_client;
  }
  if (MHD_add_connection(daemon_, fd,
                         reinterpret_cast<const sockaddr*>(&address),
                         length) != MHD_YES) {
    // The library has closed the socket and will not report it closed.
    connectionClosed(client);
  }
  return true;
}

void HttpServer::acceptLoop() {
  std::vector<Lingering> lingering;
  std::vector<pollfd> fds;
  char scratch[4096];
  for (;;) {
    fds.assign({{wake_fds_[0], POLLIN, 0}, {listen_fd_, POLLIN, 0}});
    for (const Lingering& l : lingering) fds.push_back({l.fd, POLLIN, 0});
    int timeout_ms = lingering.empty() ? -1 : 200;
    if (::poll(fds.data(), fds.size(), timeout_ms) < 0 && errno != EINTR) break;
    // Asked to stop: what already waits in the backlog is still taken, so
    // that closing the listener resets as few clients as it can.
    bool stopping = fds[0].revents != 0;
    if (fds[1].revents != 0 || stopping) {
      for (;;) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        int fd = ::accept4(listen_fd_, reinterpret_cast<sockaddr*>(&address),
                           &length, SOCK_CLOEXEC);
        if (fd < 0) {
          if (errno == EINTR || errno == ECONNABORTED) continue;
          // Out of descriptors or memory: the listener stays readable, so
          // pause rather than spin until something is freed.
          if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS ||
              errno == ENOMEM) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
          }
          break;
        }
        if (admit(fd, address, length)) continue;
        if (lingering.size() >= kMaxLingering) {
          ::close(fd);
          continue;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        lingering.push_back(
            {fd, std::chrono::steady_clock::now() + kLingerTime});
      }
    }
    if (stopping) break;
    auto now = std::chrono::steady_clock::now();
    std::vector<Lingering> still;
    for (size_t i = 0; i < lingering.size(); ++i) {
      // Those that came in since the poll have not been polled yet.
      bool polled = 2 + i < fds.size();
      bool done = now >= lingering[i].until;
      if (!done && polled && fds[2 + i].revents != 0) {
        ssize_t n = ::recv(lingering[i].fd, scratch, sizeof scratch, 0);
        done = n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR);
      }
      if (done) {
        ::close(lingering[i].fd);
      } else {
        still.push_back(lingering[i]);
      }
    }
    lingering = std::move(still);
  }
  for (const Lingering& l : lingering) ::close(l.fd);
}

void HttpServer::stopAccepting() {
  if (acceptor_.joinable()) {
    char byte = 1;
    (void)!::write(wake_fds_[1], &byte, 1);
    acceptor_.join();
  }
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    listen_fd_ = -1;
  }
}

void HttpServer::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  stopped_cv_.wait(lock, [this] { return stopped_; });
}

void HttpServer::drain(std::chrono::milliseconds grace,
                       const std::function<void()>& on_grace_expired) {
  draining_ = true;
  stopAccepting();
  {
    std::unique_lock<std::mutex> lock(mutex_);
    bool finished = idle_cv_.wait_for(
        lock, grace, [this] { return requests_in_flight_ == 0; });
    if (!finished) {
      lock.unlock();
      on_grace_expired();
      lock.lock();
      // The handlers still running were told to end; a request still
      // arriving is cut off when the server stops.
      idle_cv_.wait_for(lock, std::chrono::seconds(5),
                        [this] { return requests_in_flight_ == 0; });
    }
  }
  stop();
}

void HttpServer::stop() {
  stopAccepting();
  if (daemon_ != nullptr) {
    MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
  }
  for (int& fd : wake_fds_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = true;
  stopped_cv_.notify_all();
}

}  // namespace vitae
