// The limits of the web service, as plain values: what one HTTP server
// allows its clients and what the service allows beyond that. Kept apart
// from the service itself so that the command line can read them from its
// options without the HTTP layer.
#pragma once

#include <chrono>
#include <cstddef>

#include "base/typeset_defaults.h"

namespace vitae {

// What one server allows its clients. Every limit is answered, never met
// with a reset: 503 past a connection cap, 413 past a size cap.
struct ServerLimits {
  // How long a connection may stay silent (between requests, or part-way
  // through one) before it is closed. Whole seconds; 0 means no limit.
  std::chrono::seconds idle_timeout{30};
  // Open connections in all, and from one client address.
  size_t max_connections = 256;
  size_t max_connections_per_client = 64;
  // The largest request body, and the most parts one multipart form may
  // hold.
  size_t max_body_bytes = size_t{5} << 20;
  size_t max_form_parts = 64;
};

// What the service allows, beyond the HTTP layer's own limits.
struct ServiceLimits {
  ServerLimits http;
  // The wall time of one typesetting run.
  std::chrono::milliseconds typeset_time_limit = kDefaultTypesetTimeLimit;
  // The memory one typesetting command may take.
  size_t typeset_memory_limit = kDefaultTypesetMemoryLimit;
  // Renders (decoding, templates and typesetting) at once (0: one per
  // processor), and requests that may wait for one (0: four per render).
  size_t max_renders = 0;
  size_t render_queue = 0;
  // How long a request waits in that queue before it is told to come back.
  std::chrono::milliseconds queue_wait{30000};
  // How long requests in flight may take to finish once a stop is asked.
  std::chrono::milliseconds grace{10000};
};

}  // namespace vitae
