/*
 * Checks how YAML text becomes a JsonNode tree. The first test feeds single scalars to plainKind,
 * and the others pass whole documents to readYamlTree. A good document is inspected node by node
 * for kind, text and position, while a bad one must give one exact error message. Lines and
 * columns count from 1, so an edit to a document literal also shifts the positions expected of it.
 */
#include "resume/yaml_tree.h"

#include <gtest/gtest.h>

#include <string>

namespace vitae {
namespace {

using Kind = JsonNode::Kind;

// Words count as null or booleans in the usual letter cases, so NULL and False match but nUll is
// text. YAML 1.1's yes, no, on and off stay text. Several number-like rows would lose characters
// as numbers: 007 would become 7 and 1.10 would become 1.1. The sixteen-digit row is text even
// though it lies below 2^53, where a double would still hold it exactly.
TEST(YamlTreeTest, PlainScalarsTakeTheKindTheyHaveAlone) {
  struct Case {
    std::string_view text;
    Kind want;
  };
  const Case cases[] = {
      {"", Kind::Null},           {"~", Kind::Null},
      {"null", Kind::Null},       {"NULL", Kind::Null},
      {"true", Kind::Bool},       {"False", Kind::Bool},
      {"2019", Kind::Number},     {"-1.5", Kind::Number},
      {"0", Kind::Number},        {"0.25", Kind::Number},
      {"yes", Kind::Text},        {"no", Kind::Text},
      {"on", Kind::Text},         {"off", Kind::Text},
      {"2019-05", Kind::Text},    {"2019-05-01", Kind::Text},
      {"007", Kind::Text},        {"1.10", Kind::Text},
      {"1e3", Kind::Text},        {"0x1F", Kind::Text},
      {"+1 555 0100", Kind::Text}, {"5551234567890123", Kind::Text},
      {"1.", Kind::Text},         {".5", Kind::Text},
      {"-", Kind::Text},          {"nUll", Kind::Text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(plainKind(c.text), c.want);
  }
}

TEST(YamlTreeTest, ReadsMappingsSequencesAndWhereEachValueStands) {
  Result<JsonNode> tree = readYamlTree(
      "# a comment\n"
      "basics:\n"
      "  name: Ann   # trailing comment\n"
      "  phone: '0123'\n"
      "work:\n"
      "  - name: Acme\n"
      "    startDate: 2019\n"
      "  - &second {name: \"Initech\", omit: no}\n"
      "  - *second\n");
  ASSERT_TRUE(tree) << tree.error().message();
  ASSERT_EQ(tree->kind, Kind::Object);
  ASSERT_EQ(tree->members.size(), 2u);
  const JsonNode& basics = tree->members[0].value;
  EXPECT_EQ(tree->members[0].key, "basics");
  EXPECT_EQ(basics.line, 3u);
  EXPECT_EQ(basics.column, 3u);
  const JsonNode& name = basics.members[0].value;
  EXPECT_EQ(name.text, "Ann");
  EXPECT_TRUE(name.plain);
  EXPECT_EQ(name.line, 3u);
  EXPECT_EQ(name.column, 9u);
  const JsonNode& phone = basics.members[1].value;
  EXPECT_EQ(phone.text, "0123");
  // The kind alone can't show that quotes were used, since a plain value may be text too; the
  // plain flag keeps that difference.
  EXPECT_FALSE(phone.plain);
  EXPECT_EQ(phone.kind, Kind::Text);
  const JsonNode& work = tree->members[1].value;
  ASSERT_EQ(work.items.size(), 3u);
  const JsonNode& start = work.items[0].members[1].value;
  EXPECT_EQ(start.kind, Kind::Number);
  EXPECT_EQ(start.number, 2019);
  // A number keeps its source spelling next to its numeric value.
  EXPECT_EQ(start.text, "2019");
  const JsonNode& copy = work.items[2];
  ASSERT_EQ(copy.members.size(), 2u);
  EXPECT_EQ(copy.members[0].value.text, "Initech");
  EXPECT_EQ(copy.members[1].value.text, "no");
  EXPECT_EQ(copy.line, 9u);
  EXPECT_EQ(copy.column, 5u);
}

TEST(YamlTreeTest, MalformedDocumentsFailWithLineAndColumn) {
  struct Case {
    std::string name;
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"empty", "", "parse error at line 1, column 1: the document is empty; "
                    "a résumé is one YAML mapping"},
      {"comments only", "# nothing\n",
       "parse error at line 1, column 1: the document is empty; a résumé is "
       "one YAML mapping"},
      {"bad indentation", "basics:\n  name: Ann\n phone: 1\n",
       "parse error at line 3, column 2: did not find expected key"},
      {"tab indentation", "basics:\n\tname: Ann\n",
       "parse error at line 2, column 1: found character that cannot start "
       "any token"},
      {"unclosed quote", "name: \"Ann\n",
       "parse error at line 2, column 1: found unexpected end of stream"},
      {"two documents", "a: 1\n---\nb: 2\n",
       "parse error at line 2, column 1: a second document; a résumé is one "
       "YAML document"},
      {"a key that is a list", "? [a, b]\n: c\n",
       "parse error at line 1, column 3: a key that is not a text"},
      {"an alias of nothing", "a: *none\n",
       "parse error at line 1, column 4: an alias of no anchor before it"},
      {"control character", "a: b\x01\n",
       "parse error at line 1, column 5: control characters are not allowed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<JsonNode> tree = readYamlTree(c.text);
    ASSERT_FALSE(tree);
    EXPECT_EQ(tree.error().message(), c.error);
  }
}

// Aliases of aliases double at every step: a short document must not make
// more values than the bound, nor nest deeper than the JSON limit.
TEST(YamlTreeTest, BoundsWhatAliasesAndNestingMake) {
  std::string laughs = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  for (char c = 'b'; c <= 'j'; ++c) {
    laughs += std::string(1, c) + ": &" + c + " [";
    for (int i = 0; i < 10; ++i) laughs += std::string(i ? ", *" : "*") + char(c - 1);
    laughs += "]\n";
  }
  Result<JsonNode> tree = readYamlTree(laughs);
  ASSERT_FALSE(tree);
  EXPECT_EQ(tree.error().message(),
            "parse error at line 6, column 36: more than 1000000 values, "
            "counting those of aliases");

  std::string wide = "a: &a " + std::string(2000, 'x') + "\nb: &b [";
  for (int i = 0; i < 100; ++i) wide += std::string(i ? ", *a" : "*a");
  wide += "]\nc: &c [";
  for (int i = 0; i < 100; ++i) wide += std::string(i ? ", *b" : "*b");
  wide += "]\n";
  Result<JsonNode> copies = readYamlTree(wide);
  ASSERT_FALSE(copies);
  EXPECT_EQ(copies.error().message(),
            "parse error at line 3, column 336: aliases that copy more than "
            "16 MiB of text");

  // The brackets are never closed, so the depth error has to come at the bracket that goes one
  // level too deep, before the end of the input is noticed.
  std::string deep(kMaxJsonDepth + 1, '[');
  Result<JsonNode> nested = readYamlTree(deep);
  ASSERT_FALSE(nested);
  EXPECT_EQ(nested.error().message(),
            "parse error at line 1, column 1001: nesting deeper than 1000 "
            "levels");
}

}  // namespace
}  // namespace vitae
