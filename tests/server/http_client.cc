/*
 * A small blocking HTTP client over IPv4 loopback sockets. Most calls open a connection, send the
 * bytes, read until the server closes and hand the text to parse; requestOn instead works on a
 * connection that stays open and stops at the announced length. Failures are reported in the
 * reply's error text, and ok is set once an answer has passed all of parse's checks.
 */
#include "http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vitae {
namespace {

// Returns a descriptor the caller must close, or -1. A non-empty source binds the local end to
// that address first; its port stays zero, so the kernel picks one.
int connectTo(int port, std::string_view source = "") {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (!source.empty()) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, std::string(source).c_str(), &from.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      close(fd);
      return -1;
    }
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool sendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a connection closed
    // by the server into an error return, where SIGPIPE would end the test program.
    ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void parse(const std::string& raw, bool head, HttpReply& reply) {
  size_t end = raw.find("\r\n\r\n");
  if (end == std::string::npos) {
    reply.error = "no end of headers in: " + raw;
    return;
  }
  size_t line_end = raw.find("\r\n");
  std::string status_line = raw.substr(0, line_end);
  // "HTTP/1.1 200" is exactly twelve characters, so the three digits taken from offset 9 are
  // there.
  if (status_line.rfind("HTTP/1.", 0) != 0 || status_line.size() < 12) {
    reply.error = "bad status line: " + status_line;
    return;
  }
  reply.status = std::stoi(status_line.substr(9, 3));
  size_t pos = line_end + 2;
  // The blank line's four bytes begin with the last header's own line ending, so that header is
  // found with next equal to end and the loop then stops. With no headers pos starts beyond end
  // and the loop is skipped.
  while (pos < end) {
    size_t next = raw.find("\r\n", pos);
    std::string line = raw.substr(pos, next - pos);
    size_t colon = line.find(':');
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    reply.headers.emplace_back(line.substr(0, colon), value);
    pos = next + 2;
  }
  reply.body = head ? "" : raw.substr(end + 4);
  // An answer to HEAD may announce a length without sending a body, so the check is left out for
  // it. For the rest, a body cut short or followed by extra bytes is an error.
  if (!head && reply.hasHeader("Content-Length") &&
      std::to_string(reply.body.size()) != reply.header("Content-Length")) {
    reply.error = "body of " + std::to_string(reply.body.size()) +
                  " bytes, Content-Length " + reply.header("Content-Length");
    return;
  }
  reply.ok = true;
}

}  // namespace

// Names match without regard to case and the first match wins. A missing header and an empty one
// both give ""; hasHeader tells them apart.
std::string HttpReply::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key.size() == name.size() &&
        strncasecmp(key.data(), name.data(), name.size()) == 0) {
      return value;
    }
  }
  return "";
}

bool HttpReply::hasHeader(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key.size() == name.size() &&
        strncasecmp(key.data(), name.data(), name.size()) == 0) {
      return true;
    }
  }
  return false;
}

HttpReply sendRaw(int port, std::string_view raw, bool head) {
  return sendRawFrom("", port, raw, head);
}

// Reading goes on until the server closes, so the request must lead it to do so or this call
// blocks. After a failed send the answer is still read, but the send error stands and nothing is
// parsed.
HttpReply sendRawFrom(std::string_view source, int port, std::string_view raw,
                      bool head) {
  HttpReply reply;
  int fd = connectTo(port, source);
  if (fd < 0) {
    reply.error = std::string("connect: ") + std::strerror(errno);
    return reply;
  }
  if (!sendAll(fd, raw)) {
    reply.error = std::string("send: ") + std::strerror(errno);
  }
  std::string answer;
  char buffer[65536];
  for (;;) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  if (reply.error.empty()) parse(answer, head, reply);
  return reply;
}

std::string exchangeRaw(int port, std::string_view raw) {
  int fd = connectTo(port);
  if (fd < 0) return "";
  // The result is ignored on purpose of the return value: what the server answered before it
  // stopped reading is still returned. An empty string means no connection or no answer.
  sendAll(fd, raw);
  std::string answer;
  char buffer[65536];
  for (;;) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return answer;
}

HttpReply parseOneAnswer(const std::string& raw) {
  HttpReply reply;
  parse(raw, false, reply);
  // parse accepts an answer without a length; here one is required, since nothing else shows that
  // the body is whole.
  if (reply.ok && !reply.hasHeader("Content-Length")) {
    reply.ok = false;
    reply.error = "no Content-Length";
  }
  return reply;
}

HttpReply sendRequest(int port, std::string_view method,
                      std::string_view target,
                      std::vector<std::pair<std::string, std::string>> headers,
                      std::string_view body) {
  // "Connection: close" makes the server end the connection, which is what ends the read loop in
  // sendRawFrom.
  std::string raw = std::string(method) + " " + std::string(target) +
                    " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  for (const auto& [name, value] : headers) raw += name + ": " + value + "\r\n";
  if (!body.empty())
    raw += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  raw += "\r\n";
  raw += body;
  return sendRaw(port, raw, method == "HEAD");
}

std::string multipartBody(const std::vector<FormPart>& parts) {
  std::string body;
  for (const FormPart& part : parts) {
    body += "--" + std::string(kBoundary) + "\r\n";
    body += "Content-Disposition: form-data; name=\"" + part.name + "\"";
    if (part.is_file) {
      body += "; filename=\"" + part.filename + "\"\r\n";
      body += "Content-Type: application/json";
    }
    // The first line ending closes whichever header came last, Content-Disposition or
    // Content-Type, and the second is the blank line before the content.
    body += "\r\n\r\n" + part.content + "\r\n";
  }
  body += "--" + std::string(kBoundary) + "--\r\n";
  return body;
}

HttpReply postForm(int port, std::string_view target,
                   const std::vector<FormPart>& parts) {
  return sendRequest(port, "POST", target,
                     {{"Content-Type", "multipart/form-data; boundary=" +
                                           std::string(kBoundary)}},
                     multipartBody(parts));
}

void sendAndLeave(int port, std::string_view raw) {
  int fd = connectTo(port);
  if (fd < 0) return;
  sendAll(fd, raw);
  close(fd);
}

int openIdleConnection(int port) { return connectTo(port); }

int openIdleConnectionFrom(std::string_view source, int port) {
  return connectTo(port, source);
}

// The connection stays open and remains the caller's to close, so several requests can follow each
// other on it.
HttpReply requestOn(int fd, std::string_view raw) {
  HttpReply reply;
  if (!sendAll(fd, raw)) {
    reply.error = std::string("send: ") + std::strerror(errno);
    return reply;
  }
  std::string answer;
  char buffer[65536];
  size_t want = std::string::npos;
  for (;;) {
    size_t end = answer.find("\r\n\r\n");
    if (end != std::string::npos && want == std::string::npos) {
      HttpReply head;
      parse(answer.substr(0, end + 4), true, head);
      // For "HTTP/1.1 200 OK" with "Content-Length: 5" the headers end at 34, so want is 34 + 4 +
      // 5 = 43 bytes. Until then want is npos, which no answer reaches. Without a length the body
      // is taken as empty.
      want = end + 4 +
             (head.hasHeader("Content-Length")
                  ? std::stoul(head.header("Content-Length"))
                  : 0);
    }
    if (answer.size() >= want) break;
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(buffer, static_cast<size_t>(n));
  }
  parse(answer, false, reply);
  return reply;
}

bool canConnect(int port) {
  int fd = connectTo(port);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// The port is left zero, so bind picks a free one and getsockname reads it back. The socket is
// closed before returning, so the number is not reserved.
int freePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t length = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
  close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace vitae
