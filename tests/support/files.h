// Where the tests find the files of the source tree.
#pragma once

#include <string>

#include "support/test_text.h"

namespace vitae {

// The path of `relative` below the source tree.
inline std::string sourcePath(const std::string& relative) {
  return std::string(VITAE_SOURCE_DIR) + "/" + relative;
}

}  // namespace vitae
