#include "server/server.h"

#include <signal.h>

#include <utility>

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

}  // namespace

ServiceData prepareService(const FileTree& style_dir) {
  FontOptions fonts = makeFonts();
  if (!fonts.probe) logLine(fonts.probe.error().message());
  FileTree assets(embeddedAssetFiles());
  return ServiceData{
      std::make_shared<const std::string>(std::move(fonts.list)),
      fonts.probe,
      std::make_shared<const std::string>(makeOutputs()),
      assetBytes(assets, "index.html"),
      assetBytes(assets, "htmx.min.js"),
      style_dir,
  };
}

std::vector<Route> makeRoutes(std::shared_ptr<const ServiceData> data) {
  std::vector<Route> routes;
  routes.push_back({"/", [data](const Request& request, Response& response) {
                      servePage(*data, request, response);
                    }});
  routes.push_back({"/fonts", serveBytes(data->fonts)});
  routes.push_back({"/outputs", serveBytes(data->outputs)});
  routes.push_back({"/htmx.min.js", serveBytes(data->script)});
  routes.push_back({"/render",
                    [data](const Request& request, Response& response) {
                      render(response, request, data->style_dir);
                    },
                    /*reads_form=*/true});
  return routes;
}

Status run(std::string_view address, const Config& config) {
  // A client that goes away must not end the service.
  ::signal(SIGPIPE, SIG_IGN);
  auto data =
      std::make_shared<const ServiceData>(prepareService(config.StyleDir));
  HttpServer server(makeRoutes(data));
  if (Status started = server.start(address); !started) return started;
  server.wait();
  return Error("http: server stopped");
}

}  // namespace vitae
