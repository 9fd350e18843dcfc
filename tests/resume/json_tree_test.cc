/*
 * Checks the trees and the error messages that readJsonTree() gives. Accepted documents are
 * compared through describeJson(), which shows members in their stored order, and rejected ones by
 * the full message, so a change in wording, position or quoted input fails a test.
 */
#include "resume/json_tree.h"

#include <gtest/gtest.h>

#include <string_view>

#include "support/json_oracle.h"

namespace vitae {
namespace {

TEST(JsonTreeTest, KeepsEveryMemberInDocumentOrder) {
  struct Case {
    std::string_view json;
    std::string_view want;
  };
  // Both "b" members stay, and "B" is a key of its own. An unpaired surrogate escape becomes
  // U+FFFD, but after an escaped backslash the characters udc00 are ordinary text and remain.
  const Case cases[] = {
      {R"({"b": 1, "a": 2, "b": 3, "B": null})", "{b:1,a:2,b:3,B:null}"},
      {R"([true, false, null, "t", -0, 1.5e3, []])",
       "[true,false,null,\"t\",-0,1500,[]]"},
      {R"({"a": {"x": [1, {"y": {}}]}, "a": []})", "{a:{x:[1,{y:{}}]},a:[]}"},
      {R"("\ud83d\ude00\ud83d")", "\"\U0001F600\uFFFD\""},
      {R"({"k\udc00": "\\udc00"})", "{k\uFFFD:\"\\udc00\"}"},
      {"  7  ", "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Result<JsonNode> tree = readJsonTree(c.json);
    ASSERT_TRUE(tree) << tree.error().message();
    EXPECT_EQ(describeJson(*tree), c.want);
  }
}

TEST(JsonTreeTest, ErrorPositionsCountOriginalBytes) {
  struct Case {
    std::string_view json;
    std::string_view want;
  };
  // In the second case x is the 12th byte. Counting each repaired byte as the three bytes of
  // U+FFFD would give column 16. A CR LF pair ends one line, and an overflowing number is reported
  // at its first byte, the minus sign.
  const Case cases[] = {
      {"[\"\xff\xff\xff\",\n x]",
       "parse error at line 2, column 2: syntax error while parsing value - "
       "invalid literal; last read: '\"\uFFFD\uFFFD\uFFFD\",<U+000A> x'"},
      {"[\"\xff\", \"\xfe\", x]",
       "parse error at line 1, column 12: syntax error while parsing value - "
       "invalid literal; last read: '\"\uFFFD\", x'"},
      {"[1,\r\n\r\n  x]",
       "parse error at line 3, column 3: syntax error while parsing value - "
       "invalid literal; last read: '1,<U+000D><U+000A><U+000D><U+000A>  x'"},
      {"[\"a\nb\"]",
       "parse error at line 1, column 4: syntax error while parsing value - "
       "invalid string: control character U+000A (LF) must be escaped to "
       "\\u000A or \\n; last read: '\"a<U+000A>'"},
      {"[1,\n -1e999]",
       "parse error at line 2, column 2: number overflow parsing '-1e999'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Result<JsonNode> tree = readJsonTree(c.json);
    ASSERT_FALSE(tree) << describeJson(*tree);
    EXPECT_EQ(tree.error().message(), c.want);
  }
}

}  // namespace
}  // namespace vitae
