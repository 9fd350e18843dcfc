// The four hexadecimal digits of a JSON \u escape, shared by both JSON
// readers so that they agree on what a valid escape is.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vitae {

// The value of the four hexadecimal digits at text[i], or nothing when
// fewer than four remain or one is not a hexadecimal digit.
inline std::optional<unsigned> hex4(std::string_view text, std::size_t i) {
  if (i + 4 > text.size()) return std::nullopt;
  unsigned value = 0;
  for (std::size_t k = i; k < i + 4; ++k) {
    char c = text[k];
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * 16 + digit;
  }
  return value;
}

}  // namespace vitae
