/*
 * Turns a status into comparable text and reads a file's bytes unchanged through a string stream.
 */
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

}  // namespace vitae
