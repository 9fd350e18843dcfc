/*
 * Counts what the service does and renders the totals as Prometheus text. Callers on different
 * threads report events one at a time under a single mutex, and text() holds the same mutex
 * throughout, so one page shows counters that agree with each other. Gauges are not stored as
 * numbers but read through their callbacks whenever a page is made.
 */
#include "server/metrics.h"

#include <fmt/format.h>

namespace vitae {

// Every answer is counted under its route and status; a 404 also raises the client error total and
// a 503 the server error total, while a 200 or 302 raises neither.
void Metrics::countAnswer(std::string_view route, int status) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++answers_[{std::string(route), status}];
  if (status >= 400 && status < 500) ++client_errors_;
  if (status >= 500 && status < 600) ++server_errors_;
}

// Buckets are cumulative, as the Prometheus format expects: a duration raises every bucket whose
// bound it does not exceed. With bounds of 1, 5 and 10, a render of 3 s would raise the last two.
void Metrics::observeRender(double seconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < kBuckets.size(); ++i) {
    if (seconds <= kBuckets[i]) ++bucket_counts_[i];
  }
  ++render_count_;
  render_seconds_ += seconds;
}

void Metrics::countTypesetFailure() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++typeset_failures_;
}

void Metrics::countTypesetTimeout() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++typeset_timeouts_;
}

void Metrics::countBusy() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++busy_;
}

void Metrics::addGauge(Gauge gauge) {
  std::lock_guard<std::mutex> lock(mutex_);
  gauges_.push_back(std::move(gauge));
}

std::string Metrics::text() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string out;
  auto header = [&](std::string_view name, std::string_view help,
                    std::string_view type) {
    out += fmt::format("# HELP {} {}\n# TYPE {} {}\n", name, help, name, type);
  };
  header("vitae_http_requests_total", "Answers given, by route and status.",
         "counter");
  // Doubled braces in the format string print as single ones around the labels.
  for (const auto& [key, count] : answers_) {
    out += fmt::format(
        "vitae_http_requests_total{{route=\"{}\",status=\"{}\"}} {}\n",
        key.first, key.second, count);
  }
  header("vitae_http_client_errors_total",
         "Answers 4xx: requests refused as the client's mistake (an upload "
         "that cannot be read, an unknown path).",
         "counter");
  out += fmt::format("vitae_http_client_errors_total {}\n", client_errors_);
  header("vitae_http_server_errors_total",
         "Answers 5xx: the service's own faults, and requests turned away "
         "while busy or stopping.",
         "counter");
  out += fmt::format("vitae_http_server_errors_total {}\n", server_errors_);
  header("vitae_render_duration_seconds",
         "Time from admission to a finished document.", "histogram");
  for (size_t i = 0; i < kBuckets.size(); ++i) {
    out += fmt::format("vitae_render_duration_seconds_bucket{{le=\"{}\"}} {}\n",
                       kBuckets[i], bucket_counts_[i]);
  }
  // The +Inf bucket has no slot of its own: it holds every render, including those above the last
  // bound, and so equals the count.
  out += fmt::format(
      "vitae_render_duration_seconds_bucket{{le=\"+Inf\"}} {}\n"
      "vitae_render_duration_seconds_sum {}\n"
      "vitae_render_duration_seconds_count {}\n",
      render_count_, render_seconds_, render_count_);
  header("vitae_typeset_failures_total",
         "Typesetter runs that failed, time-outs included.", "counter");
  out += fmt::format("vitae_typeset_failures_total {}\n", typeset_failures_);
  header("vitae_typeset_timeouts_total",
         "Typesetter runs stopped at their time limit.", "counter");
  out += fmt::format("vitae_typeset_timeouts_total {}\n", typeset_timeouts_);
  header(
      "vitae_busy_total",
      "Render requests turned away: the queue was full or the wait too long.",
      "counter");
  out += fmt::format("vitae_busy_total {}\n", busy_);
  for (const Gauge& gauge : gauges_) {
    header(gauge.name, gauge.help, "gauge");
    // The callback runs with the mutex held, so it must not call back into this Metrics object,
    // whose mutex is not recursive; a slow callback also delays the threads that count.
    out += fmt::format("{} {}\n", gauge.name, gauge.read());
  }
  return out;
}

}  // namespace vitae
