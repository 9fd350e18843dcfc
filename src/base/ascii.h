// Comparing texts with ASCII letters taken without their case, as the
// command line's option names and the styles' network names are.
#pragma once

#include <algorithm>
#include <string_view>

namespace vitae {

// "A" to "Z" as "a" to "z"; every other byte as it is.
constexpr char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `a` and `b` are equal when ASCII letters are compared without
// their case ("LinkedIn", "linkedin").
constexpr bool equalAsciiFold(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return asciiLower(x) == asciiLower(y);
  });
}

}  // namespace vitae
