// Reading whole files in tests.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace vitae {

// The whole contents of the file at `path`, or "" when it cannot be read.
inline std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The path of `relative` below the source tree.
inline std::string sourcePath(const std::string& relative) {
  return std::string(VITAE_SOURCE_DIR) + "/" + relative;
}

}  // namespace vitae
