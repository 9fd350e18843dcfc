#include "support/test_text.h"

#include <fstream>
#include <sstream>

namespace vitae {

std::string statusText(const Status& status) {
  return status ? "ok" : status.error().message();
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string firstDifference(const std::string& got, const std::string& want) {
  std::istringstream got_lines(got), want_lines(want);
  std::string a, b;
  for (int number = 1;; ++number) {
    bool more_a = static_cast<bool>(std::getline(got_lines, a));
    bool more_b = static_cast<bool>(std::getline(want_lines, b));
    if (!more_a && !more_b) return "no difference";
    if (!more_a) a = "<end>";
    if (!more_b) b = "<end>";
    if (a != b || !more_a || !more_b) {
      return "line " + std::to_string(number) + ":\n  got:  " + a +
             "\n  want: " + b;
    }
  }
}

}  // namespace vitae
