// The options of the vitae command line and what they make: the settings of
// one run and the Config of its rendering.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "base/file_tree.h"
#include "cli/flags.h"
#include "output/config.h"
#include "output/kinds.h"

namespace vitae {

struct Options {
  bool Markdown = false;
  bool Html = false;
  bool Typst = false;
  bool Help = false;
  bool Version = false;
  std::string Bind;
  bool References = false;
  std::string LimitHistory;
  bool IncludeReferences = false;
  bool IncludeInterests = false;
  bool IncludeAchievements = false;
  bool IncludeSkills = false;
  bool ShowDates = false;
  bool YearsOnly = true;
  bool PageNumber = true;
  bool Markup = false;
  bool Yaml = false;  // read the résumé as YAML whatever its name
  std::string Style;
  std::string ExportStyle;  // -export-style: a built-in style to write out
  std::string Paper;
  std::string Lang;
  std::string Today;
  std::string Output;             // -o: a file instead of standard output
  bool Watch = false;             // -watch: build -o again after each change
  std::vector<std::string> Args;  // what is left after the options
};

// Declares every option of the command line on `flags`, bound to `options`.
void declareOptions(FlagSet& flags, Options& options);

// Checks the options whose values are chosen from a list or must be dates:
// -paper, -lang and -today. The error reads, for example, `invalid value
// "xx" for flag -lang: want en, de, fr or es`.
Status checkOptions(const Options& options);
// The output kind that the switches choose: Markdown before HTML before
// Typst, Lout when none is set.
const OutputKind& chosenKind(const Options& options);

// The Config of a command-line run with these options and this style tree.
Config configFromOptions(const Options& options, FileTree style_dir);

}  // namespace vitae
