#include "server/text_fonts.h"

#include <sstream>
#include <string_view>

#include "system/process.h"

namespace vitae {
namespace {

// Words of family names that mark fonts for other things than text.
constexpr std::string_view kNotText[] = {"math",    "emoji",    "music",
                                         "symbol",  "dingbat",  "d050000l",
                                         "signwrit"};

// The name without blanks, in lower case.
std::string key(std::string_view name) {
  std::string k;
  for (char c : name) {
    if (c == ' ') continue;
    k += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return k;
}

bool isTextName(const std::string& family_key) {
  for (std::string_view word : kNotText) {
    if (family_key.find(word) != std::string::npos) return false;
  }
  return true;
}

// Whether one of `names` is `family_key`, or starts with it when none is.
bool holds(const std::vector<std::string>& names,
           const std::string& family_key) {
  for (const std::string& name : names) {
    if (key(name).starts_with(family_key)) return true;
  }
  return false;
}

// Every family name that fc-list prints for `pattern`.
std::vector<std::string> listFamilies(const std::string& pattern) {
  ProcessOutput run = runProcess(
      "fc-list", {"--format", "%{family}\n", pattern}, StderrMode::Discard);
  std::vector<std::string> names;
  if (!run.status) return names;
  std::istringstream lines(run.out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream parts(line);
    std::string name;
    // A font with several names lists them with commas between.
    while (std::getline(parts, name, ',')) {
      if (!name.empty()) names.push_back(name);
    }
  }
  return names;
}

}  // namespace

KnownFamilies fontconfigFamilies() {
  return {listFamilies(":"), listFamilies(":lang=en")};
}

std::vector<std::string> textFonts(const std::vector<std::string>& families,
                                   const KnownFamilies& known) {
  std::vector<std::string> kept;
  for (const std::string& family : families) {
    std::string family_key = key(family);
    if (!isTextName(family_key)) continue;
    if (holds(known.all, family_key) && !holds(known.latin, family_key)) {
      continue;
    }
    kept.push_back(family);
  }
  return kept;
}

}  // namespace vitae
