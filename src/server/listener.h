// Opening the service's TCP listening socket from an address text.
#pragma once

#include <string_view>

#include "base/error.h"

namespace vitae {

// Resolves `address` ("host:port", "[v6 host]:port" or ":port" for every
// local address) and returns a listening, close-on-exec socket bound to it.
// Failures read like
//   listen tcp 127.0.0.1:8080: bind: address already in use
//   listen tcp: address 8080: missing port in address
Result<int> openListener(std::string_view address);

// The port a bound socket listens on, or -1.
int boundPort(int socket_fd);

}  // namespace vitae
