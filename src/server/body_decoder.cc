/*
 * Separates body bytes from framing with a state machine that keeps its place between calls, so
 * input may be cut at any byte. feed() hands fixed or chunk data straight to the sink and gives
 * the rest to feedLine(), which gathers one line and passes it to the step it belongs to. Chunked
 * steps go round from size line to data to the line break behind it, until a size of zero leads to
 * the trailers and an empty line ends the body. Leaving the state More, by success or by fail(),
 * is what stops the loop in feed().
 */
#include "server/body_decoder.h"

#include <algorithm>

namespace vitae {
namespace {

// A chunk-size line (size and extensions) and the trailers are small; more
// is refused rather than held.
constexpr size_t kMaxSizeLine = 1024;
constexpr size_t kMaxTrailerBytes = 8 * 1024;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

BodyDecoder::BodyDecoder(Step step, uint64_t left) : step_(step), left_(left) {
  // An empty fixed body has no byte to wait for, so it is complete before feed() is called.
  if (step == Step::Fixed && left == 0) state_ = State::Done;
}

BodyDecoder BodyDecoder::ofLength(uint64_t length) {
  return BodyDecoder(Step::Fixed, length);
}

BodyDecoder BodyDecoder::chunked() { return BodyDecoder(Step::SizeLine, 0); }

void BodyDecoder::fail(std::string problem) {
  state_ = State::Malformed;
  problem_ = std::move(problem);
}

size_t BodyDecoder::feed(std::string_view bytes,
                         const std::function<void(std::string_view)>& sink) {
  size_t used = 0;
  while (state_ == State::More && used < bytes.size()) {
    std::string_view rest = bytes.substr(used);
    switch (step_) {
      case Step::Fixed:
      case Step::Data: {
        // The minimum is taken in 64 bits because the declared size may not fit size_t; the result
        // is at most rest.size(), so the cast loses nothing.
        size_t take = static_cast<size_t>(
            std::min<uint64_t>(left_, static_cast<uint64_t>(rest.size())));
        sink(rest.substr(0, take));
        used += take;
        left_ -= take;
        if (left_ == 0) {
          if (step_ == Step::Fixed) {
            state_ = State::Done;
          } else {
            step_ = Step::DataEnd;
          }
        }
        break;
      }
      case Step::DataEnd:
      case Step::SizeLine:
      case Step::Trailers:
        used += feedLine(rest);
        break;
    }
  }
  return used;
}

// Takes bytes of a line up to its LF; a whole line is then read by the
// step it belongs to.
size_t BodyDecoder::feedLine(std::string_view bytes) {
  size_t lf = bytes.find('\n');
  size_t take = lf == std::string_view::npos ? bytes.size() : lf + 1;
  // The trailer lines share one budget: once they have used 100 bytes, the next line may take
  // 8092.
  size_t limit = step_ == Step::Trailers ? kMaxTrailerBytes - trailer_bytes_
                                         : kMaxSizeLine;
  if (line_.size() + take > limit) {
    fail(step_ == Step::Trailers ? "its trailers are too long"
                                 : "a chunk size line is too long");
    return take;
  }
  line_.append(bytes.substr(0, take));
  if (lf == std::string_view::npos) return take;
  line_.pop_back();  // the LF
  if (!line_.empty() && line_.back() == '\r') line_.pop_back();
  switch (step_) {
    case Step::DataEnd:
      // With a size of 3, the data "abcd" leaves "d" in this line, which is refused.
      if (!line_.empty()) fail("a chunk is longer than its size");
      step_ = Step::SizeLine;
      break;
    case Step::SizeLine:
      endSizeLine();
      break;
    default:
      endTrailerLine();
      break;
  }
  line_.clear();
  return take;
}

// chunk-size [ chunk-ext ]: hexadecimal digits, then ";" and extensions.
void BodyDecoder::endSizeLine() {
  size_t digits = 0;
  uint64_t size = 0;
  for (; digits < line_.size() && hexDigit(line_[digits]) >= 0; ++digits) {
    // Sixteen digits fill 64 bits exactly, so a seventeenth is refused before the sum can
    // overflow. Leading zeros count as digits too.
    if (digits == 16) return fail("a chunk size is too large");
    size = size * 16 + static_cast<uint64_t>(hexDigit(line_[digits]));
  }
  std::string_view after = std::string_view(line_).substr(digits);
  while (!after.empty() && (after.front() == ' ' || after.front() == '\t')) {
    after.remove_prefix(1);
  }
  if (digits == 0 || (!after.empty() && after.front() != ';')) {
    return fail("a chunk size is not hexadecimal");
  }
  if (size == 0) {
    step_ = Step::Trailers;
  } else {
    step_ = Step::Data;
    left_ = size;
  }
}

void BodyDecoder::endTrailerLine() {
  if (line_.empty()) {
    state_ = State::Done;
    return;
  }
  // The one stands for the LF. The sum is at most what feedLine() let through, so the budget there
  // cannot wrap below zero.
  trailer_bytes_ += line_.size() + 1;
  if (line_.find(':') == std::string::npos) fail("a trailer is malformed");
}

}  // namespace vitae
