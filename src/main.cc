// vitae: typesets a résumé kept as JSON. Parses the options, then either
// renders one résumé to standard output or runs the web service.
#include <iostream>
#include <string>
#include <vector>

#include "base/worker_pool.h"
#include "cli/flags.h"
#include "cli/one_shot.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/serve.h"
#include "cli/service_flags.h"
#include "cli/style_choice.h"
#include "output/render.h"

namespace {

using vitae::Config;
using vitae::Options;
using vitae::Renderer;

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
}

// The renderer of the output kind that the options choose, bound to
// `config`.
Renderer chooseRenderer(const Options& o, Config config) {
  const vitae::OutputKind& kind = vitae::chosenKind(o);
  bool references = o.References;
  return [&kind, config, references](std::ostream& out, const vitae::Resume& r,
                                     vitae::Unprintables* unprintable) {
    return vitae::renderKind(kind, out, references, config, r, unprintable,
                             vitae::sharingThreads());
  };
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
      std::cerr << parsed.error << "\n" << flags.usage();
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

  if (!options.ExportStyle.empty()) {
    vitae::Result<std::string> exported =
        vitae::exportBuiltInStyle(options.ExportStyle, options.Args);
    if (!exported) return panic(exported.error());
    std::cerr << *exported << "\n";
    return 0;
  }
  vitae::Result<vitae::FileTree> style = vitae::locateStyle(options.Style);
  if (!style) {
    std::cout << style.error().message() << "\n";
    return 1;
  }
  Config config = vitae::configFromOptions(options, *style);

  if (!options.Bind.empty()) {
    vitae::Result<vitae::ServiceLimits> limits =
        vitae::readLimitFlags(limit_flags);
    if (!limits) {
      std::cerr << limits.error().message() << "\n" << flags.usage();
      return 2;
    }
    vitae::Status served = vitae::serve(argv, options.Bind, config, *limits);
    return served ? 0 : panic(served.error());
  }
  auto output =
      vitae::openOutput(options.Output, vitae::typesetterFor(options));
  if (!output) return panic(output.error());
  // The references page prints the references only, on purpose.
  vitae::RunNote note{options.Style, !options.References, ""};
  std::vector<std::string> warnings;
  vitae::Status done =
      vitae::noServer(chooseRenderer(options, config), options.Args,
                      (*output)->stream(), &note, &warnings,
                      vitae::inputFormat(options.Args, options.Yaml));
  for (const std::string& warning : warnings) std::cerr << warning << "\n";
  if (done) done = (*output)->finish();
  // What a failed run wrote to standard output stays; a file goes.
  output->reset();
  if (!done) return panic(done.error());
  std::cerr << note.text;
  return 0;
}
