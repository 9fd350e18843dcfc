#include "server/server.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <cassert>
#include <cctype>
#include <regex>
#include <ctime>
#include <thread>
#include <utility>

#include "output/escapes.h"
#include "output/style_catalog.h"
#include "output/style_folder.h"
#include "output/styles.h"
#include "server/assets.h"
#include "server/fonts.h"
#include "server/logger.h"
#include "server/pdf.h"

namespace vitae {
namespace {

// Where the form page takes a notice for the person at the form.
constexpr std::string_view kNoticeMark = "<!-- notice -->";

// Copies an embedded file into a string that handlers can share. Where assertions are compiled
// out, a missing file gives an empty string instead of reading a failed result.
std::shared_ptr<const std::string> assetBytes(const FileTree& assets,
                                              std::string_view path) {
  Result<std::string_view> bytes = assets.readFile(path);
  assert(bytes && "the service's files are embedded at build time");
  return std::make_shared<const std::string>(bytes ? *bytes : "");
}

void plainText(Response& response, int status, std::string text) {
  response.status = status;
  response.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
  response.write(text);
}

// "/" and every path without a handler of its own, which is not found.
void servePage(const ServiceData& data, const Request& request,
               Response& response) {
  if (request.path != "/") {
    return plainText(
        response, 404,
        "There is nothing at " + request.path + ". The form is at /.\n");
  }
  if (request.method != "GET" && request.method != "HEAD") {
    plainText(response, 405, "The form page can only be fetched (GET).\n");
    response.headers.push_back({"Allow", "GET, HEAD"});
    return;
  }
  response.body = data.page;
}

// The page with a notice where it marks one, saying that typst cannot be
// run and why.
std::string pageWithNotice(const std::string& page, const Error& why) {
  std::string notice =
      "<div class=\"notice\" role=\"alert\"><strong>Typst PDFs cannot be "
      "made here:</strong> the service cannot run typst (" +
      escapeHtmlText(why.message(), nullptr) +
      "). The other outputs still work.</div>";
  std::string with = page;
  size_t at = with.find(kNoticeMark);
  if (at != std::string::npos) with.replace(at, kNoticeMark.size(), notice);
  return with;
}

// The handler owns a share of the bytes, so they live as long as the route does. It ignores the
// request, so the method makes no difference here.
Handler serveBytes(std::shared_ptr<const std::string> bytes) {
  return [bytes = std::move(bytes)](const Request&, Response& response) {
    response.body = bytes;
  };
}

// The library may answer 0 when it cannot tell the count; 1 is used then, because the gate needs
// at least one slot.
size_t processors() {
  unsigned int count = std::thread::hardware_concurrency();
  return count == 0 ? 1 : count;
}

// Zero means "choose for me". The slots must be settled first, since the queue is derived from
// them: with both at zero on 8 processors the result is 8 slots and 32 waiting places, and with 2
// slots given it is 8 places.
ServiceLimits resolved(ServiceLimits limits) {
  if (limits.max_renders == 0) limits.max_renders = processors();
  if (limits.render_queue == 0) limits.render_queue = 4 * limits.max_renders;
  return limits;
}

// Thousands of connections need thousands of descriptors: the soft limit
// goes up to what the system allows this process.
void raiseDescriptorLimit() {
  // Best effort: if either call fails, the old limit stays and the service starts anyway.
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

// The gauges hold plain references, so `state` and `server` must both be alive whenever a gauge is
// read.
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

// The address the service listens on, its port told: "127.0.0.1:8080", or
// ":8080" (every address) for an address without a host.
std::string listeningAddress(std::string_view address, int port) {
  std::string_view host = address.substr(0, address.rfind(':'));
  return std::string(host) + ":" + std::to_string(port) +
         (host.empty() ? " (every address)" : "");
}

std::string describeGrace(std::chrono::milliseconds grace) {
  long long ms = grace.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + "s";
  return std::to_string(ms) + "ms";
}

// The Config fields that the form's controls set, as templates read them;
// "DateFormat" stands for the template function "date", which prints by it.
constexpr std::string_view kFormFields[] = {
    "HeadingFont",     "BodyFont",         "Paper",
    "Lang",            "ShowDates",        "DateFormat",
    "LimitHistory",    "PageNumber",       "OmitOmits",
    "ShowMilitary",    "SummarizeLimits",  "IncludeSkills",
    "IncludeInterests", "IncludeAchievements", "IncludeReferences"};

// Whether the résumé template of `kind` prints dates with "date".
bool printsDates(const StyleDescription& style, const OutputKind& kind) {
  static const std::regex call(R"((\{\{-?\s*|\(|\|\s*)date\s)");
  Result<std::string_view> text =
      style.tree().readFile(std::string(kind.resume_stem) + ".tmpl");
  return text && std::regex_search(text->begin(), text->end(), call);
}

// The attributes of a style's option element that tell the page what the
// style has: data-kinds="Typst Lout" (the kinds of its résumé) and, for
// each of them, data-<kind>="Paper Lang ..." (the form's fields that its
// template reads).
std::string styleAttributes(const StyleDescription& style) {
  std::string kinds, reads;
  for (const OutputKind* kind : style.kinds(StyleDocument::Resume)) {
    if (!kinds.empty()) kinds += " ";
    kinds += kind->name;
    std::string fields;
    for (std::string_view field : kFormFields) {
      bool read = field == "DateFormat" ? printsDates(style, *kind)
                                        : style.reads(*kind, false, field);
      if (!read) continue;
      if (!fields.empty()) fields += " ";
      fields += field;
    }
    std::string attribute;
    for (char c : kind->name) {
      attribute += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    reads += " data-" + attribute + "=\"" + fields + "\"";
  }
  return " data-kinds=\"" + kinds + "\"" + reads;
}

}  // namespace

// The gate is built from the resolved member, not from `limits_in`, whose zeros would leave it
// without slots. This relies on `limits` being declared before `gate` in the struct.
ServiceState::ServiceState(const ServiceLimits& limits_in)
    : limits(resolved(limits_in)),
      gate(limits.max_renders, limits.render_queue, limits.queue_wait) {}

std::string makeStyles(const FileTree& all_styles, const FileTree& selected) {
  StyleCatalog catalog(all_styles);
  std::string list;
  for (const StyleDescription& style : catalog.styles()) {
    const std::string& name = style.name();
    bool chosen = all_styles.location() + name + "/" == selected.location();
    list += "<option value=\"" + name + "\"" + styleAttributes(style) +
            (chosen ? " selected" : "") + ">" + name + "</option>";
  }
  // The service's own folder of templates, when it was started with one.
  if (std::string own = styleFolderName(selected); !own.empty()) {
    std::string shown = escapeHtmlText(own);
    list += "<option value=\"" + shown + "\"" +
            styleAttributes(StyleDescription(own, selected)) + " selected>" +
            shown + "</option>";
  }
  return list;
}

ServiceData prepareService(const FileTree& style_dir) {
  FontOptions fonts = makeFonts();
  if (!fonts.probe) logLine(fonts.probe.error().message());
  FileTree assets(embeddedAssetFiles());
  Result<FileTree> all_styles = embeddedStyles().sub("styles");
  assert(all_styles && "\"styles\" is a valid tree path");
  std::shared_ptr<const std::string> page = assetBytes(assets, "index.html");
  if (!fonts.probe) {
    page = std::make_shared<const std::string>(
        pageWithNotice(*page, fonts.probe.error()));
  }
  return ServiceData{
      std::make_shared<const std::string>(std::move(fonts.list)),
      fonts.probe,
      // A Typst PDF fails without typst, and the page says why.
      std::make_shared<const std::string>(makeOutputs([](Typesetter t) {
        return t != Typesetter::Lout || canTypesetLout();
      })),
      std::make_shared<const std::string>(makeStyles(*all_styles, style_dir)),
      page,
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
  routes.push_back(
      {"/healthz", [data, state](const Request&, Response& response) {
         if (state->draining) {
           plainText(response, 503, "draining\n");
         } else if (!data->probe) {
           plainText(
               response, 503,
               "typesetter missing: " + data->probe.error().message() + "\n");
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
  logLine("listening on " + listeningAddress(address, server.port()));

  int stop_signal;
  while ((stop_signal = ::sigwaitinfo(&stop_signals, nullptr)) < 0) {
    // EINTR: another signal; keep waiting for a stop.
  }
  state->draining = true;
  // SIGTERM comes from a service manager, whose balancers need the notice;
  // Ctrl-C comes from someone at a terminal, who does not.
  auto notice = stop_signal == SIGTERM ? state->limits.drain_notice
                                       : std::chrono::milliseconds(0);
  logLine("shutting down: waiting up to " + describeGrace(state->limits.grace) +
          " for " + std::to_string(server.requestsInFlight()) +
          " requests in flight");
  server.drain(notice, state->limits.grace, [&] {
    logLine("shutting down: the grace period is over, stopping " +
            std::to_string(server.requestsInFlight()) + " requests");
    state->stopping = true;
  });
  logLine("stopped");
  return {};
}

}  // namespace vitae
