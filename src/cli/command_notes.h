// What the command line tells a person about options it cannot use as
// written: the option an undeclared one was likely meant as, arguments after
// the file name that look like options (they are not options there), and
// the output kind taken when several are asked for. The notes go to
// standard error; none of them changes what a run does.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/flags.h"
#include "cli/options.h"

namespace vitae {

// " (did you mean -style?)" for the undeclared option `unknown` ("stlye"),
// or "" when no option is close. An output kind's name stands for its
// switch: "typst" gives -t.
std::string didYouMean(const FlagSet& flags, std::string_view unknown);

// For the arguments left after the options (the file name first), a line
// naming those after the file name that look like options, which are
// ignored:
//   note: -t after the file name cv.json is not an option and is ignored;
//   put options before the file name
// (one line), or "" when there are none.
std::string lateOptionsNote(const std::vector<std::string>& args);

// The lines, each ending in a line feed, that say which of several output
// kinds asked for is written, and that -r gives no references page in a
// kind that has none:
//   note: -m and -t both choose an output kind: writing Markdown
//   note: Markdown has no references page (-r): writing the résumé
// or "" when the options ask for one kind at most and -r applies.
std::string kindsNote(const Options& options);

}  // namespace vitae
