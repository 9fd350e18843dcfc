// The web service: the form page, its option lists, the htmx script, the
// render endpoint, and the endpoints for operators ("/healthz", "/metrics").
// Everything the handlers read is prepared before listening begins and
// never changes afterwards, so requests share it without locks; the
// counters, the render gate and the stopping flag are thread-safe.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/file_tree.h"
#include "output/config.h"
#include "server/http.h"
#include "base/service_limits.h"
#include "server/metrics.h"
#include "server/render_gate.h"

namespace vitae {

// What the handlers share, built once at start-up.
struct ServiceData {
  std::shared_ptr<const std::string> fonts;    // font option list
  Status probe;                                // failure of "typst fonts"
  std::shared_ptr<const std::string> outputs;  // output option list
  std::shared_ptr<const std::string> styles;   // style option list
  std::shared_ptr<const std::string> page;     // index page
  std::shared_ptr<const std::string> editor;   // the editor page
  std::shared_ptr<const std::string> example;  // the example résumé
  std::shared_ptr<const std::string> script;   // htmx.min.js
  FileTree style_dir;                          // start-up style tree
  FileTree all_styles;                         // the built-in styles
};

// What changes while the service runs.
struct ServiceState {
  explicit ServiceState(const ServiceLimits& limits);
  ServiceLimits limits;
  Metrics metrics;
  RenderGate gate;
  std::atomic<bool> draining{false};
  std::atomic<bool> stopping{false};  // grace is over: end the runs
};

// Probes "typst fonts" (logging its failure), builds the option lists and
// takes the page and the script from the embedded files.
ServiceData prepareService(const FileTree& style_dir);

// The style option list: one option element per built-in style, the one
// at `selected` (a style tree's location) marked selected; when `selected`
// is a style folder of one's own, one more option for it, selected.
std::string makeStyles(const FileTree& all_styles, const FileTree& selected);

// The handler table: "/", "/edit", "/example.json", "/fonts", "/outputs",
// "/styles", "/htmx.min.js", "/render", "/healthz", "/metrics".
std::vector<Route> makeRoutes(std::shared_ptr<const ServiceData> data,
                              std::shared_ptr<ServiceState> state);

// Starts the service on `address` ("host:port" or ":port") with the style
// tree of `config` and serves until SIGTERM or SIGINT; then stops accepting,
// lets requests in flight finish within the grace period, ends the
// typesetting runs still going and returns success. Fails when the
// listener cannot be opened, e.g.
//   listen tcp 127.0.0.1:8080: bind: address already in use
Status run(std::string_view address, const Config& config,
           const ServiceLimits& limits = {});

}  // namespace vitae
