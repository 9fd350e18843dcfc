/*
 * Holds the word tables of the languages to one shape, with English as the yardstick. The tests go
 * through languageCodes and look up each code with wordsFor, which answers null for an unknown
 * code.
 */
#include "funcmap/words.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vitae {
namespace {

// Keys alone are compared, since the words differ by language; as sets, a mismatch prints both
// lists.
std::set<std::string> keysOf(const Words& words) {
  std::set<std::string> keys;
  for (const auto& [key, word] : words.terms) keys.insert(key);
  return keys;
}

// A template that asks for a word of one language gets it in every other.
TEST(WordsTest, EveryLanguageHasEveryWord) {
  const Words* english = wordsFor("en");
  ASSERT_NE(english, nullptr);
  for (std::string_view code : languageCodes()) {
    SCOPED_TRACE(code);
    const Words* words = wordsFor(code);
    ASSERT_NE(words, nullptr);
    // Catches a table returned under another language's code.
    EXPECT_EQ(words->code, code);
    EXPECT_EQ(keysOf(*words), keysOf(*english));
    for (const auto& [key, word] : words->terms) {
      EXPECT_FALSE(word.empty()) << key;
    }
    // Repeated names collapse in the set, so twelve entries mean twelve distinct months. One blank
    // name would still count as distinct, hence the separate check for it.
    std::set<std::string_view> months(words->months.begin(),
                                      words->months.end());
    EXPECT_EQ(months.size(), 12u);
    EXPECT_EQ(months.count(""), 0u);
    for (std::string_view unit :
         {words->year, words->years, words->month, words->months_unit}) {
      EXPECT_FALSE(unit.empty());
    }
  }
}

TEST(WordsTest, OnlyTheFourCodesInLowerCase) {
  EXPECT_EQ(languageCodes(),
            (std::vector<std::string_view>{"en", "de", "fr", "es"}));
  for (std::string_view code : {"EN", "De", "it", "", "en-US"}) {
    EXPECT_EQ(wordsFor(code), nullptr) << code;
  }
  EXPECT_EQ(wordsFor("de")->terms.at("Experience"), "Berufserfahrung");
}

}  // namespace
}  // namespace vitae
