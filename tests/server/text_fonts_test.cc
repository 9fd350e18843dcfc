#include "server/text_fonts.h"

#include <gtest/gtest.h>

namespace vitae {
namespace {

TEST(TextFontsTest, KeepsTextFontsWithLatinLetters) {
  const KnownFamilies known = {
      {"DejaVu Sans", "Noto Sans", "Noto Sans Adlam", "Noto Sans Old Italic",
       "Noto Sans Old Permic", "Noto Serif Tamil Slanted", "WenQuanYi Micro Hei",
       "D050000L", "DejaVu Math TeX Gyre"},
      {"DejaVu Sans", "Noto Sans", "WenQuanYi Micro Hei", "D050000L",
       "DejaVu Math TeX Gyre"}};
  struct Case {
    std::string family;
    bool kept;
  };
  const Case cases[] = {
      {"DejaVu Sans", true},
      {"Noto Sans", true},             // a start of script fonts' names too
      {"Noto Sans Adlam", false},      // known, no Latin letters
      {"Noto Sans Old", false},        // known by a longer name
      {"NotoSerifTamilSlanted", false},  // known with blanks
      {"WenQuanYi Micro Hei", true},   // Chinese, with Latin letters
      {"Atkinson Hyperlegible", true},  // not known: typst's own
      {"New Computer Modern", true},
      {"New Computer Modern Math", false},  // by name
      {"DejaVu Math TeX Gyre", false},
      {"Noto Color Emoji", false},
      {"Noto Music", false},
      {"Noto Sans Symbols2", false},
      {"Standard Symbols PS", false},
      {"D050000L", false},  // URW's dingbats
      {"", true},           // unknown, and no word against it
  };
  std::vector<std::string> families, want;
  for (const Case& c : cases) {
    families.push_back(c.family);
    if (c.kept) want.push_back(c.family);
  }
  EXPECT_EQ(textFonts(families, known), want);
  // Without fontconfig the names alone decide.
  const std::vector<std::string> by_name = {
      "DejaVu Sans",           "Noto Sans",           "Noto Sans Adlam",
      "Noto Sans Old",         "NotoSerifTamilSlanted", "WenQuanYi Micro Hei",
      "Atkinson Hyperlegible", "New Computer Modern", ""};
  EXPECT_EQ(textFonts(families, {}), by_name);
}

}  // namespace
}  // namespace vitae
