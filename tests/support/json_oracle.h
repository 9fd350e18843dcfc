// The tests' second JSON reader: a document read by nlohmann::json's
// parser into a JsonNode tree, with its own UTF-8 repair and its own scan
// for what that parser does not tell ("-0", nesting too deep). Its results
// and error texts are what readJsonTree() and JsonStream must give, byte
// for byte, so that tests and the decode fuzz target can compare the two
// readers on any document.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "resume/json_tree.h"

namespace vitae {

// Reads text as exactly one JSON value, optionally surrounded by white
// space. Before parsing, every byte that does not start a valid UTF-8
// sequence becomes U+FFFD, and so does every \u escape of an unpaired
// surrogate. A NUL byte, a leading byte order mark, anything after the
// value, a number beyond the range of double and nesting deeper than
// kMaxJsonDepth are errors. Error texts read
// "parse error at line L, column C: <what>", where C counts bytes of the
// original text from 1, and <what> is the parser's own description.
Result<JsonNode> readJsonByOracle(std::string_view text);

// A tree as compact text, so that two trees compare whole: null, true,
// -0, 2.5, "text", [a,b], {k:v,k:v} (members in document order,
// duplicates kept).
std::string describeJson(const JsonNode& node);

}  // namespace vitae
