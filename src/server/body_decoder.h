// Takes the body of one request off the bytes that follow its head: a
// declared number of bytes, or chunked encoding, whose sizes, extensions
// and trailers are read and dropped. What stays after the body (a next
// request on the same connection) is left unread.
// One decoder serves one body; it is not shared between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vitae {

class BodyDecoder {
 public:
  // A body of exactly `length` bytes.
  static BodyDecoder ofLength(uint64_t length);
  // A chunked body.
  static BodyDecoder chunked();

  enum class State { More, Done, Malformed };

  // Passes the body bytes found in `bytes` to `sink`, in order, and returns
  // how many of `bytes` it used (all of them while the body goes on). Once
  // the state is Done or Malformed, nothing more is used.
  size_t feed(std::string_view bytes,
              const std::function<void(std::string_view)>& sink);

  State state() const { return state_; }
  // What went wrong, once Malformed ("a chunk size is not hexadecimal").
  const std::string& problem() const { return problem_; }

 private:
  enum class Step { Fixed, SizeLine, Data, DataEnd, Trailers };
  BodyDecoder(Step step, uint64_t left);
  size_t feedLine(std::string_view bytes);
  void endSizeLine();
  void endTrailerLine();
  void fail(std::string problem);

  Step step_;
  uint64_t left_;     // bytes of the fixed body or of the current chunk
  std::string line_;  // the size or trailer line read so far
  size_t trailer_bytes_ = 0;
  State state_ = State::More;
  std::string problem_;
};

}  // namespace vitae
