#include "server/http.h"

#include <fcntl.h>
#include <microhttpd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <exception>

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
  // The part the last chunk went to, to tell a continuation from a new part.
  bool in_file = false;
  bool in_value = false;

  ~Exchange() {
    if (post != nullptr) MHD_destroy_post_processor(post);
  }

  void fail(Error error) {
    if (request.form_status) request.form_status = std::move(error);
  }
};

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
  if (filename != nullptr && *filename != '\0') {
    if (off == 0 || !exchange->in_file) {
      request.files.emplace_back(key, filename);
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
  if (off == 0 || !exchange->in_value) request.form.emplace_back(key, "");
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

void freeSharedBody(void* cls) {
  delete static_cast<std::shared_ptr<const std::string>*>(cls);
}

MHD_Result sendResponse(MHD_Connection* connection, Response& response) {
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
  MHD_Result queued = MHD_queue_response(
      connection, static_cast<unsigned int>(response.status), reply);
  MHD_destroy_response(reply);
  return queued;
}

MHD_Result onRequest(void* cls, MHD_Connection* connection, const char* url,
                     const char* method, const char*, const char* upload_data,
                     size_t* upload_data_size, void** con_cls) {
  auto* exchange = static_cast<Exchange*>(*con_cls);
  if (exchange == nullptr) {
    exchange = new Exchange;
    *con_cls = exchange;
    exchange->server = static_cast<HttpServer*>(cls);
    exchange->request.method = method;
    exchange->request.path = url;
    MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, &collectField,
                              &exchange->request.query);
    exchange->route = &exchange->server->routeFor(exchange->request.path);
    if (exchange->route->reads_form) startForm(connection, *exchange);
    return MHD_YES;
  }
  if (*upload_data_size != 0) {
    if (exchange->post != nullptr && exchange->request.form_status &&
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
  Response response;
  exchange->server->dispatch(exchange->request, *exchange->route, response);
  return sendResponse(connection, response);
}

void onCompleted(void*, MHD_Connection*, void** con_cls,
                 MHD_RequestTerminationCode) {
  delete static_cast<Exchange*>(*con_cls);
  *con_cls = nullptr;
}

void logLibraryError(void*, const char* format, va_list args) {
  char buffer[1024];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  logLine(buffer);
}

}  // namespace

// ---- HttpServer ----

HttpServer::HttpServer(std::vector<Route> routes)
    : routes_(std::move(routes)) {}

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

Status HttpServer::start(std::string_view address) {
  Result<int> listener = openListener(address);
  if (!listener) return listener.error();
  port_ = boundPort(*listener);
  unsigned int flags = MHD_USE_THREAD_PER_CONNECTION |
                       MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL |
                       MHD_USE_ERROR_LOG;
  daemon_ = MHD_start_daemon(
      flags, 0, nullptr, nullptr, &onRequest, this,
      // First, so that the library's own complaints reach our log too.
      MHD_OPTION_EXTERNAL_LOGGER, &logLibraryError, nullptr,
      MHD_OPTION_LISTEN_SOCKET, static_cast<MHD_socket>(*listener),
      // No idle or request time limit: a slow PDF or a slow client only
      // holds its own thread.
      MHD_OPTION_CONNECTION_TIMEOUT, 0u, MHD_OPTION_CONNECTION_LIMIT, 1024u,
      MHD_OPTION_PER_IP_CONNECTION_LIMIT, 0u,
      // Bounds the request line and headers of one request.
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<size_t>(64 * 1024),
      MHD_OPTION_THREAD_STACK_SIZE, static_cast<size_t>(8 << 20),
      MHD_OPTION_NOTIFY_COMPLETED, &onCompleted, nullptr, MHD_OPTION_END);
  if (daemon_ == nullptr) {
    int error = errno;
    ::close(*listener);
    return Error("listen tcp " + std::string(address) +
                 ": starting the http server: " + errnoText(error));
  }
  return {};
}

void HttpServer::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  stopped_cv_.wait(lock, [this] { return stopped_; });
}

void HttpServer::stop() {
  if (daemon_ != nullptr) {
    MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = true;
  stopped_cv_.notify_all();
}

}  // namespace vitae
