// Which of the typesetter's font families suit the text of a résumé: fonts
// for text (not for mathematics, emoji, music, symbols or dingbats) that
// hold the Latin letters. What a family holds comes from fontconfig, which
// knows the fonts of the system; a family it does not know (one that the
// typesetter brings itself) is taken at its name.
#pragma once

#include <string>
#include <vector>

namespace vitae {

// The families fontconfig knows, every name of each.
struct KnownFamilies {
  std::vector<std::string> all;
  std::vector<std::string> latin;  // those that cover English
};

// Asks fc-list; both lists are empty when it cannot be run.
KnownFamilies fontconfigFamilies();

// `families` in their order without those that are no text fonts by their
// name ("Noto Sans Math", "Noto Color Emoji", "Noto Music", "Noto Sans
// Symbols", "D050000L") and without those that `known` holds but not among
// its Latin ones. Names are compared without blanks and letter case, and a
// known name that starts with the family's name counts for it (fontconfig
// calls "Noto Sans Old Italic" what typst calls "Noto Sans Old").
std::vector<std::string> textFonts(const std::vector<std::string>& families,
                                   const KnownFamilies& known);

}  // namespace vitae
