/*
 * Feeds one Metrics object a fixed list of events and compares its whole text output with one
 * expected string. The counting calls add to the object's state, and text() writes that state out
 * in one go. Because the full text is compared, a change to the order of the metrics, to a help
 * sentence or to the format of a number fails here too.
 */
#include "server/metrics.h"

#include <gtest/gtest.h>

namespace vitae {
namespace {

// The calls come in mixed order, yet routes and statuses must come out sorted: "/" before
// "/render", then 200, 399, 400 and so on.
TEST(MetricsTest, WritesThePrometheusTextFormat) {
  Metrics metrics;
  metrics.countAnswer("/render", 200);
  metrics.countAnswer("/render", 200);
  metrics.countAnswer("/render", 503);
  metrics.countAnswer("/", 200);
  // With the 400 and 422 below, this 404 makes the client error total of 3; the 503 and the 500
  // make the server error total of 2.
  metrics.countAnswer("/", 404);
  metrics.countAnswer("/render", 400);
  metrics.countAnswer("/render", 422);
  metrics.countAnswer("/render", 500);
  metrics.countAnswer("/render", 399);  // no class of errors
  // Just past the 5xx range: it gets a sample of its own but leaves the server error total at 2.
  metrics.countAnswer("/render", 600);
  // Buckets are cumulative; a value on a bound falls in that bucket.
  metrics.observeRender(0.1);
  // Lies above 2.5 and below 5, so the cumulative count rises from 1 to 2 at the bucket for 5.
  metrics.observeRender(3);
  // Above the largest bound, 40, so it shows only in +Inf, the count and the sum: 0.1 + 3 + 100 =
  // 103.1.
  metrics.observeRender(100);
  metrics.countTypesetFailure();
  metrics.countTypesetFailure();
  // Adds to the time-out total alone. The failures stay at the 2 counted above, so a run that
  // timed out needs both calls to show in both totals.
  metrics.countTypesetTimeout();
  metrics.countBusy();
  // The value comes from a callback, and 7.0 is written as 7. An added gauge follows the built-in
  // metrics.
  metrics.addGauge({"vitae_test_gauge", "A gauge.", [] { return 7.0; }});
  EXPECT_EQ(metrics.text(),
            "# HELP vitae_http_requests_total Answers given, by route and "
            "status.\n"
            "# TYPE vitae_http_requests_total counter\n"
            "vitae_http_requests_total{route=\"/\",status=\"200\"} 1\n"
            "vitae_http_requests_total{route=\"/\",status=\"404\"} 1\n"
            "vitae_http_requests_total{route=\"/render\",status=\"200\"} 2\n"
            "vitae_http_requests_total{route=\"/render\",status=\"399\"} 1\n"
            "vitae_http_requests_total{route=\"/render\",status=\"400\"} 1\n"
            "vitae_http_requests_total{route=\"/render\",status=\"422\"} 1\n"
            "vitae_http_requests_total{route=\"/render\",status=\"500\"} 1\n"
            "vitae_http_requests_total{route=\"/render\",status=\"503\"} 1\n"
            "vitae_http_requests_total{route=\"/render\",status=\"600\"} 1\n"
            "# HELP vitae_http_client_errors_total Answers 4xx: requests "
            "refused as the client's mistake (an upload that cannot be read, "
            "an unknown path).\n"
            "# TYPE vitae_http_client_errors_total counter\n"
            "vitae_http_client_errors_total 3\n"
            "# HELP vitae_http_server_errors_total Answers 5xx: the service's "
            "own faults, and requests turned away while busy or stopping.\n"
            "# TYPE vitae_http_server_errors_total counter\n"
            "vitae_http_server_errors_total 2\n"
            "# HELP vitae_render_duration_seconds Time from admission to a "
            "finished document.\n"
            "# TYPE vitae_render_duration_seconds histogram\n"
            "vitae_render_duration_seconds_bucket{le=\"0.1\"} 1\n"
            "vitae_render_duration_seconds_bucket{le=\"0.25\"} 1\n"
            "vitae_render_duration_seconds_bucket{le=\"0.5\"} 1\n"
            "vitae_render_duration_seconds_bucket{le=\"1\"} 1\n"
            "vitae_render_duration_seconds_bucket{le=\"2.5\"} 1\n"
            "vitae_render_duration_seconds_bucket{le=\"5\"} 2\n"
            "vitae_render_duration_seconds_bucket{le=\"10\"} 2\n"
            "vitae_render_duration_seconds_bucket{le=\"20\"} 2\n"
            "vitae_render_duration_seconds_bucket{le=\"40\"} 2\n"
            "vitae_render_duration_seconds_bucket{le=\"+Inf\"} 3\n"
            "vitae_render_duration_seconds_sum 103.1\n"
            "vitae_render_duration_seconds_count 3\n"
            "# HELP vitae_typeset_failures_total Typesetter runs that failed, "
            "time-outs included.\n"
            "# TYPE vitae_typeset_failures_total counter\n"
            "vitae_typeset_failures_total 2\n"
            "# HELP vitae_typeset_timeouts_total Typesetter runs stopped at "
            "their time limit.\n"
            "# TYPE vitae_typeset_timeouts_total counter\n"
            "vitae_typeset_timeouts_total 1\n"
            "# HELP vitae_busy_total Render requests turned away: the queue "
            "was full or the wait too long.\n"
            "# TYPE vitae_busy_total counter\n"
            "vitae_busy_total 1\n"
            "# HELP vitae_test_gauge A gauge.\n"
            "# TYPE vitae_test_gauge gauge\n"
            "vitae_test_gauge 7\n");
}

}  // namespace
}  // namespace vitae
