// Why a JSON document does not read, in the words the program has always
// used: "parse error at line L, column C: <what>", where L counts lines and
// C bytes of the document from 1, and <what> quotes the document only as
// printable() shows it. A reader that stops calls one of these with where
// it stopped and what it was reading; the document as a whole is judged
// first (a byte order mark, a NUL byte anywhere, a first character no JSON
// value starts with are what it names before anything else).
#pragma once

#include <cstddef>
#include <string_view>

#include "base/error.h"

namespace vitae {

// What a reader was due to read where it stopped.
enum class JsonPlace {
  Value,            // a value: at the start, after "[", "," or ":"
  End,              // nothing more: the document's value is whole
  ObjectKey,        // a key: after "{" or a "," within an object
  ObjectSeparator,  // the ":" after a key
  ListNext,         // the "," or "]" after an element
  ObjectNext,       // the "," or "}" after a member's value
};

// The syntax error of `text`, whose reading stopped in the token at `at`
// (or the white space before it) where `place` was due. `last_token` is
// where the last text or number read before it starts, or 0 when none was;
// the message quotes what was read from there on.
Error jsonSyntaxError(std::string_view text, std::size_t at, JsonPlace place,
                      std::size_t last_token);

// The error of a list or object at `at` nested deeper than kMaxJsonDepth.
Error jsonDepthError(std::string_view text, std::size_t at);

// The error of the number of `length` bytes at `at`, which is too large
// for a double.
Error jsonOverflowError(std::string_view text, std::size_t at,
                        std::size_t length);

}  // namespace vitae
