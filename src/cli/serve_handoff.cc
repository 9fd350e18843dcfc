// serve() of the one-shot program: executes the service program beside it.
#include <unistd.h>

#include <cerrno>
#include <string>

#include "cli/serve.h"
#include "system/errno_text.h"
#include "system/program_folder.h"

namespace vitae {

// The service program reads the limits from the same command line.
Status serve(char** argv, std::string_view, const Config&,
             const ServiceLimits&) {
  Result<std::string> folder = programFolder();
  if (!folder) return folder.error().wrap("starting the service");
  std::string program = *folder + std::string(kServiceProgram);
  ::execv(program.c_str(), argv);
  return Error("exec " + program + ": " + errnoText(errno))
      .wrap("starting the service");
}

}  // namespace vitae
