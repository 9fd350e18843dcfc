// Literals of the template language: reading the values of string,
// character and number literals as the lexer delivers them, and quoting
// texts the way parse errors show them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vitae::engine {

// `s` in double quotes, with Go's escapes for quotes, backslashes and
// control characters.
std::string quote(std::string_view s);

// The value of a "quoted" literal (escapes interpreted) or a `raw` one
// (carriage returns dropped), quotes included in `literal`; nullopt when an
// escape is malformed.
std::optional<std::string> unquote(std::string_view literal);

// The code point of a character constant such as 'a', '\n' or '\u00e9',
// quotes included; -1 when malformed.
long charValue(std::string_view text);

// The value of a number literal: decimal, 0x, 0o, 0b or leading-0 octal
// integers, decimal or hexadecimal floating point, with "_" separators.
// nullopt when malformed; an integer too large for 64 bits, or a leading-0
// integer with the digit 8 or 9, also sets `overflow`.
std::optional<double> numberValue(std::string_view text, bool& overflow);

// Appends the UTF-8 encoding of the code point `cp` (at most 0x10FFFF).
void appendUtf8(std::string& out, unsigned long cp);

}  // namespace vitae::engine
