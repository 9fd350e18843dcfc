// One request from its head to the end of its body, apart from any socket:
// the body is taken off the connection's bytes by its framing, a
// multipart form is collected into the Request for routes that read one,
// and the limits on the body (its size, the parts of a form) are decided
// as the bytes come, so that a refusal can be answered at once. A reader
// serves one request; it is not shared between threads.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/body_decoder.h"
#include "server/http.h"
#include "server/multipart.h"
#include "server/request_head.h"

namespace vitae {

class RequestReader {
 public:
  // Begins the request of `head`, served by `route`, within `limits`. A
  // declared length over the body cap is refused at once.
  RequestReader(RequestHead head, const Route& route,
                const ServerLimits& limits);
  RequestReader(const RequestReader&) = delete;
  RequestReader& operator=(const RequestReader&) = delete;

  enum class State {
    Body,     // more of the body is to come
    Ready,    // the request is whole: request() is what the handler gets
    Refused,  // answer refusal() instead, and read no more
  };

  // Takes the body's bytes from the start of `bytes`; returns how many it
  // used. Bytes after the body (the next request) are left alone.
  size_t feed(std::string_view bytes);

  State state() const { return state_; }
  const HeadRefusal& refusal() const { return refusal_; }
  const Route& route() const { return route_; }
  const RequestHead& head() const { return head_; }
  Request& request() { return request_; }
  // Body bytes taken so far.
  size_t bodyBytes() const { return body_bytes_; }

 private:
  void startForm();
  void takeBody(std::string_view piece);
  bool startPart(const PartHeading& heading);
  bool takePartData(std::string_view data);
  void endBody();
  void refuse(int status, std::string text);
  void failForm(Error error);

  RequestHead head_;
  const Route& route_;
  const ServerLimits& limits_;
  Request request_;
  BodyDecoder body_;
  std::unique_ptr<MultipartReader> form_;
  std::string temp_dir_;
  State state_ = State::Body;
  HeadRefusal refusal_;
  size_t body_bytes_ = 0;
  size_t memory_left_ = kFormMemoryBytes;
  size_t value_bytes_ = 0;
  size_t parts_ = 0;
  bool in_file_ = false;
};

// The answer to a request of more than `limit` bytes.
std::string tooLargeText(size_t limit);

}  // namespace vitae
