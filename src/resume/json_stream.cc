#include "resume/json_stream.h"

#include <array>
#include <bit>
#include <cassert>
#include <charconv>
#include <limits>
#include <optional>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "resume/json_hex.h"
#include "resume/utf8.h"

namespace vitae {
namespace {

// Bytes that a text may hold as they are: everything but the quote, the
// backslash, control characters and the bytes of multi-byte sequences,
// which are checked one sequence at a time.
constexpr std::array<bool, 256> kPlainTextBytes = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

// Sixteen bytes at a time where the machine has SSE2 (every x86-64 does),
// one at a time elsewhere.
#if defined(__SSE2__)
constexpr bool kWideScan = true;

// A mask of the bytes of the sixteen at `at` that are not JSON white
// space, one bit each from the lowest.
unsigned bytesOtherThanSpace(const char* at) {
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  __m128i space =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                                _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))),
                   _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                                _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'))));
  return ~static_cast<unsigned>(_mm_movemask_epi8(space)) & 0xFFFF;
}

// A mask of the bytes of the sixteen at `at` that are not plain text bytes.
unsigned textStops(const char* at) {
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  // A signed comparison takes the bytes from 0x80 up as negative, so one
  // test finds both the controls and the bytes of multi-byte sequences.
  __m128i stops =
      _mm_or_si128(_mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20)),
                   _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')),
                                _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))));
  return static_cast<unsigned>(_mm_movemask_epi8(stops));
}
#else
constexpr bool kWideScan = false;
unsigned bytesOtherThanSpace(const char*) { return 0; }
unsigned textStops(const char*) { return 0; }
#endif

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

void appendUtf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The place of the first byte at or after `at` that a text cannot hold as
// it is (see kPlainTextBytes), or text.size().
std::size_t plainRunEnd(std::string_view text, std::size_t at) {
  if constexpr (kWideScan) {
    for (; at + 16 <= text.size(); at += 16) {
      if (unsigned stops = textStops(text.data() + at); stops != 0) {
        return at + std::countr_zero(stops);
      }
    }
  }
  while (at < text.size() &&
         kPlainTextBytes[static_cast<unsigned char>(text[at])]) {
    ++at;
  }
  return at;
}

// The length of the number literal at text[i] by the JSON grammar
// -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, or 0 when none starts
// there.
std::size_t numberLength(std::string_view text, std::size_t i) {
  std::size_t at = i;
  auto digits = [&] {
    std::size_t from = at;
    while (at < text.size() && isDigit(text[at])) ++at;
    return at > from;
  };
  if (at < text.size() && text[at] == '-') ++at;
  if (at < text.size() && text[at] == '0') {
    ++at;
  } else if (!digits()) {
    return 0;
  }
  if (at < text.size() && text[at] == '.') {
    ++at;
    if (!digits()) return 0;
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (!digits()) return 0;
  }
  return at - i;
}

// Whether the number literal `number`, which std::from_chars found beyond
// the range of double, is too large for one rather than too small (it then
// reads as zero). Those two lie so far apart that the power of ten of its
// first significant digit tells them apart.
bool isTooLarge(std::string_view number) {
  std::size_t i = number.starts_with('-') ? 1 : 0;
  long long power = -1;  // of the first significant digit, before the exponent
  bool significant = false;
  for (; i < number.size() && isDigit(number[i]); ++i) {
    if (number[i] != '0') significant = true;
    if (significant) ++power;
  }
  if (i < number.size() && number[i] == '.') {
    ++i;
    for (long long place = -1; i < number.size() && isDigit(number[i]);
         ++i, --place) {
      if (!significant && number[i] != '0') {
        significant = true;
        power = place;
      }
    }
  }
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    ++i;
    bool negative = i < number.size() && number[i] == '-';
    if (i < number.size() && (number[i] == '-' || number[i] == '+')) ++i;
    constexpr long long kFar = 1'000'000'000;  // beyond any double's range
    long long exponent = 0;
    for (; i < number.size(); ++i) {
      exponent = std::min(kFar, exponent * 10 + (number[i] - '0'));
    }
    power += negative ? -exponent : exponent;
  }
  return power >= 0;
}

}  // namespace

const std::array<std::uint8_t, 256> JsonStream::kStartKinds = [] {
  std::array<std::uint8_t, 256> kinds;
  kinds.fill(kNoValue);
  kinds['{'] = static_cast<std::uint8_t>(Kind::Object);
  kinds['['] = static_cast<std::uint8_t>(Kind::List);
  kinds['"'] = static_cast<std::uint8_t>(Kind::Text);
  kinds['t'] = kinds['f'] = static_cast<std::uint8_t>(Kind::Bool);
  kinds['n'] = static_cast<std::uint8_t>(Kind::Null);
  kinds['-'] = static_cast<std::uint8_t>(Kind::Number);
  for (char c = '0'; c <= '9'; ++c) {
    kinds[static_cast<unsigned char>(c)] =
        static_cast<std::uint8_t>(Kind::Number);
  }
  return kinds;
}();

bool JsonStream::stop(Error error) {
  if (!failed()) failure_ = std::move(error);
  return false;
}

bool JsonStream::stopAt(JsonPlace place) {
  return stop(jsonSyntaxError(text_, pos_, place, last_token_));
}

// Whether the value due is of `kind`. A caller that reads it as another
// kind has misread the document, which stops the stream too.
bool JsonStream::take(Kind kind) {
  Kind found = peek();
  if (failed()) return false;
  if (found == kind) return true;
  static constexpr std::string_view kNames[] = {"null", "boolean", "number",
                                                "text", "list",    "object"};
  return stop(Error("json stream: read " +
                    std::string(kNames[static_cast<int>(kind)]) + " at byte " +
                    std::to_string(pos_) + ", which holds " +
                    std::string(kNames[static_cast<int>(found)])));
}

void JsonStream::skipSpaceRun() {
  // A line break and the next line's indentation are taken in one step.
  if constexpr (kWideScan) {
    for (; pos_ + 16 <= text_.size(); pos_ += 16) {
      if (unsigned others = bytesOtherThanSpace(text_.data() + pos_)) {
        pos_ += std::countr_zero(others);
        return;
      }
    }
  }
  while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
}

bool JsonStream::literal(std::string_view word) {
  if (text_.substr(pos_, word.size()) != word) return stopAt(JsonPlace::Value);
  pos_ += word.size();
  tookValue();
  return true;
}

bool JsonStream::readNull() { return take(Kind::Null) && literal("null"); }

bool JsonStream::readBool(bool& out) {
  if (!take(Kind::Bool)) return false;
  out = text_[pos_] == 't';
  return literal(out ? "true" : "false");
}

bool JsonStream::readNumber(double& out) {
  if (!take(Kind::Number)) return false;
  std::size_t length = numberLength(text_, pos_);
  if (length == 0) return stopAt(JsonPlace::Value);
  const char* first = text_.data() + pos_;
  auto [end, error] = std::from_chars(first, first + length, out);
  if (error == std::errc::result_out_of_range) {
    std::string_view number = text_.substr(pos_, length);
    if (isTooLarge(number)) {
      return stop(jsonOverflowError(text_, pos_, length));
    }
    out = number.starts_with('-') ? -0.0 : 0.0;
  } else {
    assert(error == std::errc() && end == first + length);
  }
  last_token_ = pos_;
  pos_ += length;
  tookValue();
  return true;
}

bool JsonStream::readText(std::string_view& out) {
  return take(Kind::Text) && scanText(out, JsonPlace::Value);
}

// Reads the text whose opening quote is at pos_, where `place` was due.
// Most texts hold nothing to decode: they are viewed in the document, only
// checked.
bool JsonStream::scanText(std::string_view& out, JsonPlace place) {
  std::size_t start = pos_ + 1;
  std::size_t at = start;
  for (;;) {
    at = plainRunEnd(text_, at);
    if (at == text_.size()) return stopAt(place);
    if (text_[at] == '"') {
      out = text_.substr(start, at - start);
      last_token_ = pos_;
      pos_ = at + 1;
      tookValue();
      return true;
    }
    if (static_cast<unsigned char>(text_[at]) < 0x80) break;
    std::size_t n = utf8Length(text_, at);
    if (n == 0) break;
    at += n;
  }
  text_made_.assign(text_, start, at - start);
  if (!decodeText(at, out)) return stopAt(place);
  last_token_ = pos_;
  pos_ = at;
  tookValue();
  return true;
}

// Goes on reading a text at `at` into text_made_, which holds what comes
// before, decoding escapes and repairing bytes; leaves `at` just after its
// closing quote. False when the text does not read.
bool JsonStream::decodeText(std::size_t& at, std::string_view& view) {
  std::string& out = text_made_;
  for (;;) {
    std::size_t plain = at;
    at = plainRunEnd(text_, at);
    out.append(text_, plain, at - plain);
    if (at == text_.size()) return false;
    char c = text_[at];
    if (c == '"') break;
    if (static_cast<unsigned char>(c) >= 0x80) {
      std::size_t n = utf8Length(text_, at);
      if (n == 0) {
        out += kReplacementCharacter;
        ++at;
      } else {
        out.append(text_, at, n);
        at += n;
      }
      continue;
    }
    if (c != '\\' || at + 1 == text_.size()) return false;  // a control
    char escape = text_[at + 1];
    at += 2;
    switch (escape) {
      case '"':
      case '\\':
      case '/':
        out += escape;
        continue;
      case 'b':
        out += '\b';
        continue;
      case 'f':
        out += '\f';
        continue;
      case 'n':
        out += '\n';
        continue;
      case 'r':
        out += '\r';
        continue;
      case 't':
        out += '\t';
        continue;
      case 'u':
        break;
      default:
        return false;
    }
    std::optional<unsigned> code = hex4(text_, at);
    if (!code) return false;
    at += 4;
    if (*code >= 0xD800 && *code <= 0xDBFF && text_.substr(at, 2) == "\\u") {
      std::optional<unsigned> low = hex4(text_, at + 2);
      if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
        appendUtf8(out, 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00));
        at += 6;
        continue;
      }
    }
    // An unpaired surrogate stands for the replacement character.
    if (*code >= 0xD800 && *code <= 0xDFFF) *code = 0xFFFD;
    appendUtf8(out, *code);
  }
  ++at;
  view = out;
  return true;
}

bool JsonStream::skipValue() {
  switch (peek()) {
    case Kind::Null:
      return readNull();
    case Kind::Bool: {
      bool ignored;
      return readBool(ignored);
    }
    case Kind::Number: {
      double ignored;
      return readNumber(ignored);
    }
    case Kind::Text: {
      std::string_view ignored;
      return scanText(ignored, JsonPlace::Value);
    }
    case Kind::List:
      if (!enterList()) return false;
      while (nextElement()) {
        if (!skipValue()) return false;
      }
      return !failed();
    case Kind::Object: {
      if (!enterObject()) return false;
      std::string_view key;
      while (nextKey(key)) {
        if (!skipValue()) return false;
      }
      return !failed();
    }
  }
  return false;
}

bool JsonStream::open(bool list) {
  if (depth_ == kMaxJsonDepth) return stop(jsonDepthError(text_, pos_));
  lists_[++depth_] = list;
  ++pos_;
  just_opened_ = true;
  value_due_ = false;
  return true;
}

void JsonStream::close() {
  ++pos_;
  --depth_;
  tookValue();
}

bool JsonStream::enterObject() { return take(Kind::Object) && open(false); }

bool JsonStream::enterList() { return take(Kind::List) && open(true); }

bool JsonStream::nextElement() {
  if (failed()) return false;
  skipSpace();
  if (pos_ < text_.size() && text_[pos_] == ']') {
    close();
    return false;
  }
  if (!just_opened_) {
    if (pos_ == text_.size() || text_[pos_] != ',') {
      return stopAt(JsonPlace::ListNext);
    }
    ++pos_;
  }
  just_opened_ = false;
  value_due_ = true;
  return true;
}

bool JsonStream::nextKey(std::string_view& key) {
  if (failed()) return false;
  skipSpace();
  bool at_close = pos_ < text_.size() && text_[pos_] == '}';
  if (!just_opened_) {
    if (at_close) {
      close();
      return false;
    }
    if (pos_ == text_.size() || text_[pos_] != ',') {
      return stopAt(JsonPlace::ObjectNext);
    }
    ++pos_;
    skipSpace();
  } else if (at_close) {
    close();
    return false;
  }
  just_opened_ = false;
  if (pos_ == text_.size() || text_[pos_] != '"') {
    return stopAt(JsonPlace::ObjectKey);
  }
  if (!scanText(key, JsonPlace::ObjectKey)) return false;
  if (key.data() == text_made_.data()) {
    // Reading the value may reuse the stream's copy of a decoded key.
    key_.assign(key);
    key = key_;
  }
  skipSpace();
  if (pos_ == text_.size() || text_[pos_] != ':') {
    return stopAt(JsonPlace::ObjectSeparator);
  }
  ++pos_;
  value_due_ = true;
  return true;
}

bool JsonStream::atEnd() {
  if (failed()) return false;
  assert(depth_ == 0 && !value_due_);
  skipSpace();
  if (pos_ != text_.size()) return stopAt(JsonPlace::End);
  return true;
}

bool JsonStream::skipRest() {
  if (value_due_ && !skipValue()) return false;
  while (depth_ > 0 && !failed()) {
    if (lists_[depth_]) {
      while (nextElement()) {
        if (!skipValue()) return false;
      }
    } else {
      std::string_view key;
      while (nextKey(key)) {
        if (!skipValue()) return false;
      }
    }
  }
  return atEnd();
}

}  // namespace vitae
