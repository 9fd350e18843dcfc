#include "cli/one_shot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/literal.h"

namespace vitae {
namespace {

constexpr const char* kDocument = R"({
  "basics": {"name": "北京", "label": "北京"},
  "work": [{"company": "Acme", "highlights": ["one", "二 three"]}]
})";

TEST(UnprintableWarningsTest, NameTheFirstFieldHoldingEachTextOnce) {
  Unprintables unprintable = {
      {"北京", U'北'},
      {"北京", U'京'},
      // The same text met again, in another field.
      {"北京", U'北'},
      // A text a template made from fields: the field holding the
      // character.
      {"one, 二 three", U'二'},
      {"nowhere 三", U'三'},
  };
  EXPECT_EQ(
      unprintableWarnings(kDocument, unprintable),
      (std::vector<std::string>{
          "warning: basics.name: cannot print U+5317 (北), printed \"?\" "
          "instead",
          "warning: basics.name: cannot print U+4EAC (京), printed \"?\" "
          "instead",
          "warning: work[0].highlights[1]: cannot print U+4E8C (二), printed "
          "\"?\" instead",
          "warning: a field: cannot print U+4E09 (三), printed \"?\" instead",
      }));
}

// A YAML résumé's fields are named as a JSON one's are.
TEST(UnprintableWarningsTest, NameTheFieldsOfAYamlDocument) {
  const std::string yaml =
      "basics:\n  name: 北京\nwork:\n  - company: Acme\n"
      "    highlights: [one, 二 three]\n";
  Unprintables unprintable = {{"北京", U'北'}, {"二 three", U'二'}};
  EXPECT_EQ(
      unprintableWarnings(yaml, unprintable, InputFormat::Yaml),
      (std::vector<std::string>{
          "warning: basics.name: cannot print U+5317 (北), printed \"?\" "
          "instead",
          "warning: work[0].highlights[1]: cannot print U+4E8C (二), printed "
          "\"?\" instead",
      }));
}

// A résumé written in a script Lout cannot print gets a few lines, not one
// per character.
TEST(UnprintableWarningsTest, CountTheLinesPastTheFirstTen) {
  auto many = [](std::size_t count) {
    Unprintables unprintable;
    for (char32_t c = 0x4E00; c < 0x4E00 + count; ++c) {
      std::string text;
      engine::appendUtf8(text, c);
      unprintable.push_back({text, c});
    }
    return unprintable;
  };
  std::vector<std::string> lines = unprintableWarnings(kDocument, many(12));
  ASSERT_EQ(lines.size(), kMaxWarningLines + 1);
  EXPECT_EQ(
      lines[0],
      "warning: a field: cannot print U+4E00 (一), printed \"?\" instead");
  EXPECT_EQ(lines.back(),
            "warning: 2 other characters cannot be printed either, printed "
            "\"?\" instead");
  // Past the escapes' own limit the count is a least count.
  lines = unprintableWarnings(kDocument, many(kMaxUnprintables));
  EXPECT_EQ(lines.back(),
            "warning: 990 or more other characters cannot be printed either, "
            "printed \"?\" instead");
}

}  // namespace
}  // namespace vitae
