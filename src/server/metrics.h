// The service's counters for monitoring, written out in the Prometheus
// text format at "/metrics": answers by route and status, and apart the
// answers of each error class (4xx, the client's mistakes; 5xx, the
// service's faults and refusals), render durations,
// typesetter failures and time-outs, requests turned away as busy, and the
// gauges (queue depth, runs, connections) read when the page is asked for.
// Thread-safe: every request updates the one Metrics of the service.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vitae {

class Metrics {
 public:
  // A value read at the moment the page is written.
  struct Gauge {
    std::string name;
    std::string help;
    std::function<double()> read;
  };

  // One answer; a 4xx or 5xx status also counts in its class.
  void countAnswer(std::string_view route, int status);
  // One typesetting run that produced an answer, and how long it took.
  void observeRender(double seconds);
  void countTypesetFailure();
  void countTypesetTimeout();
  void countBusy();

  // Adds a gauge; call before the service starts serving.
  void addGauge(Gauge gauge);

  // The whole page in the Prometheus text format.
  std::string text() const;

  // Upper bounds of the render duration buckets, in seconds.
  static constexpr std::array<double, 9> kBuckets = {0.1, 0.25, 0.5, 1, 2.5,
                                                     5,   10,   20,  40};

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, int>, uint64_t, std::less<>> answers_;
  std::array<uint64_t, kBuckets.size()> bucket_counts_{};
  uint64_t render_count_ = 0;
  double render_seconds_ = 0;
  uint64_t typeset_failures_ = 0;
  uint64_t typeset_timeouts_ = 0;
  uint64_t busy_ = 0;
  uint64_t client_errors_ = 0;  // 4xx
  uint64_t server_errors_ = 0;  // 5xx
  std::vector<Gauge> gauges_;
};

}  // namespace vitae
