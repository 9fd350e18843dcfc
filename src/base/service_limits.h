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
  // through one, or not reading its answer) before it is closed. Whole
  // seconds; 0 means no limit.
  std::chrono::seconds idle_timeout{30};
  // How long a request's line and headers may take to arrive, counted from
  // the connection's opening or its previous answer; past it a client that
  // sent part of them gets 408.
  std::chrono::milliseconds header_timeout{10000};
  // How long a body may take to arrive: this long, plus one second for
  // each `min_upload_rate` bytes that came (a body slower than that rate
  // runs out of time); past it 408.
  std::chrono::milliseconds body_timeout{20000};
  size_t min_upload_rate = 1024;
  // Open connections in all, and from one client address. A waiting
  // connection costs a few kilobytes and no thread, so thousands are
  // fine; the total stays below the process's descriptor limit.
  size_t max_connections = 16384;
  size_t max_connections_per_client = 256;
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
  // The first part of the grace, in which new connections are still
  // served and "/healthz" answers 503, so that load balancers polling it
  // take the instance out before it stops accepting.
  std::chrono::milliseconds drain_notice{3000};
};

}  // namespace vitae
