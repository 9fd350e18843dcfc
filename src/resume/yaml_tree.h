// A résumé written in YAML, read into the same tree as a JSON document
// (JsonNode), so that one set of decoding rules serves both. Every value
// keeps its line and column; every unquoted, untagged scalar is marked
// plain and keeps its text as written, so that decoding reads it as its
// writer meant it where a field wants a text or a boolean ("2019", "no",
// a phone number), whatever kind it would have alone.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/error.h"
#include "resume/json_tree.h"

namespace vitae {

// The most values that aliases (*name) may make in one document: an alias
// copies what its anchor holds, and copies of copies grow fast.
inline constexpr std::size_t kMaxYamlValues = 1000000;
// The most bytes of text that aliases may copy in one document.
inline constexpr std::size_t kMaxYamlAliasBytes = std::size_t{16} << 20;

// The kind that a plain scalar takes alone, where no field says what it
// is: null for "", "~" and null; a boolean for true and false (each also
// Capitalised or in capitals); a number for a decimal that prints back as
// written ("2019", "-1.5", "0", not "007", "1.10", "1e3" or "0x1F"); a text
// for everything else, "yes", "no", "on", "2019-05" and "+1 555 0100"
// among them.
JsonNode::Kind plainKind(std::string_view text);

// Reads `text` as one YAML document (YAML 1.1 syntax, with the plain
// scalars typed as plainKind() says) into a tree. Mappings become objects
// in document order, duplicate keys included; a key must be a scalar;
// aliases copy their anchor's value. An empty stream (nothing but comments
// and blanks) is an empty document, which fails as an empty JSON document
// does. Error texts read "parse error at line L, column C: <what>", with
// L and C counting from 1, for malformed YAML, more than one document,
// nesting deeper than kMaxJsonDepth, more than kMaxYamlValues values and
// aliases that copy more than kMaxYamlAliasBytes of text.
Result<JsonNode> readYamlTree(std::string_view text);

}  // namespace vitae
