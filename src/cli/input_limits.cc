/*
 * Decides from the first bytes whether input can be JSON, and words the message for input over the
 * size limit.
 */
#include "cli/input_limits.h"

namespace vitae {

Error inputTooLarge(std::string_view name, std::size_t limit) {
  return Error("read " + std::string(name) + ": larger than the limit of " +
               sizeText(limit) + " (-max-input)");
}

JsonStart jsonStart(std::string_view read, std::size_t& looked) {
  // The position stops on the first byte that is not white space, so a repeated call gives the
  // same answer.
  for (; looked < read.size(); ++looked) {
    switch (read[looked]) {
      case ' ':
      case '\t':
      case '\n':
      case '\r':
        continue;
      case '{':
      case '[':
      case '"':
      case '-':
      case 't':
      case 'f':
      case 'n':
        return JsonStart::Possible;
      default:
        bool digit = read[looked] >= '0' && read[looked] <= '9';
        return digit ? JsonStart::Possible : JsonStart::Impossible;
    }
  }
  return JsonStart::Undecided;
}

std::string sizeText(std::size_t bytes) {
  constexpr std::string_view kUnits[] = {"GiB", "MiB", "KiB"};
  // The largest unit that divides evenly wins: 67108864 gives "64MiB", but 1536 stays "1536".
  for (int i = 0; i < 3; ++i) {
    std::size_t unit = std::size_t{1} << (10 * (3 - i));
    if (bytes >= unit && bytes % unit == 0) {
      return std::to_string(bytes / unit) + std::string(kUnits[i]);
    }
  }
  return std::to_string(bytes);
}

}  // namespace vitae
