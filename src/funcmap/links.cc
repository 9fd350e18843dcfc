#include "funcmap/links.h"

#include <fmt/format.h>

#include <array>

namespace vitae {
namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' ||
         c == '\v';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isSchemeChar(char c, bool first) {
  c = lower(c);
  if (c >= 'a' && c <= 'z') return true;
  return !first && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.');
}

// The scheme of `url` in lower case, or "" when it has none: letters
// (then digits, +, -, .) up to a colon that comes before any slash.
std::string schemeOf(std::string_view url) {
  std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return "";
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    // A slash is no scheme character, so "example.com/a:b" ends here and counts as having no
    // scheme.
    if (!isSchemeChar(url[i], i == 0)) return "";
    scheme += lower(url[i]);
  }
  return scheme;
}

bool needsEncoding(unsigned char c) {
  // '%' is not in this set, so an address that already holds "%20" keeps it instead of turning
  // into "%2520".
  constexpr std::string_view kUnsafe = "\"<>\\^`{|}";
  return c <= 0x20 || c >= 0x7f ||
         kUnsafe.find(static_cast<char>(c)) != std::string_view::npos;
}

std::string percentEncoded(std::string_view url) {
  std::string out;
  out.reserve(url.size());
  for (char c : url) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (needsEncoding(byte)) {
      // One escape per byte: "é" in UTF-8 is C3 A9 and comes out as "%C3%A9".
      out += fmt::format("%{:02X}", byte);
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string safeLinkUrl(std::string_view text) {
  std::string_view url = trimmed(text);
  if (url.empty()) return "";
  std::string scheme = schemeOf(url);
  if (scheme.empty()) {
    std::string_view rest = url;
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    if (rest.empty()) return "";
    return "https://" + percentEncoded(rest);
  }
  constexpr std::array<std::string_view, 4> kAllowed = {"http", "https",
                                                        "mailto", "tel"};
  for (std::string_view allowed : kAllowed) {
    if (scheme == allowed) return percentEncoded(url);
  }
  return "";
}

std::string telephoneUrl(std::string_view text) {
  std::string_view number = trimmed(text);
  std::string digits;
  for (char c : number) {
    if (c >= '0' && c <= '9') digits += c;
  }
  if (digits.empty()) return "";
  // front() needs a non-empty text, which the digit check above ensures. "+1 (555) 010" gives
  // "tel:+1555010".
  return (number.front() == '+' ? "tel:+" : "tel:") + digits;
}

}  // namespace vitae
