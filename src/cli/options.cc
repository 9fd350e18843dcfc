/*
 * Ties the command line's options to the fields of an Options, then derives a run's choices from
 * those fields. declareOptions() comes first and passes a default for each field it binds; once
 * the flags are parsed, chosenKind() picks the output kind and configFromOptions() builds the
 * Config. Fields such as Bind, Style and Output take no part in either step.
 */
#include "cli/options.h"

namespace vitae {

void declareOptions(FlagSet& flags, Options& o) {
  flags.addBool("m", &o.Markdown, false, "Generate markdown instead of Lout");
  flags.addBool("H", &o.Html, false, "Generate html instead of Lout");
  flags.addBool("t", &o.Typst, false, "Generate typst instead of Lout");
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
  flags.addBool("years-only", &o.YearsOnly, true, "Show only years in dates");
  flags.addBool("p", &o.PageNumber, true,
                "Add page numbers (if template allows)");
  flags.addText("style", &o.Style, "default",
                "Select a different style of output");
  flags.addText("o", &o.Output, "",
                "Write the output to this file instead of standard output "
                "(a name ending in .pdf is typeset)");
  flags.addBool("markup", &o.Markup, false,
                "Insert fields as stored, keeping mark-up in them");
}

namespace {

// Whether the switch `flag` of an output kind is set.
bool kindSwitch(const Options& o, std::string_view flag) {
  if (flag == "m") return o.Markdown;
  if (flag == "H") return o.Html;
  if (flag == "t") return o.Typst;
  // A switch not listed here reads as unset, so a further kind needs a line here as well as a
  // place in chosenKind()'s list.
  return false;
}

}  // namespace

const OutputKind& chosenKind(const Options& o) {
  // The first kind whose switch is set wins, so -H together with -t gives HTML.
  for (const OutputKind* kind : {&markdownKind(), &htmlKind(), &typstKind()}) {
    if (kindSwitch(o, kind->flag)) return *kind;
  }
  return loutKind();
}

Config configFromOptions(const Options& o, FileTree style_dir) {
  Config config = defaultConfig(std::move(style_dir));
  config.LimitHistory = !o.LimitHistory.empty();
  // The fallback date only keeps HistoryLimit filled; LimitHistory, set just above, is false in
  // that case.
  config.HistoryLimit = o.LimitHistory.empty() ? "2011-12-01" : o.LimitHistory;
  config.PageNumber = o.PageNumber;
  config.ShowDates = o.ShowDates;
  config.IncludeReferences = o.IncludeReferences;
  config.IncludeInterests = o.IncludeInterests;
  config.IncludeAchievements = o.IncludeAchievements;
  config.IncludeSkills = o.IncludeSkills;
  config.Markup = o.Markup;
  // With years-only off, DateFormat stays as defaultConfig() set it.
  if (o.YearsOnly) config.DateFormat = DateLayout::Year;
  return config;
}

}  // namespace vitae
