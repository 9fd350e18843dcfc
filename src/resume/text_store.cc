#include "resume/text_store.h"

#include <functional>

namespace vitae {

std::string_view TextStore::keep(std::string_view text) {
  if (text.empty()) return {};
  std::less<const char*> before;
  const char* begin = document_.data();
  const char* end = begin + document_.size();
  if (!before(text.data(), begin) && !before(end, text.data() + text.size())) {
    return text;
  }
  return made_.emplace_back(text);
}

}  // namespace vitae
