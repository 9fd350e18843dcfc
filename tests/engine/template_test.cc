/*
 * Checks templates from text or file to output, over plain maps and lists. The tables of executing
 * cases go through runCases, which parses each text with testFuncs, executes it on testData and
 * compares output and error. Parse errors have a table of their own, since there is no output to
 * compare. The file tests build a FileTree in memory and check which files a template can call and
 * under which name their errors appear. The last tests cover function precedence and repeated
 * execution.
 */
#include "engine/template.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

namespace vitae::engine {
namespace {

// date rejects one text, 2021-02-30, so a test can make a call fail by its data. join takes any
// number of arguments (-1) and puts a semicolon after each, which makes their order visible: "a" |
// join "b" gives b;a; because the piped value comes last.
std::shared_ptr<const FuncMap> testFuncs() {
  auto funcs = std::make_shared<FuncMap>();
  (*funcs)["upper"] = Function{1, [](std::span<const Value> args) {
                                 std::string s = toText(args[0]);
                                 for (char& c : s)
                                   c = static_cast<char>(toupper(c));
                                 return Value(s);
                               }};
  (*funcs)["date"] = Function{
      1, [](std::span<const Value> args) -> Value {
        std::string s(args[0].asText());
        if (s == "2021-02-30") {
          throw std::runtime_error("9. parsing " + s + ": day out of range");
        }
        return Value("date(" + s + ")");
      }};
  (*funcs)["config"] =
      Function{0, [](std::span<const Value>) {
                 return Value(Map{{"HistoryLimit", Value("2011-12-01")}});
               }};
  (*funcs)["join"] = Function{-1, [](std::span<const Value> args) {
                                std::string s;
                                for (const Value& v : args)
                                  s += toText(v) + ";";
                                return Value(s);
                              }};
  return funcs;
}

// Empty, Zero and None count as false in conditions. The first End is the one date rejects. Ages
// lists bob before al, while the expected outputs follow key order, al first. Nope is no key here;
// templates use it for the missing case.
Value testData() {
  return Value(Map{
      {"Name", Value("Ann")},
      {"Empty", Value("")},
      {"Zero", Value(0)},
      {"Year", Value(2020)},
      {"Work",
       Value(List{
           Value(Map{{"Company", Value("A")}, {"End", Value("2021-02-30")}}),
           Value(Map{{"Company", Value("B")}, {"End", Value("current")}})})},
      {"Tags", Value(List{Value("x"), Value("y"), Value("z")})},
      {"None", Value(List{})},
      {"Ages", Value(Map{{"bob", Value(30)}, {"al", Value(4)}})},
      {"Fn",
       Value(Function{0, [](std::span<const Value>) { return Value(); }})},
  });
}

struct Case {
  std::string_view name;
  std::string_view text;
  std::string_view want;        // output, also the partial output on error
  std::string_view error = "";  // empty: success
};

// All cases of a run share one function table and one data value. A fatal assertion leaves this
// function, not just the current case, so a text that fails to parse also skips the cases after
// it.
void runCases(const Case* begin, const Case* end) {
  auto funcs = testFuncs();
  Value data = testData();
  for (const Case* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->name);
    Result<Template> t = Template::parse("t.tmpl", c->text, funcs);
    ASSERT_TRUE(t) << t.error().message();
    std::ostringstream out;
    Status status = t->execute(out, data);
    // Compared before the status, so that the output written ahead of a failure is checked too.
    EXPECT_EQ(out.str(), c->want);
    if (c->error.empty()) {
      EXPECT_TRUE(status) << status.error().message();
    } else {
      ASSERT_FALSE(status);
      EXPECT_EQ(status.error().message(), c->error);
    }
  }
}

// In "{{-3}} {{- 4}}" the first dash is a sign and the second, followed by a space, trims the
// blank before it, giving -34. print puts a space between two operands when neither is text: 1 2
// "a" 3 and a missing value give "1 2a3 <nil>". A bare missing value prints as <no value>. 2.25 is
// a tie in binary too, and %.1f rounds it to the even 2.2.
TEST(TemplateTest, ExecutesActionsAndText) {
  // := inside a block declares a new variable that ends with the block, so the outer $x prints 1
  // after the inner 2; = changes the outer one, which keeps z after the range. In the break case x
  // is printed, y is skipped and z ends the loop. or stops at the first true value: the date call
  // in "short circuit" would fail if it were evaluated.
  const Case cases[] = {
      {"text", "line 1\n\tline 2\n", "line 1\n\tline 2\n"},
      {"carriage returns kept", "a\r\n{{.Name}}\r\n", "a\r\nAnn\r\n"},
      {"carriage returns trimmed", "a \r\n{{- .Name -}} \r\n b", "aAnnb"},
      {"field", "Hi {{.Name}}!", "Hi Ann!"},
      {"multi-line action", "{{if\n  .Name\n}}yes{{end}}", "yes"},
      {"missing key", "{{.Nope}}|{{.Nope.Deeper}}", "<no value>|<no value>"},
      {"number", "{{.Year}} {{.Zero}} {{2.5}} {{1e6}}", "2020 0 2.5 1e+06"},
      {"list and map", "{{.Tags}} {{.Ages}}", "[x y z] map[al:4 bob:30]"},
      {"trim markers", "a  {{- .Name -}}  \n b", "aAnnb"},
      {"trim keeps inner dash", "{{-3}} {{- 4}}", "-34"},
      {"comment", "a {{/* note\n */}} b {{- /* x */ -}} c", "a  bc"},
      {"if else", "{{if .Empty}}a{{else}}b{{end}}", "b"},
      {"else if", "{{if .Zero}}a{{else if .Name}}b{{else}}c{{end}}", "b"},
      {"with", "{{with .Name}}<{{.}}>{{end}}{{with .Empty}}x{{else}}y{{end}}",
       "<Ann>y"},
      {"with variable", "{{with $n := .Name}}{{$n}}{{.}}{{end}}", "AnnAnn"},
      {"range list", "{{range .Tags}}({{.}}){{end}}", "(x)(y)(z)"},
      {"range index", "{{range $i, $t := .Tags}}{{$i}}{{$t}} {{end}}",
       "0x 1y 2z "},
      {"range one variable", "{{range $t := .Tags}}{{$t}}{{end}}", "xyz"},
      {"range map", "{{range $k, $v := .Ages}}{{$k}}={{$v}};{{end}}",
       "al=4;bob=30;"},
      {"range else", "{{range .None}}x{{else}}none{{end}}", "none"},
      {"range missing", "{{range .Nope}}x{{else}}none{{end}}", "none"},
      {"range break continue",
       "{{range .Tags}}{{if eq . \"y\"}}{{continue}}{{end}}"
       "{{if eq . \"z\"}}{{break}}{{end}}{{.}}{{end}}",
       "x"},
      {"nested range dot", "{{range .Work}}{{.Company}}:{{$.Name}} {{end}}",
       "A:Ann B:Ann "},
      {"variables", "{{$x := 1}}{{$x}}{{$x = \"two\"}}{{$x}}", "1two"},
      {"variable scope", "{{$x := 1}}{{if true}}{{$x := 2}}{{$x}}{{end}}{{$x}}",
       "21"},
      {"assignment reaches outer",
       "{{$x := 1}}{{range .Tags}}{{$x = .}}{{end}}{{$x}}", "z"},
      {"pipeline", "{{.Name | upper}} {{\"a\" | join \"b\"}}", "ANN b;a;"},
      {"parenthesised", "{{upper (join .Name 1)}}", "ANN;1;"},
      {"function then field", "{{config.HistoryLimit}}", "2011-12-01"},
      {"chain on pipeline", "{{(index .Work 1).Company}}", "B"},
      {"literals", "{{\"a\\tb\"}} {{`r\\n`}} {{'a'}} {{0x10}} {{true}}",
       "a\tb r\\n 97 16 true"},
      {"and or",
       "{{and 1 .Name}} {{and .Zero .Name}} {{or .Empty .Zero}} "
       "{{or .Empty .Name}}",
       "Ann 0 0 Ann"},
      {"short circuit", "{{or .Name (date \"2021-02-30\")}}", "Ann"},
      {"comparisons",
       "{{eq .Name \"Bob\" \"Ann\"}} {{ne 1 2}} {{lt 1 2}} {{le 2 2}} "
       "{{gt .Year 2000}} {{ge \"a\" \"b\"}}",
       "true true true true true false"},
      {"len index", "{{len .Tags}} {{index .Tags 1}} {{index .Ages \"bob\"}}",
       "3 y 30"},
      {"print",
       "{{print 1 2 \"a\" 3 .Nope}}|{{println \"x\" 1}}|"
       "{{printf \"%s-%d-%.1f\" .Name 3 2.25}}",
       "1 2a3 <nil>|x 1\n|Ann-3-2.2"},
      {"not", "{{not .Zero}} {{not .Name}}", "true false"},
  };
  runCases(std::begin(cases), std::end(cases));
}

TEST(TemplateTest, ExecutionErrorsNamePositionAndAction) {
  // The position is that of the part that failed. In "x{{.Name.First}}" .Name starts at 3 and
  // .First at 8, so 8 is reported. A piped value counts as an argument: .Name | upper .Name gives
  // upper two. In the first case "A " is already written when date fails at column 30, after 15 +
  // 12 + 1 + 2 characters.
  const Case cases[] = {
      {"function failure", "{{range .Work}}{{.Company}} {{date .End}}{{end}}",
       "A ",
       "template: t.tmpl:1:30: executing \"t.tmpl\" at <date .End>: error "
       "calling date: 9. parsing 2021-02-30: day out of range"},
      {"failure on a later line", "a\nb {{.Name}}\n  {{date \"2021-02-30\"}}",
       "a\nb Ann\n  ",
       "template: t.tmpl:3:4: executing \"t.tmpl\" at <date \"2021-02-30\">: "
       "error calling date: 9. parsing 2021-02-30: day out of range"},
      {"field of text", "x{{.Name.First}}", "x",
       "template: t.tmpl:1:8: executing \"t.tmpl\" at <.Name.First>: can't "
       "evaluate field First in type text"},
      {"wrong arity", "{{upper}}", "",
       "template: t.tmpl:1:2: executing \"t.tmpl\" at <upper>: wrong number "
       "of args for upper: want 1 got 0"},
      {"wrong arity through pipeline", "{{.Name | upper .Name}}", "",
       "template: t.tmpl:1:10: executing \"t.tmpl\" at <upper>: wrong number "
       "of args for upper: want 1 got 2"},
      {"incompatible comparison", "{{eq .Year \"2020\"}}", "",
       "template: t.tmpl:1:2: executing \"t.tmpl\" at <eq .Year \"2020\">: "
       "error calling eq: incompatible types for comparison"},
      {"range over text", "{{range .Name}}{{end}}", "",
       "template: t.tmpl:1:8: executing \"t.tmpl\" at <.Name>: range can't "
       "iterate over Ann"},
      {"index out of range", "{{index .Tags 3}}", "",
       "template: t.tmpl:1:2: executing \"t.tmpl\" at <index .Tags 3>: error "
       "calling index: index out of range: 3"},
      {"argument to non-function", "{{.Name 1}}", "",
       "template: t.tmpl:1:2: executing \"t.tmpl\" at <.Name>: Name is not a "
       "method but has arguments"},
      {"print a function value", "a{{.Fn}}", "a",
       "template: t.tmpl:1:3: executing \"t.tmpl\" at <{{.Fn}}>: can't print "
       "{{.Fn}} of type function"},
  };
  runCases(std::begin(cases), std::end(cases));
}

TEST(TemplateTest, ParseErrorsNameTemplateLineAndColumn) {
  struct ParseCase {
    std::string_view text;
    std::string_view error;
  };
  // Several errors point at where the parser stopped, not at the word at fault: {{end}} gives
  // column 5, just past "end", and an unclosed if gives the end of the text. In the last case the
  // first x has an empty body, which the second may replace; the third meets a body that isn't
  // empty. It is reported once its own body has been read, at 43 + 14 + 1 + 5 = 63.
  const ParseCase cases[] = {
      {"{{nope 1}}", "template: t.tmpl:1:2: function \"nope\" not defined"},
      {"a\n{{if .X}}", "template: t.tmpl:2:9: unexpected EOF"},
      {"{{end}}", "template: t.tmpl:1:5: unexpected {{end}}"},
      {"{{else}}", "template: t.tmpl:1:6: unexpected {{else}}"},
      {"{{.X", "template: t.tmpl:1:4: unclosed action"},
      {"\n\n{{\"abc}}", "template: t.tmpl:3:2: unterminated quoted string"},
      {"{{/* x }}", "template: t.tmpl:1:2: unclosed comment"},
      {"{{/* x */ .X}}",
       "template: t.tmpl:1:2: comment ends before closing delimiter"},
      {"{{$x}}", "template: t.tmpl:1:2: undefined variable \"$x\""},
      {"{{if}}{{end}}", "template: t.tmpl:1:4: missing value for if"},
      {"{{break}}", "template: t.tmpl:1:7: {{break}} outside {{range}}"},
      {"{{range .A}}{{else}}{{else}}{{end}}",
       "template: t.tmpl:1:26: expected end; found {{else}}"},
      {"{{.X | 3}}",
       "template: t.tmpl:1:8: non executable command in pipeline stage 2"},
      {"{{(.X}}", "template: t.tmpl:1:5: unclosed left paren"},
      {"{{.X)}}", "template: t.tmpl:1:4: unexpected right paren U+0029 ')'"},
      {"{{3x}}", "template: t.tmpl:1:2: bad number syntax: \"3x\""},
      {"{{\"a\".B}}",
       "template: t.tmpl:1:7: unexpected . after term \"\\\"a\\\"\""},
      {"{{with $x, $y := .}}{{end}}",
       "template: t.tmpl:1:9: too many declarations in with"},
      {"{{if .A}}\n{{.B @}}{{end}}",
       "template: t.tmpl:2:5: unexpected \"@\" in operand"},
      {"{{if .A\n\"x}}{{end}}",
       "template: t.tmpl:2:0: unterminated quoted string in action started at "
       "t.tmpl:1"},
      {"{{define \"x\"}}{{end}}{{define \"x\"}}y{{end}}{{define "
       "\"x\"}}z{{end}}",
       "template: t.tmpl:1:63: template: multiple definition of template \"x\""},
  };
  auto funcs = testFuncs();
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    Result<Template> t = Template::parse("t.tmpl", c.text, funcs);
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error().message(), c.error);
  }
}

// The template takes its name from the path it was read by. A path without a file fails in
// parseFile itself, before there is anything to execute.
TEST(TemplateTest, ParseFileReadsTheTree) {
  auto files = std::make_shared<FileTree::Files>();
  (*files)["resume.md.tmpl"] = "# {{.Name}}\n";
  FileTree tree(files);
  Result<Template> t = Template::parseFile(tree, "resume.md.tmpl", nullptr);
  ASSERT_TRUE(t) << t.error().message();
  EXPECT_EQ(t->name(), "resume.md.tmpl");
  std::ostringstream out;
  ASSERT_TRUE(t->execute(out, testData()));
  EXPECT_EQ(out.str(), "# Ann\n");

  Result<Template> missing =
      Template::parseFile(tree, "resume.typ.tmpl", nullptr);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(),
            "template: pattern matches no files: `resume.typ.tmpl`");
}

// A template calls the files beside it by name; what each file does wrong
// is reported under the name its tree shows for it, at its own positions.
TEST(TemplateTest, CallsNeighbourFilesOfItsOwnFolder) {
  auto files = std::make_shared<FileTree::Files>();
  (*files)["styles/mine/resume.md.tmpl"] =
      "{{define \"own\"}}<{{.}}>{{end}}"
      "A{{template \"part.tmpl\" .Name}}{{template \"own\" 1}}B";
  (*files)["styles/mine/part.tmpl"] = "[{{.}}|{{template \"leaf.tmpl\"}}]";
  (*files)["styles/mine/leaf.tmpl"] = "leaf";
  (*files)["styles/mine/broken.md.tmpl"] = "x\n{{template \"bad.tmpl\"}}";
  (*files)["styles/mine/bad.tmpl"] = "\n  {{.Name | 3}}";
  (*files)["styles/mine/fails.md.tmpl"] = "{{template \"runs.tmpl\" .}}";
  (*files)["styles/mine/runs.tmpl"] = "ok\n  {{.Name.First}}";
  (*files)["styles/mine/escape.md.tmpl"] = "{{template \"../other/x.tmpl\"}}";
  (*files)["styles/mine/loop.md.tmpl"] = "{{template \"a.tmpl\"}}";
  (*files)["styles/mine/a.tmpl"] = "{{template \"loop.md.tmpl\"}}";
  (*files)["styles/other/x.tmpl"] = "outside";
  FileTree root(files);
  // The subtree is rooted at styles/mine, so styles/other/x.tmpl exists in files but can't be
  // reached through "../". shownAs changes the names in messages; files are still asked for by
  // their plain names, as in the cases below.
  Result<FileTree> tree = root.sub("styles/mine");
  ASSERT_TRUE(tree);
  FileTree shown = tree->shownAs("./mine/");
  struct Case {
    std::string_view file;
    std::string_view output;
    std::string_view error;  // empty: succeeds
  };
  // In broken.md.tmpl "x" stands before the call, yet nothing is written: the neighbour's syntax
  // error comes up before execution. An unknown template is an execution error instead, placed at
  // the name's opening quote, column 2 + 8 + 1 = 11. loop.md.tmpl and a.tmpl call each other until
  // the bound of 1000 ends it; after an even number of calls loop.md.tmpl is running again, so it
  // is the one named.
  const Case cases[] = {
      {"resume.md.tmpl", "A[Ann|leaf]<1>B", ""},
      {"broken.md.tmpl", "",
       "template: ./mine/bad.tmpl:2:13: non executable command in pipeline "
       "stage 2"},
      {"fails.md.tmpl", "ok\n  ",
       "template: ./mine/runs.tmpl:2:9: executing \"./mine/runs.tmpl\" at "
       "<.Name.First>: can't evaluate field First in type text"},
      {"escape.md.tmpl", "",
       "template: ./mine/escape.md.tmpl:1:11: executing "
       "\"./mine/escape.md.tmpl\" at <{{template \"../other/x.tmpl\"}}>: "
       "template \"../other/x.tmpl\" not defined"},
      {"loop.md.tmpl", "",
       "template: ./mine/loop.md.tmpl:1:11: executing "
       "\"./mine/loop.md.tmpl\" at <{{template \"a.tmpl\"}}>: exceeded "
       "maximum template depth (1000)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Result<Template> t = Template::parseFile(shown, c.file, testFuncs());
    std::string error;
    std::ostringstream out;
    // A case may fail in either stage; both messages end up in error, and out stays empty when
    // parsing failed.
    if (!t) {
      error = t.error().message();
    } else if (Status run = t->execute(out, testData()); !run) {
      error = run.error().message();
    }
    EXPECT_EQ(out.str(), c.output);
    EXPECT_EQ(error, c.error);
  }
  Result<Template> missing = Template::parseFile(shown, "none.tmpl", nullptr);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(),
            "template: pattern matches no files: `./mine/none.tmpl`");
}

// The caller's len ignores its argument, so "mine" in place of 3 for "abc" shows which function
// ran.
TEST(TemplateTest, CallerFunctionsTakePrecedenceOverBuiltins) {
  auto funcs = std::make_shared<FuncMap>();
  (*funcs)["len"] =
      Function{1, [](std::span<const Value>) { return Value("mine"); }};
  Result<Template> t = Template::parse("t", "{{len .}}", funcs);
  ASSERT_TRUE(t);
  std::ostringstream out;
  ASSERT_TRUE(t->execute(out, Value("abc")));
  EXPECT_EQ(out.str(), "mine");
}

// $n starts as the whole list and is overwritten inside the range, so each run must end with its
// own word. Anything kept from the first run would show ab in the second, where cd is wanted.
TEST(TemplateTest, OneTemplateExecutesManyTimesWithFreshState) {
  Result<Template> t = Template::parse(
      "t", "{{$n := .}}{{range .}}{{$n = .}}{{end}}{{$n}}", nullptr);
  ASSERT_TRUE(t);
  for (const char* word : {"ab", "cd"}) {
    std::ostringstream out;
    ASSERT_TRUE(t->execute(out, Value(List{Value(word)})));
    EXPECT_EQ(out.str(), word);
  }
}

}  // namespace
}  // namespace vitae::engine
