// The escape of each output kind, which templates reach as "escape". Each
// makes one left-to-right pass: every listed character is replaced, the
// inserted text is not looked at again, everything else passes unchanged.
#pragma once

#include <string>
#include <string_view>

namespace vitae {

// Lout: each of / @ | & becomes the same character in double quotes.
std::string escapeLout(std::string_view text);

// Typst: $ becomes \$ and @ becomes \@.
std::string escapeTypst(std::string_view text);

// Markdown and HTML: the text unchanged.
std::string escapeNothing(std::string_view text);

}  // namespace vitae
