/*
 * Checks three things about the tree reader: the nodes it builds, the messages it gives for
 * documents it refuses, and the repair of invalid bytes by toValidUtf8(). describeTree() flattens
 * a tree into one line, so a single string comparison covers structure, order and values. Each
 * test walks a table under SCOPED_TRACE, so that a failure names its input.
 */
#include "resume/json_tree.h"

#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <string_view>

namespace vitae {
namespace {

// The tree as compact text: objects list every member, in order.
std::string describeTree(const JsonNode& node) {
  switch (node.kind) {
    case JsonNode::Kind::Null:
      return "null";
    case JsonNode::Kind::Bool:
      return node.boolean ? "true" : "false";
    case JsonNode::Kind::Number: {
      char buffer[32];
      auto end = std::to_chars(buffer, buffer + sizeof buffer, node.number);
      // to_chars() writes no terminating NUL, so the string is built from the two pointers.
      return std::string(buffer, end.ptr);
    }
    case JsonNode::Kind::Text:
      return "\"" + node.text + "\"";
    case JsonNode::Kind::List: {
      std::string text;
      for (const JsonNode& item : node.items) {
        // Empty text can only mean that no item came before, because every kind of node adds at
        // least one character, an empty list "[]" for example.
        text += (text.empty() ? "" : ",") + describeTree(item);
      }
      return "[" + text + "]";
    }
    case JsonNode::Kind::Object: {
      std::string text;
      for (const JsonMember& member : node.members) {
        text += (text.empty() ? "" : ",") + member.key + ":" +
                describeTree(member.value);
      }
      return "{" + text + "}";
    }
  }
  return "?";
}

TEST(JsonTreeTest, KeepsEveryMemberInDocumentOrder) {
  struct Case {
    std::string_view json;
    std::string_view want;
  };
  // A surrogate pair becomes one character and a surrogate left alone becomes U+FFFD. In the fifth
  // case the value holds an escaped backslash, so the "udc00" after it is plain text and must stay
  // as it is.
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
    EXPECT_EQ(describeTree(*tree), c.want);
  }
}

TEST(JsonTreeTest, ErrorPositionsCountOriginalBytes) {
  struct Case {
    std::string_view json;
    std::string_view want;
  };
  // Columns count the input's own bytes, before repair: in the second case x is byte 12, though it
  // would be byte 16 if each bad byte were counted as the three bytes of U+FFFD. Only a line feed
  // starts a new line, and it belongs to the line it ends, hence column 4 for the one inside the
  // string.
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
    // The message is built only if the assertion fails, which is just when the tree holds a value
    // to describe.
    ASSERT_FALSE(tree) << describeTree(*tree);
    EXPECT_EQ(tree.error().message(), c.want);
  }
}

TEST(JsonTreeTest, RepairsUtf8ByteByByte) {
  struct Case {
    std::string_view text;
    std::string_view want;
  };
  // Each byte that starts no valid sequence gives one U+FFFD, and checking resumes at the next
  // byte, so the truncated "\xe2\x82" gives two. A U+FFFD already in the input is valid and stays.
  const Case cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
       "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"\xef\xbf\xbd", "\xef\xbf\xbd"},
      {"a\x80z", "a\uFFFDz"},                            // stray continuation
      {"\xc1\xbf", "\uFFFD\uFFFD"},                      // overlong
      {"\xe0\x9f\xbf", "\uFFFD\uFFFD\uFFFD"},            // overlong
      {"\xed\xbf\xbf", "\uFFFD\uFFFD\uFFFD"},            // surrogate
      {"\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xf5", "\uFFFD"},
      {"\xe2\x82", "\uFFFD\uFFFD"},  // truncated
      {"\xf0\x9f\x98", "\uFFFD\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(toValidUtf8(c.text), c.want);
  }
}

}  // namespace
}  // namespace vitae
