// serve() of the one-shot program: executes the service program beside it.
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "cli/serve.h"

namespace vitae {
namespace {

std::string reasonOf(int error) {
  std::string reason = std::strerror(error);
  if (!reason.empty()) {
    reason[0] =
        static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  }
  return reason;
}

// The folder of the running executable, with its trailing slash.
Result<std::string> ownFolder() {
  std::string path(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n < 0) return Error("readlink /proc/self/exe: " + reasonOf(errno));
  if (static_cast<size_t>(n) == path.size()) {
    return Error("readlink /proc/self/exe: path too long");
  }
  path.resize(static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1);
}

}  // namespace

Status serve(char** argv, std::string_view, const Config&) {
  Result<std::string> folder = ownFolder();
  if (!folder) return folder.error().wrap("starting the service");
  std::string program = *folder + std::string(kServiceProgram);
  ::execv(program.c_str(), argv);
  return Error("exec " + program + ": " + reasonOf(errno))
      .wrap("starting the service");
}

}  // namespace vitae
