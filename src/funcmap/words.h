// The fixed words of the résumé styles (section headings, "Present", month
// names, units of a length of service) in each language a résumé can be
// written in. The tables are constant and shared by all threads.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vitae {

// One language's fixed words.
struct Words {
  std::string_view code;  // "en", "de", "fr" or "es"
  // Headings and labels by key, the key being the English word in
  // UpperCamelCase ("Experience", "Present", "Courses").
  std::map<std::string, std::string, std::less<>> terms;
  std::array<std::string_view, 12> months;  // short names, January first
  // Units of a length of service, singular and plural.
  std::string_view year, years, month, months_unit;
};

// The codes of the languages, in the order the option listing names them.
const std::vector<std::string_view>& languageCodes();

// The words of `code`, or nullptr when no language has that code (codes
// are compared exactly, in lower case).
const Words* wordsFor(std::string_view code);

}  // namespace vitae
