// JsonNode: one JSON document read into an ordered tree, before any meaning
// is given to its keys. Objects keep every member in document order,
// duplicate keys included, so that the decoder can apply keys one by one.
// Trees are plain values; nothing is shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vitae {

struct JsonMember;

struct JsonNode {
  enum class Kind { Null, Bool, Number, Text, List, Object };

  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;                 // Text: escapes decoded, valid UTF-8
  std::vector<JsonNode> items;      // List
  std::vector<JsonMember> members;  // Object, in document order
  // A scalar of a document whose untagged, unquoted scalars take their
  // kind from their text (YAML): `text` holds it as written, and where a
  // field wants a text or a boolean it is read as the writer meant it
  // rather than by `kind` (see decodeResume()).
  bool plain = false;
  // Where the value starts in its document, from 1; 0 when not known.
  std::uint32_t line = 0;
  std::uint32_t column = 0;
};

struct JsonMember {
  std::string key;
  JsonNode value;
};

// The deepest nesting of lists and objects that a document may have.
// Trees and the values made from them are freed recursively, so the limit
// bounds the stack they need (about 0.4 KB a level optimised, 2 KB not).
inline constexpr std::size_t kMaxJsonDepth = 1000;

// Reads text as exactly one JSON value, optionally surrounded by white
// space, as JsonStream reads it (and fails as it fails: a NUL byte, a
// leading byte order mark, anything after the value, a number beyond the
// range of double and nesting deeper than kMaxJsonDepth are errors, whose
// texts read "parse error at line L, column C: <what>").
Result<JsonNode> readJsonTree(std::string_view text);

}  // namespace vitae
