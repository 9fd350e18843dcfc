#include "server/server.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <cassert>
#include <ctime>
#include <thread>
#include <utility>

#include "output/escapes.h"
#include "output/style_folder.h"
#include "output/styles.h"
#include "server/assets.h"
#include "server/fonts.h"
#include "server/logger.h"
#include "server/pdf.h"

namespace vitae {
namespace {

std::shared_ptr<const std::string> assetBytes(const FileTree& assets,
                                              std::string_view path) {
  Result<std::string_view> bytes = assets.readFile(path);
  assert(bytes && "the service's files are embedded at build time");
  return std::make_shared<const std::string>(bytes ? *bytes : "");
}

// "/" and every path without a handler of its own.
void servePage(const ServiceData& data, const Request& request,
               Response& response) {
  if (request.method != "GET") return;
  if (!data.probe) {
    response.status = 500;
    response.write(data.probe.error().message());
    response.write(*data.page);
    return;
  }
  response.body = data.page;
}

Handler serveBytes(std::shared_ptr<const std::string> bytes) {
  return [bytes = std::move(bytes)](const Request&, Response& response) {
    response.body = bytes;
  };
}

void plainText(Response& response, int status, std::string text) {
  response.status = status;
  response.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
  response.write(text);
}

size_t processors() {
  unsigned int count = std::thread::hardware_concurrency();
  return count == 0 ? 1 : count;
}

ServiceLimits resolved(ServiceLimits limits) {
  if (limits.max_renders == 0) limits.max_renders = processors();
  if (limits.render_queue == 0) limits.render_queue = 4 * limits.max_renders;
  return limits;
}

// Thousands of connections need thousands of descriptors: the soft limit
// goes up to what the system allows this process.
void raiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

void addGauges(ServiceState& state, const HttpServer& server) {
  state.metrics.addGauge({"vitae_render_queue_depth",
                          "Render requests waiting for a slot.",
                          [&state] { return double(state.gate.queued()); }});
  state.metrics.addGauge(
      {"vitae_renders_running",
       "Renders (decoding, templates, typesetting) going on now.",
       [&state] { return double(state.gate.running()); }});
  state.metrics.addGauge({"vitae_render_slots", "Renders allowed at once.",
                          [&state] { return double(state.gate.slots()); }});
  state.metrics.addGauge(
      {"vitae_connections_open", "Client connections open now.",
       [&server] { return double(server.openConnections()); }});
  state.metrics.addGauge(
      {"vitae_requests_in_flight", "Requests being read or answered now.",
       [&server] { return double(server.requestsInFlight()); }});
  state.metrics.addGauge({"vitae_draining",
                          "1 while the service is shutting down.",
                          [&state] { return state.draining ? 1.0 : 0.0; }});
}

}  // namespace

ServiceState::ServiceState(const ServiceLimits& limits_in)
    : limits(resolved(limits_in)),
      gate(limits.max_renders, limits.render_queue, limits.queue_wait) {}

std::string makeStyles(const FileTree& all_styles, const FileTree& selected) {
  std::string list;
  for (const std::string& entry : all_styles.entries()) {
    // Top-level directories only: "twocol/", not "twocol/x/".
    if (entry.empty() || entry.back() != '/' ||
        entry.find('/') != entry.size() - 1) {
      continue;
    }
    std::string name = entry.substr(0, entry.size() - 1);
    bool chosen = all_styles.location() + entry == selected.location();
    list += "<option value=\"" + name + "\"" + (chosen ? " selected" : "") +
            ">" + name + "</option>";
  }
  // The service's own folder of templates, when it was started with one.
  if (std::string own = styleFolderName(selected); !own.empty()) {
    std::string shown = escapeHtmlText(own);
    list += "<option value=\"" + shown + "\" selected>" + shown + "</option>";
  }
  return list;
}

ServiceData prepareService(const FileTree& style_dir) {
  FontOptions fonts = makeFonts();
  if (!fonts.probe) logLine(fonts.probe.error().message());
  FileTree assets(embeddedAssetFiles());
  Result<FileTree> all_styles = embeddedStyles().sub("styles");
  assert(all_styles && "\"styles\" is a valid tree path");
  return ServiceData{
      std::make_shared<const std::string>(std::move(fonts.list)),
      fonts.probe,
      std::make_shared<const std::string>(makeOutputs()),
      std::make_shared<const std::string>(makeStyles(*all_styles, style_dir)),
      assetBytes(assets, "index.html"),
      assetBytes(assets, "edit.html"),
      assetBytes(FileTree(embeddedExampleFiles()), "examples/resume.json"),
      assetBytes(assets, "htmx.min.js"),
      style_dir,
      *all_styles,
  };
}

std::vector<Route> makeRoutes(std::shared_ptr<const ServiceData> data,
                              std::shared_ptr<ServiceState> state) {
  auto setup = std::make_shared<RenderSetup>(RenderSetup{
      data->style_dir, data->all_styles, state->limits.typeset_time_limit,
      state->limits.typeset_memory_limit, &state->gate, &state->metrics,
      &state->stopping});
  std::vector<Route> routes;
  routes.push_back({"/", [data](const Request& request, Response& response) {
                      servePage(*data, request, response);
                    }});
  routes.push_back({"/edit", serveBytes(data->editor)});
  routes.push_back(
      {"/example.json", [data](const Request&, Response& response) {
         response.headers = {{"Content-Type", "application/json"}};
         response.body = data->example;
       }});
  routes.push_back({"/fonts", serveBytes(data->fonts)});
  routes.push_back({"/outputs", serveBytes(data->outputs)});
  routes.push_back({"/styles", serveBytes(data->styles)});
  routes.push_back({"/htmx.min.js", serveBytes(data->script)});
  routes.push_back({"/render",
                    [setup, state](const Request& request, Response& response) {
                      render(response, request, *setup);
                    },
                    /*reads_form=*/true});
  routes.push_back({"/healthz", [state](const Request&, Response& response) {
                      if (state->draining) {
                        plainText(response, 503, "draining\n");
                      } else {
                        plainText(response, 200, "ok\n");
                      }
                    }});
  routes.push_back(
      {"/metrics", [state](const Request&, Response& response) {
         response.headers = {{"Content-Type", "text/plain; version=0.0.4"}};
         response.write(state->metrics.text());
       }});
  return routes;
}

Status run(std::string_view address, const Config& config,
           const ServiceLimits& limits) {
  // A client that goes away must not end the service.
  ::signal(SIGPIPE, SIG_IGN);
  // The stop signals are taken below, by this thread alone; every thread
  // started from here on inherits the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  ::pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  raiseDescriptorLimit();

  auto data =
      std::make_shared<const ServiceData>(prepareService(config.StyleDir));
  auto state = std::make_shared<ServiceState>(limits);
  HttpServer server(makeRoutes(data, state), state->limits.http);
  server.observeAnswers([state](std::string_view route, int status) {
    state->metrics.countAnswer(route, status);
  });
  addGauges(*state, server);
  if (Status started = server.start(address); !started) return started;

  while (::sigwaitinfo(&stop_signals, nullptr) < 0) {
    // EINTR: another signal; keep waiting for a stop.
  }
  state->draining = true;
  server.drain(state->limits.grace, [&] {
    logLine("shutting down: the grace period is over, stopping " +
            std::to_string(server.requestsInFlight()) + " requests");
    state->stopping = true;
  });
  return {};
}

}  // namespace vitae
