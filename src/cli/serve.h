// Starting the web service from the command line. The one-shot program
// carries no HTTP layer, so that a one-shot run loads nothing it does not
// use: it hands a server run over to the service program installed beside
// it (kServiceProgram), which is the same front end linked with the web
// service. Each program links exactly one definition of serve().
#pragma once

#include <string_view>

#include "base/error.h"
#include "output/config.h"
#include "base/service_limits.h"

namespace vitae {

// The file name of the service program, looked up in the folder of the
// running executable.
inline constexpr std::string_view kServiceProgram = "vitae-server";

// Serves on `address` with the style tree of `config` within `limits`
// until the service is stopped (success) or fails (that failure). `argv` is the
// program's command line, null-terminated; the one-shot program replaces itself
// with the service program run on that same command line, and returns only when
// that cannot be started ("starting the service: ...").
Status serve(char** argv, std::string_view address, const Config& config,
             const ServiceLimits& limits);

}  // namespace vitae
