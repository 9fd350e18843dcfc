#include "typeset/typeset.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <vector>

#include "system/errno_text.h"
#include "system/path_names.h"
#include "system/process.h"
#include "typeset/diagnostic.h"
#include "typeset/locate.h"

namespace vitae {
namespace {

using Clock = std::chrono::steady_clock;
using DiagnosticReader = std::string (*)(std::string_view);

// The budget of one command: what is left of the run's wall time, and the
// run's memory limit.
ProcessOptions commandOptions(const TypesetLimits& limits,
                              Clock::time_point deadline) {
  ProcessOptions options;
  options.cancelled = limits.cancelled;
  options.memory_limit = limits.memory_limit;
  if (limits.time_limit.count() > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - Clock::now());
    // Zero would mean no limit at all.
    options.time_limit = std::max(left, std::chrono::milliseconds(1));
  }
  return options;
}

// The ghostscript options that give the PDF the page size of the
// PostScript at `ps_path`, as its "%%BoundingBox: 0 0 W H" comment states
// it (Lout writes the page there); US Letter when it states none.
std::vector<std::string> paperOptions(const std::string& ps_path) {
  std::vector<std::string> letter = {"-sPAPERSIZE=letter"};
  int fd = ::open(ps_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return letter;
  char head[4096];
  ssize_t got = ::read(fd, head, sizeof head);
  ::close(fd);
  if (got <= 0) return letter;
  std::string_view text(head, static_cast<std::size_t>(got));
  constexpr std::string_view kBox = "\n%%BoundingBox: 0 0 ";
  std::size_t at = text.find(kBox);
  if (at == std::string_view::npos) return letter;
  unsigned width = 0, height = 0;
  if (std::sscanf(std::string(text.substr(at + kBox.size(), 24)).c_str(),
                  "%u %u",
                  &width, &height) != 2 ||
      width == 0 || height == 0) {
    return letter;
  }
  return {"-dDEVICEWIDTHPOINTS=" + std::to_string(width),
          "-dDEVICEHEIGHTPOINTS=" + std::to_string(height), "-dFIXEDMEDIA"};
}

std::string durationText(std::chrono::milliseconds duration) {
  if (duration.count() % 1000 == 0) {
    return std::to_string(duration.count() / 1000) + "s";
  }
  return std::to_string(duration.count()) + "ms";
}

// The outcome of one finished command, named `program` in its messages.
TypesetOutcome judge(std::string_view program, const ProcessOutput& run,
                     DiagnosticReader read_diagnostic,
                     const TypesetLimits& limits) {
  TypesetOutcome outcome;
  // The untouched outcome must mean Done, since typesetLout() goes on to ps2pdf only on that
  // value.
  if (run.status) return outcome;
  switch (run.end) {
    case ProcessEnd::TimedOut:
      // The command's share may have been smaller; what counts for the
      // person is the run's limit.
      outcome.end = TypesetEnd::TimedOut;
      outcome.status =
          Error("timed out after " + durationText(limits.time_limit))
              .wrap(program);
      return outcome;
    case ProcessEnd::Cancelled:
      outcome.end = TypesetEnd::Cancelled;
      outcome.status = run.status.error().wrap(program);
      return outcome;
    case ProcessEnd::Exited:
      break;
  }
  outcome.end = TypesetEnd::Failed;
  // Standard error comes first, so its complaint is found before one of the same kind on standard
  // output.
  outcome.diagnostic = read_diagnostic(run.err + run.out);
  // The diagnostic is empty when, for example, the program was not on PATH: run.end is then still
  // Exited and both outputs are empty, so the status from runProcess is reported.
  outcome.status = outcome.diagnostic.empty()
                       ? run.status.error().wrap(program)
                       : Error(outcome.diagnostic).wrap(program);
  return outcome;
}

// Runs `program` as found by locateTool; one that is nowhere fails as a
// command that could not start.
ProcessOutput runTool(std::string_view program,
                      const std::vector<std::string>& args,
                      const ProcessOptions& options) {
  Result<std::string> path = locateTool(program);
  if (!path) {
    ProcessOutput missing;
    missing.status = path.error();
    return missing;
  }
  return runProcess(*path, args, options);
}

// bin/typst's exit status when its resident compiler, not the document,
// failed.
constexpr int kTypstBrokenStatus = 70;

// The typst command confines its resident compiler itself, which outlives
// this run; it is told the memory limit rather than given one, since Node
// reserves far more address space than it uses.
TypesetOutcome typesetTypst(const std::string& source_path,
                            const std::string& pdf_path,
                            const TypesetLimits& limits) {
  Clock::time_point deadline = Clock::now() + limits.time_limit;
  ProcessOptions options = commandOptions(limits, deadline);
  options.memory_limit = 0;
  options.environment = {
      "VITAE_TYPST_MEMORY=" + std::to_string(limits.memory_limit),
      "VITAE_TYPST_CLIENT=" + limits.client};
  ProcessOutput run =
      runTool("typst", {"compile", source_path, pdf_path}, options);
  TypesetOutcome outcome = judge("typst", run, firstTypstDiagnostic, limits);
  if (outcome.end == TypesetEnd::Failed && !run.status &&
      run.status.error().message() ==
          "exit status " + std::to_string(kTypstBrokenStatus)) {
    outcome.end = TypesetEnd::Broken;
  }
  return outcome;
}

// `path` from the root: a confined command starts in its folder, where a
// relative path would lead elsewhere.
std::string absolutePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return path;
  return std::string(cwd) + "/" + path;
}

// Runs `program` confined to `folder` within the run's limits.
ProcessOutput runConfined(const Sandbox& sandbox, const std::string& program,
                          const std::vector<std::string>& args,
                          const std::string& folder, ProcessOptions options) {
  Result<std::string> path = locateTool(program);
  if (!path) return {{}, {}, path.error()};
  std::vector<std::string> argv = sandbox.command(*path, args, folder);
  std::string command = argv[0];
  argv.erase(argv.begin());
  return runProcess(command, argv, options);
}

TypesetOutcome typesetLout(const std::string& given_source,
                           const std::string& given_pdf,
                           const TypesetLimits& limits) {
  const std::string source_path = absolutePath(given_source);
  const std::string pdf_path = absolutePath(given_pdf);
  const Sandbox& sandbox =
      limits.sandbox ? *limits.sandbox : Sandbox::machine();
  // Lout's commands can read any file it can (@Include, @Database), and
  // mark-up from the résumé is inserted as it stands.
  if (limits.markup && !sandbox.confines()) {
    return {TypesetEnd::Refused,
            Error("mark-up in fields cannot be typeset by Lout here: this "
                  "machine cannot confine it (bubblewrap is missing or "
                  "cannot make namespaces)")
                .wrap("lout"),
            ""};
  }
  Clock::time_point deadline = Clock::now() + limits.time_limit;
  std::string ps_path = source_path + ".ps";
  int ps =
      ::open(ps_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (ps < 0) {
    return {TypesetEnd::Failed,
            Error("open " + baseName(ps_path) + ": " + errnoText(errno))
                .wrap("lout"),
            ""};
  }
  // Lout writes its cross-reference files into the working directory, so
  // it runs in the source's folder and is given the name alone.
  std::string folder = folderOf(source_path);
  ProcessOptions lout_options = commandOptions(limits, deadline);
  lout_options.stdout_fd = ps;
  lout_options.working_dir = folder;
  std::string name = baseName(source_path);
  if (name[0] == '-') name = "./" + name;  // a name, not an option
  ProcessOutput lout =
      runConfined(sandbox, "lout", {"-r3", name}, folder, lout_options);
  ::close(ps);
  TypesetOutcome outcome = judge("lout", lout, firstLoutDiagnostic, limits);
  if (outcome.end != TypesetEnd::Done) return outcome;
  std::vector<std::string> ps2pdf_args = paperOptions(ps_path);
  ps2pdf_args.insert(ps2pdf_args.end(), {ps_path, pdf_path});
  ProcessOptions ps2pdf_options = commandOptions(limits, deadline);
  ps2pdf_options.working_dir = folder;
  ProcessOutput ps2pdf =
      runConfined(sandbox, "ps2pdf", ps2pdf_args, folder, ps2pdf_options);
  return judge("ps2pdf", ps2pdf, firstGhostscriptDiagnostic, limits);
}

}  // namespace

TypesetOutcome typesetPdf(Typesetter typesetter, const std::string& source_path,
                          const std::string& pdf_path,
                          const TypesetLimits& limits) {
  switch (typesetter) {
    case Typesetter::Typst:
      return typesetTypst(source_path, pdf_path, limits);
    case Typesetter::Lout:
      return typesetLout(source_path, pdf_path, limits);
  }
  return {TypesetEnd::Failed, Error("unknown typesetter"), ""};
}

}  // namespace vitae
