// JsonStream: a pull reader of one JSON document, read value by value
// straight from the text, with no tree in between. Texts are read with
// their escapes decoded, each byte that starts no valid UTF-8 sequence and
// each \u escape of an unpaired surrogate as U+FFFD; numbers as doubles.
// Whatever does not read (a syntax error, a number too large for a double,
// nesting deeper than kMaxJsonDepth) stops the stream with the error that
// jsonSyntaxError() and its kin give for it, and every later call fails.
// A stream reads text it does not own; the text must outlive it.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "resume/json_error.h"
#include "resume/json_tree.h"

namespace vitae {

class JsonStream {
 public:
  using Kind = JsonNode::Kind;

  explicit JsonStream(std::string_view text) : text_(text) {}

  // Whether the stream has stopped, and why: the document's first fault,
  // "parse error at line L, column C: ...", or (for a caller that reads a
  // value as a kind it is not) the misreading.
  bool failed() const { return !failure_; }
  const Status& failure() const { return failure_; }

  // The kind of the value due next, judged by its first character; Null
  // after a failure, and when nothing that starts a value is there, which
  // stops the stream.
  Kind peek() {
    if (failed()) return Kind::Null;
    skipSpace();
    if (pos_ < text_.size()) {
      // Most values start with a character that names their kind.
      std::uint8_t kind = kStartKinds[static_cast<unsigned char>(text_[pos_])];
      if (kind != kNoValue) return static_cast<Kind>(kind);
    }
    stopAt(JsonPlace::Value);
    return Kind::Null;
  }

  // Each reads the value due next, which must be of its kind, and returns
  // false, having stopped the stream, when it is not or does not read.
  bool readNull();
  bool readBool(bool& out);
  bool readNumber(double& out);
  // The text is viewed where the document holds it when it reads as
  // written; otherwise `out` views the decoded text inside the stream,
  // valid until the next call.
  bool readText(std::string_view& out);
  // Reads and drops the value due next, of any kind.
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

  // Whether nothing but white space follows the document's value, which
  // must have been read whole; anything else stops the stream.
  bool atEnd();

  // Reads the rest of the document from wherever the caller left off (the
  // value due, if one is, then what is left of every list and object open)
  // and whether it is sound to its end, as atEnd() says.
  bool skipRest();

  // How much of the document has been read, and how much is left.
  std::size_t bytesRead() const { return pos_; }
  std::size_t bytesLeft() const { return text_.size() - pos_; }

 private:
  // The kind of value each first character starts, or kNoValue.
  static constexpr std::uint8_t kNoValue = 0xFF;
  static const std::array<std::uint8_t, 256> kStartKinds;

  bool stop(Error error);
  bool stopAt(JsonPlace place);
  bool take(Kind kind);
  void skipSpace() {
    // Most values stand right after their separator.
    if (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) > ' ') {
      return;
    }
    skipSpaceRun();
  }
  void skipSpaceRun();
  bool literal(std::string_view word);
  bool scanText(std::string_view& out, JsonPlace place);
  bool decodeText(std::size_t& at, std::string_view& out);
  void tookValue() {
    just_opened_ = false;
    value_due_ = false;
  }
  bool open(bool list);
  void close();

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;
  // Where the last text or number read starts, which an error quotes from.
  std::size_t last_token_ = 0;
  Status failure_;
  bool just_opened_ = false;  // nothing read since the last "{" or "["
  bool value_due_ = true;     // a value is to be read next
  // Which of the containers open, by depth from 1, are lists.
  std::bitset<kMaxJsonDepth + 1> lists_;
  std::string key_;        // the last key, when it had to be decoded
  std::string text_made_;  // the last text, when it had to be decoded
};

}  // namespace vitae
