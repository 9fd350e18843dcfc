/*
 * Both functions split the text at its last slash.
 */
#include "system/path_names.h"

namespace vitae {

std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseName(const std::string& path) {
  size_t slash = path.rfind('/');
  // A trailing slash gives an empty name: "/a/b/" yields "".
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace vitae
