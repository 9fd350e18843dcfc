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
  // The index page; when typst cannot be run, with a notice saying so.
  std::shared_ptr<const std::string> page;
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

// The style option list: one option element per style of `all_styles`, the
// one at `selected` (a style tree's location) marked selected, each telling
// in data attributes the kinds its résumé has and, per kind, the form's
// fields its template reads (see the form page's script):
//   <option value="twocol" data-kinds="Typst" data-typst="HeadingFont
//   BodyFont ...">twocol</option>
// When `selected` is a style folder of one's own, one more option for it,
// selected, named as the folder was written.
std::string makeStyles(const FileTree& all_styles, const FileTree& selected);

// The handler table: "/", "/edit", "/example.json", "/fonts", "/outputs",
// "/styles", "/htmx.min.js", "/render", "/healthz", "/metrics". Any other
// path answers 404; "/" answers GET and HEAD, 405 otherwise. "/healthz"
// answers 200 "ok", or 503 "draining" while shutting down, or 503
// "typesetter missing: <why>" when "typst fonts" failed at start.
std::vector<Route> makeRoutes(std::shared_ptr<const ServiceData> data,
                              std::shared_ptr<ServiceState> state);

// Starts the service on `address` ("host:port" or ":port") with the style
// tree of `config` and serves until SIGTERM or SIGINT; then drains (after
// SIGTERM with the drain notice first), lets requests in flight finish
// within the grace period, ends the typesetting runs still going and
// returns success. Logs one line when it listens ("listening on
// 127.0.0.1:8080"), one when it starts draining ("shutting down: waiting up
// to 10s for 2 requests in flight") and one when it stops ("stopped").
// Fails when the
// listener cannot be opened, e.g.
//   listen tcp 127.0.0.1:8080: bind: address already in use
Status run(std::string_view address, const Config& config,
           const ServiceLimits& limits = {});

}  // namespace vitae
