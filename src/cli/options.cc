/*
 * Declares the command line's switches, checks the values they received and turns them into the
 * settings of one run. The functions share one Options value: declareOptions() binds flags to its
 * fields, parsing fills them, and the rest only read it. checkOptions() belongs between parsing
 * and use, since maxInputBytes() has no way to report a bad size and configFromOptions() copies
 * dates and names unchecked. The output kind is chosen apart from the Config, by ranking the kind
 * switches that are set.
 */
#include "cli/options.h"

#include <fmt/format.h>

#include <algorithm>

#include "cli/input_limits.h"
#include "cli/service_flags.h"
#include "funcmap/words.h"
#include "resume/dates.h"

namespace vitae {

// The flag set is handed the addresses of fields in `o`, so `o` must stay alive and in place until
// parsing is over.
void declareOptions(FlagSet& flags, Options& o) {
  std::span<const OutputKind> kinds = outputKinds();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    // A kind without a flag gets no switch, but its slot in KindSwitches still counts:
    // givenKinds() relies on index i meaning the same kind in both arrays.
    if (kinds[i].flag.empty()) continue;
    flags.addBool(std::string(kinds[i].flag), &o.KindSwitches[i], false,
                  std::string(kinds[i].flag_help));
  }
  flags.addBool("h", &o.Help, false, "Help");
  flags.addText("b", &o.Bind, "",
                "Run in server mode, binding to <address:port>");
  flags.addBool("r", &o.References, false, "Generate references");
  flags.addText("limit-history", &o.LimitHistory, "",
                "Only show work history after this date (e.g., 2011-12-01)");
  flags.addBool("include-references", &o.IncludeReferences, false,
                "Include references in resume");
  flags.addBool("include-interests", &o.IncludeInterests, false,
                "Include interests in resume");
  flags.addBool("include-achievements", &o.IncludeAchievements, false,
                "Include achievements in resume");
  flags.addBool("include-skills", &o.IncludeSkills, false,
                "Include skills in resume");
  flags.addBool("show-dates", &o.ShowDates, false, "Show dates in resume");
  flags.addBool("hide-dates", &o.HideDates, false,
                "Leave the dates out of the modern style, keeping the lengths "
                "of service");
  flags.addBool("years-only", &o.YearsOnly, true, "Show only years in dates");
  flags.addBool("p", &o.PageNumber, true,
                "Add page numbers (if template allows)");
  flags.addText("style", &o.Style, "default",
                "Select a different style of output: a built-in name, or a "
                "folder of one's own templates (a path with a slash, e.g. "
                "./mystyle)");
  flags.addText("export-style", &o.ExportStyle, "",
                "Write the templates of this built-in style into the folder "
                "given as the file argument, to start a style of one's own");
  flags.addText("o", &o.Output, "",
                "Write the output to this file instead of standard output "
                "(a name ending in .pdf is typeset)");
  flags.addText("paper", &o.Paper, "letter",
                "Paper size of the Typst and Lout pages: letter or a4");
  flags.addText("lang", &o.Lang, "en",
                "Language of the modern style's fixed words: en, de, fr or es");
  flags.addText("today", &o.Today, "",
                "Count ongoing periods up to this date instead of today "
                "(e.g., 2024-06-30)");
  flags.addBool("markup", &o.Markup, false,
                "Insert fields as stored, keeping mark-up in them");
  // The default is text made from kDefaultMaxInput, and checkOptions() parses it like a typed
  // value, so sizeText() must write a form that parseSize() accepts.
  flags.addText("max-input", &o.MaxInput, sizeText(kDefaultMaxInput),
                "Fail on input larger than this (e.g., 1GiB)");
  flags.addBool("version", &o.Version, false,
                "Print the version and the typesetters found");
  flags.addBool("watch", &o.Watch, false,
                "Build the -o file again whenever the resume file changes, "
                "until Ctrl-C");
  flags.addBool("yaml", &o.Yaml, false,
                "Read the resume as YAML (a file ending in .yaml or .yml is "
                "read as YAML anyway)");
}

namespace {

// "a, b or c"
std::string choices(const std::vector<std::string_view>& values) {
  std::string listed;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // With four values, i = 1 and i = 2 put a comma and i = 3, the last, puts " or ", as in "en,
    // de, fr or es". A single value stands alone.
    if (i > 0) listed += i + 1 == values.size() ? " or " : ", ";
    listed += values[i];
  }
  return listed;
}

// The match is exact, letter case included: "A4" does not match "a4". An empty value fails too,
// unless the list holds one.
Status checkChoice(std::string_view flag, const std::string& value,
                   const std::vector<std::string_view>& allowed) {
  for (std::string_view choice : allowed) {
    if (value == choice) return {};
  }
  return Error(fmt::format("invalid value \"{}\" for flag -{}: want {}", value,
                           flag, choices(allowed)));
}

}  // namespace

// Stops at the first option that fails, so a command line with several mistakes reports one at a
// time.
Status checkOptions(const Options& o) {
  if (Status paper = checkChoice("paper", o.Paper, paperSizes()); !paper) {
    return paper;
  }
  if (Status lang = checkChoice("lang", o.Lang, languageCodes()); !lang) {
    return lang;
  }
  // With -b the -watch requirements are not checked, so neither -o nor a file argument is demanded
  // then.
  if (o.Watch && o.Bind.empty()) {
    if (o.Output.empty()) {
      return Error("flag -watch needs -o FILE: the file to build again after "
                   "each change");
    }
    if (o.Args.empty()) {
      return Error("flag -watch needs a resume file to watch: standard input "
                   "cannot be read again");
    }
  }
  // The pairs hold pointers to the fields, so the texts are not copied; empty means that the
  // option was not given.
  for (auto [flag, value] : {std::pair{"today", &o.Today},
                             std::pair{"limit-history", &o.LimitHistory}}) {
    if (value->empty()) continue;
    if (Status date = checkCalendarDate(*value); !date) {
      return Error(fmt::format("invalid value \"{}\" for flag -{}: {}", *value,
                               flag, date.error().message()));
    }
  }
  if (!o.MaxInput.empty() && !parseSize(o.MaxInput)) {
    return Error(fmt::format(
        "invalid value \"{}\" for flag -max-input: want a size such as {}",
        o.MaxInput, sizeText(kDefaultMaxInput)));
  }
  return {};
}

// The size is parsed again here because checkOptions() keeps only the verdict. Text that does not
// parse gives the default limit instead of an error.
std::size_t maxInputBytes(const Options& o) {
  if (o.MaxInput.empty()) return kDefaultMaxInput;
  Result<std::size_t> bytes = parseSize(o.MaxInput);
  return bytes ? *bytes : kDefaultMaxInput;
}

std::vector<const OutputKind*> givenKinds(const Options& o) {
  std::vector<const OutputKind*> given;
  std::span<const OutputKind> kinds = outputKinds();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (o.KindSwitches[i]) given.push_back(&kinds[i]);
  }
  // Lowest flag_rank first, whatever the order in outputKinds(), because chosenKind() takes the
  // front element. Kinds of equal rank would come in no fixed order.
  std::sort(given.begin(), given.end(),
            [](const OutputKind* a, const OutputKind* b) {
              return a->flag_rank < b->flag_rank;
            });
  return given;
}

const OutputKind& chosenKind(const Options& o) {
  std::vector<const OutputKind*> given = givenKinds(o);
  return given.empty() ? loutKind() : *given.front();
}

Config configFromOptions(const Options& o, FileTree style_dir) {
  Config config = defaultConfig(std::move(style_dir));
  config.LimitHistory = !o.LimitHistory.empty();
  // The date is filled in even when no limit was given; the LimitHistory switch set just above
  // tells whether one was.
  config.HistoryLimit = o.LimitHistory.empty() ? "2011-12-01" : o.LimitHistory;
  config.PageNumber = o.PageNumber;
  config.ShowDates = o.ShowDates;
  config.HideDates = o.HideDates;
  config.IncludeReferences = o.IncludeReferences;
  config.IncludeInterests = o.IncludeInterests;
  config.IncludeAchievements = o.IncludeAchievements;
  config.IncludeSkills = o.IncludeSkills;
  config.Markup = o.Markup;
  // Without YearsOnly, the layout that defaultConfig() chose stays.
  if (o.YearsOnly) config.DateFormat = DateLayout::Year;
  // Options made without declareOptions() leave these empty.
  if (!o.Paper.empty()) config.Paper = o.Paper;
  if (!o.Lang.empty()) config.Lang = o.Lang;
  // Copied even when empty, unlike Paper and Lang, which then keep their defaults.
  config.Today = o.Today;
  return config;
}

}  // namespace vitae
