/*
 * Compares the options given with the fields the chosen template reads and names those that had no
 * effect. A table pairs each option with its field, so noting another option takes one more row.
 */
#include "cli/ignored_options.h"

#include <string_view>
#include <vector>

namespace vitae {

std::string ignoredOptionsNote(const Options& options,
                               const StyleDescription& style,
                               const OutputKind& kind) {
  struct Given {
    bool given;
    std::string_view flag;
    std::string_view field;  // the Config field the templates read
  };
  const Given checks[] = {
      {!options.LimitHistory.empty(), "-limit-history", "LimitHistory"},
      {!options.Paper.empty() && options.Paper != "letter", "-paper", "Paper"},
      {!options.Lang.empty() && options.Lang != "en", "-lang", "Lang"},
  };
  std::string ignored;
  for (const Given& check : checks) {
    if (!check.given || style.reads(kind, options.References, check.field)) {
      continue;
    }
    if (!ignored.empty()) ignored += ", ";
    ignored += check.flag;
  }
  if (ignored.empty() || !style.has(kind, options.References)) return "";
  // A kind with an empty references stem is called a résumé in the note even when references were
  // requested.
  bool references = options.References && !kind.references_stem.empty();
  return "note: the " + std::string(kind.name) +
         (references ? " references page" : " résumé") + " of style \"" +
         style.name() + "\" ignores " + ignored + "\n";
}

}  // namespace vitae
