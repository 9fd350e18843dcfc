// serve() of the one-shot program: executes the service program beside it.
#include <unistd.h>

#include <cerrno>
#include <string>

#include "cli/serve.h"
#include "system/errno_text.h"

namespace vitae {
namespace {

// The folder of the running executable, with its trailing slash.
Result<std::string> ownFolder() {
  std::string path(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n < 0) return Error("readlink /proc/self/exe: " + errnoText(errno));
  if (static_cast<size_t>(n) == path.size()) {
    return Error("readlink /proc/self/exe: path too long");
  }
  path.resize(static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1);
}

}  // namespace

// The service program reads the limits from the same command line.
Status serve(char** argv, std::string_view, const Config&,
             const ServiceLimits&) {
  Result<std::string> folder = ownFolder();
  if (!folder) return folder.error().wrap("starting the service");
  std::string program = *folder + std::string(kServiceProgram);
  ::execv(program.c_str(), argv);
  return Error("exec " + program + ": " + errnoText(errno))
      .wrap("starting the service");
}

}  // namespace vitae
