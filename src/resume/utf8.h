// UTF-8 as the document's readers take it: each byte that starts no valid
// sequence stands for U+FFFD, and a text quoted in a message shows its
// control characters rather than sending them to a terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vitae {

// U+FFFD, which stands for each byte that starts no valid sequence.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// The length of the valid UTF-8 sequence that starts at text[i], or 0 when
// none does (a stray continuation byte, an overlong form, a surrogate, a
// code point above U+10FFFF or a truncated sequence).
std::size_t utf8Length(std::string_view text, std::size_t i);

// Returns text with control characters (C0, DEL, C1) written as <U+XXXX>
// and invalid UTF-8 repaired, so that a message quoting the document cannot
// upset a terminal.
std::string printable(std::string_view text);

// Returns text with every byte that does not start a valid UTF-8 sequence
// replaced by U+FFFD (one replacement per byte).
std::string toValidUtf8(std::string_view text);

}  // namespace vitae
