// vitae: typesets a résumé kept as JSON. Parses the options, then either
// renders one résumé to standard output or runs the web service.
#include <iostream>
#include <string>
#include <vector>

#include "cli/command_notes.h"
#include "cli/flags.h"
#include "cli/ignored_options.h"
#include "cli/one_shot.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/serve.h"
#include "cli/service_flags.h"
#include "cli/style_choice.h"
#include "cli/version.h"
#include "cli/watch.h"
#include "output/render.h"
#include "output/style_catalog.h"
#include "output/style_folder.h"

namespace {

using vitae::Config;
using vitae::Options;
using vitae::Renderer;

// Reports a failed run and returns the exit status for main to pass on. The flush puts output
// still in the buffer ahead of the message.
int panic(const vitae::Error& error) {
  std::cout.flush();
  std::cerr << "panic: " << error.message() << "\n";
  return 2;
}

void printHelp(const std::string& program, const vitae::FlagSet& flags) {
  std::cout << "USAGE: " << program << " <options> <resume.json>\n"
            << "  If the file argument is missing, the resume will be read "
               "from stdin.\n"
            << "  If run in server mode, any file argument is ignored.\n";
  std::cout.flush();
  std::cerr << flags.defaults();
  std::cerr << "Styles (-style NAME):\n";
  for (const vitae::StyleDescription& style :
       vitae::StyleCatalog::builtIn().styles()) {
    std::string name = style.name();
    name.resize(std::max<std::size_t>(name.size() + 2, 12), ' ');
    std::cerr << "  " << name << vitae::describeKinds(style) << "\n";
  }
}

// The renderer of the output kind that the options choose, bound to
// `config`.
Renderer chooseRenderer(const Options& o, Config config) {
  const vitae::OutputKind& kind = vitae::chosenKind(o);
  bool references = o.References;
  return [&kind, config, references](std::ostream& out, const vitae::Resume& r,
                                     vitae::Unprintables* unprintable) {
    return vitae::renderKind(kind, out, references, config, r, unprintable);
  };
}

// One run into the output that the options name: the rendering, then the
// file or the PDF. What the run has to say beside its output (warnings on
// characters it could not print, and on success the notes on the input) is
// in `said`.
vitae::BuildReport runOnce(const Options& options, Config config,
                           const vitae::TypesetLimits& typeset_limits,
                           const vitae::StyleDescription& style) {
  vitae::BuildReport report;
  // Watching a style folder of one's own builds with what it holds now.
  if (options.Watch && vitae::isStyleFolder(options.Style)) {
    vitae::Result<vitae::FileTree> again = vitae::locateStyle(options.Style);
    if (!again) {
      report.status = again.error();
      return report;
    }
    config.StyleDir = std::move(*again);
  }
  auto output = vitae::openOutput(options.Output, vitae::typesetterFor(options),
                                  typeset_limits);
  if (!output) {
    report.status = output.error();
    return report;
  }
  // The references page prints the references only, on purpose.
  vitae::RunNote note{options.Style, !options.References, ""};
  std::vector<std::string> warnings;
  vitae::Status done =
      vitae::noServer(chooseRenderer(options, config), options.Args,
                      (*output)->stream(), &note, &warnings,
                      vitae::maxInputBytes(options),
                      vitae::inputFormat(options.Args, options.Yaml));
  for (const std::string& warning : warnings) report.said += warning + "\n";
  if (done) done = (*output)->finish();
  // What a failed run wrote to standard output stays; a file goes.
  output->reset();
  if (done) {
    report.said += note.text + vitae::ignoredOptionsNote(
                                   options, style, vitae::chosenKind(options));
  }
  report.status = done;
  return report;
}

// The folder of templates that -style names, when it is one of one's own
// (a name with a slash).
std::vector<std::string> styleFolders(const Options& options) {
  if (!vitae::isStyleFolder(options.Style)) return {};
  return {options.Style};
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::string program = argc > 0 ? argv[0] : "vitae";
  Options options;
  vitae::FlagSet flags(program);
  vitae::declareOptions(flags, options);
  vitae::LimitFlags limit_flags;
  vitae::declareLimitFlags(flags, limit_flags);
  vitae::FlagSet::Parsed parsed = flags.parse(
      std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
  switch (parsed.outcome) {
    case vitae::FlagSet::Parsed::Outcome::HelpRequested:
      std::cerr << flags.usage();
      return 0;
    case vitae::FlagSet::Parsed::Outcome::Failed:
      std::cerr << parsed.error
                << (parsed.unknown.empty()
                        ? ""
                        : vitae::didYouMean(flags, parsed.unknown))
                << "\n"
                << flags.usage();
      return 2;
    case vitae::FlagSet::Parsed::Outcome::Ok:
      options.Args = std::move(parsed.rest);
  }
  if (vitae::Status checked = vitae::checkOptions(options); !checked) {
    std::cerr << checked.error().message() << "\n" << flags.usage();
    return 2;
  }
  if (options.Help) {
    printHelp(program, flags);
    return 0;
  }
  if (options.Version) {
    std::cout << vitae::versionReport();
    return 0;
  }
  std::cerr << vitae::lateOptionsNote(options.Args);

  if (!options.ExportStyle.empty()) {
    vitae::Result<std::string> exported =
        vitae::exportBuiltInStyle(options.ExportStyle, options.Args);
    if (!exported) return panic(exported.error());
    std::cerr << *exported << "\n";
    return 0;
  }
  vitae::Result<vitae::FileTree> path = vitae::locateStyle(options.Style);
  if (!path) {
    std::cout << path.error().message() << "\n";
    return 1;
  }
  Config config = vitae::configFromOptions(options, *path);
  vitae::Result<vitae::ServiceLimits> limits =
      vitae::readLimitFlags(limit_flags);
  if (!limits) {
    std::cerr << limits.error().message() << "\n" << flags.usage();
    return 2;
  }

  if (!options.Bind.empty()) {
    vitae::Status served = vitae::serve(argv, options.Bind, config, *limits);
    return served ? 0 : panic(served.error());
  }
  // A one-shot run renders one pair of style and kind: one the style
  // lacks fails here, naming what it has.
  vitae::Result<vitae::StyleDescription> style =
      vitae::describeStyle(options.Style, *path);
  if (!style) return panic(style.error());
  if (vitae::Status has = vitae::checkStyleHas(
          *style, vitae::chosenKind(options), options.References);
      !has) {
    return panic(has.error());
  }
  std::cerr << vitae::kindsNote(options);
  if (vitae::Status named =
          vitae::checkOutputName(options.Output, vitae::chosenKind(options));
      !named) {
    return panic(named.error());
  }
  vitae::TypesetLimits typeset_limits;
  typeset_limits.memory_limit = limits->typeset_memory_limit;
  typeset_limits.markup = options.Markup;
  if (options.Watch) {
    vitae::WatchedFiles files{options.Args[0], styleFolders(options),
                              options.Output};
    vitae::Status watched = vitae::watchAndBuild(
        files,
        [&] { return runOnce(options, config, typeset_limits, *style); },
        std::cerr);
    return watched ? 0 : panic(watched.error());
  }
  vitae::BuildReport report =
      runOnce(options, config, typeset_limits, *style);
  std::cerr << report.said;
  if (!report.status) return panic(report.status.error());
  return 0;
}
