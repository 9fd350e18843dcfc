// The note a one-shot run writes when the chosen template takes no notice
// of an option the user gave: a cut-off for a kind that prints the whole
// history, a paper size or language for a style without them.
#pragma once

#include <string>

#include "cli/options.h"
#include "output/kinds.h"
#include "output/style_catalog.h"

namespace vitae {

// One line ending in a line feed, or "" when the template of `kind` (the
// references page with options.References) reads every option given:
//   note: the Lout résumé of style "default" ignores -limit-history, -lang
// -limit-history counts as given when it is not empty, -paper and -lang
// when they differ from letter and en.
std::string ignoredOptionsNote(const Options& options,
                               const StyleDescription& style,
                               const OutputKind& kind);

}  // namespace vitae
