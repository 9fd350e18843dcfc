#include "output/escapes.h"

namespace vitae {
namespace {

std::string escapeChars(std::string_view text, std::string_view chars,
                        std::string_view before, std::string_view after) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    if (chars.find(c) == std::string_view::npos) {
      escaped += c;
    } else {
      escaped.append(before).append(1, c).append(after);
    }
  }
  return escaped;
}

}  // namespace

std::string escapeLout(std::string_view text) {
  return escapeChars(text, "/@|&", "\"", "\"");
}

std::string escapeTypst(std::string_view text) {
  return escapeChars(text, "$@", "\\", "");
}

std::string escapeNothing(std::string_view text) { return std::string(text); }

}  // namespace vitae
