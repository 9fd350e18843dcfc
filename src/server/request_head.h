// The head of one HTTP/1.1 request (request line and header fields) read
// from the bytes a client sent, and what it says about the body that
// follows. Reading is strict where a lax reading could let two parties see
// different requests in the same bytes: a length that is not a number, two
// different lengths, a length beside chunked encoding, folded or malformed
// header lines are all refused, with the status and the sentence to answer.
// Pure functions of their input; safe to call from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vitae {

// Name and value pairs in the order they arrived.
using Fields = std::vector<std::pair<std::string, std::string>>;

// How the body of a request is delimited.
enum class BodyFraming { None, Length, Chunked };

struct RequestHead {
  std::string method;
  std::string target;     // as sent, e.g. "/render?x=1"
  int minor_version = 1;  // HTTP/1.<minor_version>
  Fields headers;         // names and values as sent, values trimmed
  BodyFraming framing = BodyFraming::None;
  uint64_t content_length = 0;    // with BodyFraming::Length
  bool keep_alive = true;         // the client lets the connection stay open
  bool expects_continue = false;  // "Expect: 100-continue"

  // The first value of header `name` (any case), or "".
  std::string_view header(std::string_view name) const;
};

// Why a head was refused: the status to answer and the sentence that
// explains it, ending with a line feed.
struct HeadRefusal {
  int status = 400;
  std::string text;
};

// The outcome of looking for a head at the start of a buffer.
struct HeadScan {
  enum class State { NeedMore, Complete, Refused };
  State state = State::NeedMore;
  size_t head_bytes =
      0;                // with Complete: bytes of the head, blank line included
  RequestHead head;     // with Complete
  HeadRefusal refusal;  // with Refused
};

// The most bytes a head may take (which bounds what a connection waiting
// for the end of one holds), and the most header fields.
constexpr size_t kMaxHeadBytes = 16 * 1024;
constexpr size_t kMaxHeaderFields = 100;

// Looks for a whole head at the start of `bytes` (lines end with CRLF or a
// bare LF; empty lines before the request line are skipped) and reads it.
// NeedMore while the blank line that ends it has not arrived and the bytes
// stay within kMaxHeadBytes; Refused (431) past that. A head that arrived
// whole is Complete or Refused (400, 501 or 505, with the reason).
HeadScan scanRequestHead(std::string_view bytes);

// The path of a request target, percent-decoded, without the query; the
// path of an absolute target ("http://host/p") is its own path.
std::string targetPath(std::string_view target);

// The fields of the query part of a target ("a=1&b=%41+c" gives a=1 and
// b="A c"), in order.
Fields targetQuery(std::string_view target);

}  // namespace vitae
