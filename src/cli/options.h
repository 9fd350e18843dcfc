// The options of the vitae command line and what they make: the settings of
// one run and the Config of its rendering.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/file_tree.h"
#include "cli/flags.h"
#include "output/config.h"
#include "output/kinds.h"

namespace vitae {

struct Options {
  // Each output kind's switch (-m, -H, -t), by the kind's place in
  // outputKinds(); the default kind's stays false.
  std::array<bool, kOutputKindCount> KindSwitches{};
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
  bool HideDates = false;
  bool YearsOnly = true;
  bool PageNumber = true;
  bool Markup = false;
  std::string Style;
  std::string Paper;
  std::string Lang;
  std::string Today;
  std::string Output;             // -o: a file instead of standard output
  std::string MaxInput;           // -max-input: a size such as 64MiB
  bool Watch = false;             // -watch: build -o again after each change
  std::vector<std::string> Args;  // what is left after the options
};

// Declares every option of the command line on `flags`, bound to `options`.
void declareOptions(FlagSet& flags, Options& options);

// Checks the options whose values are chosen from a list, must be dates or
// sizes: -paper, -lang, -today, -limit-history and -max-input. The error
// reads, for example, `invalid value "xx" for flag -lang: want en, de, fr or
// es` or `invalid value "May" for flag -today: wrong form; write
// YYYY-MM-DD, YYYY-MM or YYYY`.
Status checkOptions(const Options& options);
// The bytes of input that -max-input allows; for options that
// checkOptions() has passed (or left empty: the default).
std::size_t maxInputBytes(const Options& options);

// The output kind that the switches choose: of those given, the one of the
// lowest flag_rank (Markdown before HTML before Typst); Lout when none is.
const OutputKind& chosenKind(const Options& options);

// The kinds whose switches are set, the one chosenKind() takes first.
std::vector<const OutputKind*> givenKinds(const Options& options);

// The Config of a command-line run with these options and this style tree.
Config configFromOptions(const Options& options, FileTree style_dir);

}  // namespace vitae
