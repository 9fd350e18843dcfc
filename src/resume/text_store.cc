#include "resume/text_store.h"

namespace vitae {

std::string_view TextStore::keepCopy(std::string_view text) {
  if (text.empty()) return {};
  return made_.emplace_back(text);
}

}  // namespace vitae
