// The web service: the form page, its option lists, the htmx script and the
// PDF endpoint. Everything the handlers read is prepared before listening
// begins and never changes afterwards, so requests share it without locks.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/file_tree.h"
#include "output/config.h"
#include "server/http.h"

namespace vitae {

// What the handlers share, built once at start-up.
struct ServiceData {
  std::shared_ptr<const std::string> fonts;    // font option list
  Status probe;                                // failure of "typst fonts"
  std::shared_ptr<const std::string> outputs;  // output option list
  std::shared_ptr<const std::string> page;     // index page
  std::shared_ptr<const std::string> script;   // htmx.min.js
  FileTree style_dir;                          // start-up style tree
};

// Probes "typst fonts" (logging its failure), builds the option lists and
// takes the page and the script from the embedded files.
ServiceData prepareService(const FileTree& style_dir);

// The handler table: "/", "/fonts", "/outputs", "/htmx.min.js", "/render".
std::vector<Route> makeRoutes(std::shared_ptr<const ServiceData> data);

// Starts the service on `address` ("host:port" or ":port") with the style
// tree of `config` and serves until the listener fails; returns only then,
// with the failure, e.g.
//   listen tcp 127.0.0.1:8080: bind: address already in use
Status run(std::string_view address, const Config& config);

}  // namespace vitae
