/*
 * Checks what parseTree makes of template text: the shape of the tree, the function an identifier
 * is bound to, and the limit on nesting. The shape is compared as the text that nodeText writes
 * back from the tree, so a case pairs its input with a normal form. Nothing is executed here,
 * hence the table's one function just returns an empty Value.
 */
#include "engine/parser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vitae::engine {
namespace {

std::shared_ptr<const FuncMap> funcs() {
  auto f = std::make_shared<FuncMap>();
  (*f)["f"] = Function{-1, [](std::span<const Value>) { return Value(); }};
  return f;
}

// The tree in template notation, as nodeText gives it.
std::string parseToText(std::string_view text) {
  Result<std::shared_ptr<const Tree>> tree = parseTree("p", text, funcs());
  if (!tree) return "error: " + tree.error().message();
  return nodeText(*(*tree)->root);
}

TEST(ParserTest, BuildsTheTree) {
  struct Case {
    std::string_view text;
    std::string_view want;
  };
  // Some spellings are not kept: extra blanks shrink to one, and else if comes back as an if
  // inside the else part with an {{end}} of its own. {{-1}} is a number, since a trim marker needs
  // a space after the dash.
  const Case cases[] = {
      {"a{{.B}}c", "a{{.B}}c"},
      {"{{ .A.B  .C }}", "{{.A.B .C}}"},
      {"{{f 1 \"s\" `r` 'c' true nil . $}}",
       "{{f 1 \"s\" `r` 'c' true nil . $}}"},
      {"{{$x := f | f 2}}{{$x = 3}}", "{{$x := f | f 2}}{{$x = 3}}"},
      {"{{f (f .A) (.B).C f.D}}", "{{f (f .A) (.B).C f.D}}"},
      {"{{$x := .}}{{$x.A.B}}", "{{$x := .}}{{$x.A.B}}"},
      {"{{if .A}}a{{else if .B}}b{{else}}c{{end}}",
       "{{if .A}}a{{else}}{{if .B}}b{{else}}c{{end}}{{end}}"},
      {"{{range $i, $e := .L}}{{$i}}{{else}}none{{end}}",
       "{{range $i, $e := .L}}{{$i}}{{else}}none{{end}}"},
      {"{{range .L}}{{break}}{{continue}}{{end}}",
       "{{range .L}}{{break}}{{continue}}{{end}}"},
      {"{{with $v := .V}}{{$v}}{{end}}", "{{with $v := .V}}{{$v}}{{end}}"},
      {"x {{- /* gone */ -}} y", "xy"},
      {"{{-1}}", "{{-1}}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseToText(c.text), c.want);
  }
}

TEST(ParserTest, ResolvesFunctionsAtParseTime) {
  Result<std::shared_ptr<const Tree>> tree =
      parseTree("p", "{{f 1}}{{len 2}}", funcs());
  ASSERT_TRUE(tree);
  const ListNode& root = *(*tree)->root;
  ASSERT_EQ(root.nodes.size(), 2u);
  // The casts are unchecked and hold only for an action whose first command starts with a function
  // name, as both actions of this text do.
  auto identifier = [](const Node& action) -> const IdentifierNode& {
    const PipeNode& pipe = *static_cast<const ActionNode&>(action).pipe;
    return static_cast<const IdentifierNode&>(*pipe.cmds[0]->args[0]);
  };
  // One of the two pointers is set: function for a name from the caller's table, builtin for len,
  // which the table lacks.
  EXPECT_NE(identifier(*root.nodes[0]).function, nullptr);
  EXPECT_EQ(identifier(*root.nodes[0]).builtin, nullptr);
  EXPECT_EQ(identifier(*root.nodes[1]).function, nullptr);
  EXPECT_NE(identifier(*root.nodes[1]).builtin, nullptr);
}

TEST(ParserTest, NullFunctionTableMeansBuiltinsOnly) {
  EXPECT_TRUE(parseTree("p", "{{len .}}", nullptr));
  Result<std::shared_ptr<const Tree>> tree = parseTree("p", "{{f}}", nullptr);
  ASSERT_FALSE(tree);
  EXPECT_EQ(tree.error().message(),
            "template: p:1:2: function \"f\" not defined");
}

TEST(ParserTest, BoundsNesting) {
  struct Case {
    std::string name;
    std::string text;
    std::string error;  // empty: parses
  };
  auto repeat = [](std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // The column is that of the token one level too deep.
  auto too_deep = [](int column) {
    return "template: p:1:" + std::to_string(column) +
           ": exceeded maximum template depth (200)";
  };
  // Blocks and parentheses share one count. The 201st parenthesis is at 2 + 200 = 202, the 201st
  // if at 200 * 8 + 2 = 1602. Inside 150 blocks of 10 columns the 51st parenthesis is one too
  // many, at 1500 + 2 + 50 = 1552. The last two texts are never closed, yet the depth error must
  // come first.
  const Case cases[] = {
      {"200 parentheses",
       "{{" + repeat("(", 200) + "1" + repeat(")", 200) + "}}", ""},
      {"201 parentheses",
       "{{" + repeat("(", 201) + "1" + repeat(")", 201) + "}}",
       too_deep(202)},
      {"200 ifs", repeat("{{if 1}}", 200) + repeat("{{end}}", 200), ""},
      {"201 ifs", repeat("{{if 1}}", 201) + repeat("{{end}}", 201),
       too_deep(1602)},
      {"blocks and parentheses",
       repeat("{{with 1}}", 150) + "{{" + repeat("(", 51) + "1" +
           repeat(")", 51) + "}}" + repeat("{{end}}", 150),
       too_deep(1552)},
      {"a hundred thousand ranges", repeat("{{range .}}", 100000),
       too_deep(2202)},
      {"a hundred thousand parentheses", "{{" + repeat("(", 100000),
       too_deep(202)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<std::shared_ptr<const Tree>> tree = parseTree("p", c.text, funcs());
    if (c.error.empty()) {
      EXPECT_TRUE(tree) << tree.error().message();
    } else {
      ASSERT_FALSE(tree);
      EXPECT_EQ(tree.error().message(), c.error);
    }
  }
}

TEST(ParserTest, LongElseIfChainsAreNesting) {
  // "else if" nests one if inside the other's else list, so a chain counts
  // against the depth bound too.
  std::string text = "{{if 0}}";
  // The first if is level 1, so the 200th else if is level 201. Its tag starts at 8 + 199 * 13 =
  // 2595, and the word if is 7 further on, at 2602.
  for (int i = 0; i < 250; ++i) text += "{{else if 0}}";
  text += "{{end}}";
  Result<std::shared_ptr<const Tree>> tree = parseTree("p", text, funcs());
  ASSERT_FALSE(tree);
  EXPECT_EQ(tree.error().message(),
            "template: p:1:2602: exceeded maximum template depth (200)");
}

}  // namespace
}  // namespace vitae::engine
