// A tiny HTTP/1.1 client for tests: one request per connection to
// 127.0.0.1, the whole answer read until the server closes.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vitae {

struct HttpReply {
  bool ok = false;    // a whole answer arrived
  std::string error;  // why not
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The value of the header `name` (any case), or "" when absent.
  std::string header(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
};

// Sends `raw` (request line, headers and body, as they go on the wire) and
// reads the answer; HEAD answers are read without a body.
HttpReply sendRaw(int port, std::string_view raw, bool head = false);

// sendRaw from the local address `source` ("127.0.0.2"; any address of the
// loopback net works), so that tests can play several clients.
HttpReply sendRawFrom(std::string_view source, int port, std::string_view raw,
                      bool head = false);

// Sends `raw` and returns every byte the server sent until it closed the
// connection (or reset it), unparsed.
std::string exchangeRaw(int port, std::string_view raw);

// Parses `raw` as exactly one whole answer: not ok when anything is
// missing or anything follows it.
HttpReply parseOneAnswer(const std::string& raw);

// Sends `raw` on the open connection `fd` and reads one answer, by its
// Content-Length, leaving the connection open.
HttpReply requestOn(int fd, std::string_view raw);

// A request with "Connection: close" and, when `body` is not empty, its
// Content-Length.
HttpReply sendRequest(
    int port, std::string_view method, std::string_view target,
    std::vector<std::pair<std::string, std::string>> headers = {},
    std::string_view body = "");

// One part of a multipart form.
struct FormPart {
  std::string name;
  std::string content;
  bool is_file = false;
  std::string filename = "resume.json";
};

constexpr std::string_view kBoundary = "vitae-test-boundary-1234";

// The multipart/form-data body of `parts` with kBoundary.
std::string multipartBody(const std::vector<FormPart>& parts);

// POSTs `parts` as multipart/form-data to `target`.
HttpReply postForm(int port, std::string_view target,
                   const std::vector<FormPart>& parts);

// Sends `raw` and closes the connection without reading anything.
void sendAndLeave(int port, std::string_view raw);

// A connected socket that sends nothing; the caller closes it.
int openIdleConnection(int port);

// An idle connection from the local address `source`; -1 on failure.
int openIdleConnectionFrom(std::string_view source, int port);

// Whether something accepts connections on the port.
bool canConnect(int port);

// A port that was free a moment ago.
int freePort();

}  // namespace vitae
