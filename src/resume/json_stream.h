// JsonStream: a pull reader of one JSON document, read value by value
// straight from the text, with no tree in between. It is the fast road of
// decoding and it knows only one failure: whatever it does not accept
// (a syntax error, anything unusual it leaves to readJsonTree) makes it
// stop, and every later call fails too; readJsonTree then describes the
// problem. What it does accept, it reads as readJsonTree would: texts
// with escapes decoded, each byte that starts no valid UTF-8 sequence and
// each \u escape of an unpaired surrogate as U+FFFD, numbers as doubles.
// A stream reads text it does not own; the text must outlive it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "resume/json_tree.h"

namespace vitae {

class JsonStream {
 public:
  using Kind = JsonNode::Kind;

  explicit JsonStream(std::string_view text) : text_(text) {}

  // Whether the stream has stopped.
  bool failed() const { return failed_; }

  // The kind of the next value, judged by its first character; Null after
  // a failure or before anything that starts no value (which then fails
  // when read).
  Kind peek() {
    if (failed_) return Kind::Null;
    skipSpace();
    if (pos_ < text_.size()) {
      // Most values start with a character that names their kind.
      std::uint8_t kind = kStartKinds[static_cast<unsigned char>(text_[pos_])];
      if (kind != kNoValue) return static_cast<Kind>(kind);
    }
    fail();
    return Kind::Null;
  }

  // Each reads the next value, which must be of its kind, and returns
  // false, having stopped the stream, when it is not or does not read.
  bool readNull();
  bool readBool(bool& out);
  bool readNumber(double& out);
  // The text is viewed where the document holds it when it reads as
  // written; otherwise `out` views the decoded text inside the stream,
  // valid until the next call.
  bool readText(std::string_view& out);
  // Reads and drops the next value of any kind.
  bool skipValue();

  // Objects: enterObject() takes the "{"; then each nextKey() gives the
  // next key and leaves the stream at its value, which the caller must
  // read or skip, until nextKey() returns false at the "}" (failed() tells
  // an end from a failure). The key stays valid until the next call.
  bool enterObject();
  bool nextKey(std::string_view& key);

  // Lists likewise: enterList() takes the "[", and nextElement() returns
  // true while an element follows, false at the "]" or on failure.
  bool enterList();
  bool nextElement();

  // How much of the document has been read, and how much is left.
  std::size_t bytesRead() const { return pos_; }
  std::size_t bytesLeft() const { return text_.size() - pos_; }

  // Whether nothing but white space follows the value read; the stream
  // must have read exactly one value.
  bool atEnd();

 private:
  // The kind of value each first character starts, or kNoValue.
  static constexpr std::uint8_t kNoValue = 0xFF;
  static const std::array<std::uint8_t, 256> kStartKinds;

  bool fail();
  void skipSpace() {
    // Most values stand right after their separator.
    if (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) > ' ') {
      return;
    }
    skipSpaceRun();
  }
  void skipSpaceRun();
  bool literal(std::string_view word);
  bool scanText(std::string_view& out);
  bool decodeText(std::size_t at, std::string_view& out);
  bool open();
  bool nextItem(char close);

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;
  bool failed_ = false;
  bool just_opened_ = false;  // nothing read since the last "{" or "["
  std::string key_;           // the last key, when it had to be decoded
  std::string text_made_;     // the last text, when it had to be decoded
};

}  // namespace vitae
