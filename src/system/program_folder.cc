/*
 * Reads the kernel's link to the executable and cuts off the file name.
 */
#include "system/program_folder.h"

#include <unistd.h>

#include <cerrno>

#include "system/errno_text.h"

namespace vitae {

Result<std::string> programFolder() {
  std::string path(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n < 0) return Error("readlink /proc/self/exe: " + errnoText(errno));
  // readlink cuts a long path silently, so a full buffer counts as too long.
  if (static_cast<size_t>(n) == path.size()) {
    return Error("readlink /proc/self/exe: path too long");
  }
  path.resize(static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1);
}

}  // namespace vitae
