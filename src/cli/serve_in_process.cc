// serve() of the service program: runs the web service in this process.
#include "cli/serve.h"
#include "server/server.h"

namespace vitae {

Status serve(char**, std::string_view address, const Config& config,
             const ServiceLimits& limits) {
  return run(address, config, limits);
}

}  // namespace vitae
