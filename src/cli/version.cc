#include "cli/version.h"

#include <chrono>
#include <vector>

#include "system/process.h"
#include "typeset/locate.h"

namespace vitae {
namespace {

// How to ask a typesetter its version: run `program` (a name beside the
// typesetter's own, or "" for the typesetter itself) with `args`, and put
// `prefix` before the first line it prints.
struct VersionQuery {
  std::string_view tool;
  std::string_view program;
  std::vector<std::string> args;
  std::string_view prefix;
};

const std::vector<VersionQuery>& versionQueries() {
  // ps2pdf has no version of its own; it is Ghostscript's, beside it.
  static const std::vector<VersionQuery> queries = {
      {"typst", "", {"--version"}, ""},
      {"lout", "", {"-V"}, ""},
      {"ps2pdf", "gs", {"--version"}, "Ghostscript "},
  };
  return queries;
}

std::string firstLine(const std::string& text) {
  size_t start = text.find_first_not_of("\r\n");
  if (start == std::string::npos) return "";
  size_t end = text.find_first_of("\r\n", start);
  return text.substr(start, end == std::string::npos ? end : end - start);
}

// The version that the typesetter at `path` reports, or "" when it reports
// none in time.
std::string askVersion(const VersionQuery& query, const std::string& path) {
  std::string program = path;
  if (!query.program.empty()) {
    program = path.substr(0, path.rfind('/') + 1) + std::string(query.program);
  }
  ProcessOptions options;
  options.time_limit = std::chrono::seconds(10);
  ProcessOutput run = runProcess(program, query.args, options);
  if (!run.status) return "";
  std::string line = firstLine(run.out);
  if (line.empty()) line = firstLine(run.err);
  return line.empty() ? "" : std::string(query.prefix) + line;
}

std::string toolLine(const VersionQuery& query) {
  std::string line(query.tool);
  line.resize(8, ' ');
  Result<std::string> path = locateTool(query.tool);
  if (!path) return line + path.error().message() + "\n";
  std::string version = askVersion(query, *path);
  line += *path;
  if (!version.empty()) line += " (" + version + ")";
  return line + "\n";
}

}  // namespace

std::string versionReport() {
  std::string report = "vitae " + std::string(programVersion()) + "\n";
  for (const VersionQuery& query : versionQueries()) report += toolLine(query);
  return report;
}

}  // namespace vitae
