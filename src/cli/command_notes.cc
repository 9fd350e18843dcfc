/*
 * Builds hints and notes as text and leaves printing to the caller. Each public function returns
 * an empty string when it has nothing to say, so results can be appended unchecked. The notes
 * about output kinds rest on the kinds asked for and the one chosen, both worked out elsewhere.
 */
#include "cli/command_notes.h"

#include "base/ascii.h"
#include "output/kinds.h"

namespace vitae {
namespace {

// "a", "a and b", "a, b and c"
std::string listed(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text;
}

// An argument that would be an option before the file name.
bool looksLikeOption(std::string_view arg) {
  // A lone "-" does not count as an option.
  return arg.size() > 1 && arg[0] == '-';
}

}  // namespace

std::string didYouMean(const FlagSet& flags, std::string_view unknown) {
  std::string meant;
  for (const OutputKind& kind : outputKinds()) {
    // A kind's name wins over the nearest flag; a kind without a switch is passed over, since
    // there would be nothing to suggest.
    if (!kind.flag.empty() && equalAsciiFold(unknown, kind.name)) {
      meant = kind.flag;
    }
  }
  if (meant.empty()) meant = flags.nearest(unknown);
  return meant.empty() ? "" : " (did you mean -" + meant + "?)";
}

std::string lateOptionsNote(const std::vector<std::string>& args) {
  std::vector<std::string> late;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (looksLikeOption(args[i])) late.push_back(args[i]);
  }
  // With empty `args` the loop never runs, so this return also keeps args[0] below from being
  // read.
  if (late.empty()) return "";
  return "note: " + listed(late) + " after the file name " + args[0] +
         (late.size() == 1 ? " is not an option and is"
                           : " are not options and are") +
         " ignored; put options before the file name\n";
}

std::string kindsNote(const Options& options) {
  std::string note;
  std::vector<const OutputKind*> given = givenKinds(options);
  const OutputKind& chosen = chosenKind(options);
  if (given.size() > 1) {
    std::vector<std::string> switches;
    for (const OutputKind* kind : given) {
      switches.push_back("-" + std::string(kind->flag));
    }
    note +=
        "note: " + listed(switches) + (given.size() == 2 ? " both" : " each") +
        " choose an output kind: writing " + std::string(chosen.name) + "\n";
  }
  // Tested against the chosen kind alone, so this note can appear with or without the one above.
  if (options.References && chosen.references_stem.empty()) {
    note += "note: " + std::string(chosen.name) +
            " has no references page (-r): writing the résumé\n";
  }
  return note;
}

}  // namespace vitae
