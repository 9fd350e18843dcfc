/*
 * Copies the C library's message into a string and lowers its first letter.
 */
#include "system/errno_text.h"

#include <cctype>
#include <cstring>

namespace vitae {

std::string errnoText(int error) {
  std::string text = std::strerror(error);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(text[0]));
  return text;
}

}  // namespace vitae
