#include "output/escapes.h"

#include <gtest/gtest.h>

namespace vitae {
namespace {

TEST(EscapesTest, EachKindEscapesItsCharactersInOnePass) {
  struct Case {
    std::string (*escape)(std::string_view);
    std::string_view input;
    std::string_view want;
  };
  const Case cases[] = {
      {&escapeLout, "a/b@c", "a\"/\"b\"@\"c"},
      {&escapeLout, "R&D | Labs", "R\"&\"D \"|\" Labs"},
      {&escapeLout, "\"quoted\" stays", "\"quoted\" stays"},
      {&escapeLout, "", ""},
      {&escapeLout, "Zoë @ Köln", "Zoë \"@\" Köln"},
      {&escapeTypst, "$5 @home", "\\$5 \\@home"},
      {&escapeTypst, "\\$ already", "\\\\$ already"},
      {&escapeTypst, "#set *bold* _it_ /", "#set *bold* _it_ /"},
      {&escapeTypst, "", ""},
      {&escapeNothing, "<b>*a* & _b_</b> $@/", "<b>*a* & _b_</b> $@/"},
      {&escapeNothing, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(c.escape(c.input), c.want);
  }
}

}  // namespace
}  // namespace vitae
