// The default style's Markdown résumé, rendered by the built program and
// read back by cmark: golden files, and the document tree a reader sees
// (headings, hard line breaks, lists, rules, emphasis from the data).
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/this_year.h"

namespace vitae {
namespace {

// Renders résumés through helpers and checks the Markdown on two levels: as exact text against
// stored files, and as the node tree that a Python script prints for it. The text comparisons
// catch spacing changes that leave the tree the same, while the trees show whether the text still
// parses into the intended headings, breaks and lists. Larger inputs come from fixture files by
// path; small ones are JSON written inline beside the tree they should give. The cases share no
// mutable state, so they can run in any order.
const std::string kRich = sourcePath("tests/testdata/markup_rich.json");
const std::string kEmpty = sourcePath("tests/testdata/markup_empty.json");

// The tree that cmark reads from `markdown`, one node per line.
std::string tree(const std::string& markdown) {
  ProgramRun run = runProgramOnText(
      {"/usr/bin/python3", sourcePath("tests/styles/md_outline.py")}, markdown);
  // An EXPECT, since the ASSERT macros return without a value and so cannot stand in a function
  // that returns a string. After a failed run the caller still compares whatever was printed, so a
  // second failure may follow this one.
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}

// The tree from the "Experience" heading on: what the cases below differ in.
std::string treeFromExperience(const std::string& markdown) {
  std::string whole = tree(markdown);
  // The indentation, quotes and line ends are part of the match: it takes a level 2 heading
  // directly under the document whose text starts with exactly this word. "Military Experience"
  // does not match, because its text line opens with a different word.
  size_t at = whole.find("  heading level=2\n    text \"Experience\"\n");
  if (at != std::string::npos) return whole.substr(at);
  // Without work, what follows the name (the fixture has no contact line).
  const std::string name = "  heading level=1\n";
  // Skips just the heading line itself. The inline fixtures give no name, so that heading has no
  // text child: for the awards case the tree goes straight on to "  heading level=2", which is
  // where the result starts. With a name in the fixture, its text line would stay at the front of
  // the result.
  at = whole.find(name);
  return at == std::string::npos ? whole : whole.substr(at + name.size());
}

TEST(MarkdownStyleTest, MatchesGoldenFiles) {
  struct Case {
    std::vector<std::string> options;
    std::string input;
    // File name below tests/golden/default/, also used to label a failure.
    std::string golden;
  };
  // The rich fixture is rendered twice so that both date forms are pinned: the default, and the
  // one with -years-only=false.
  const Case cases[] = {
      {{"-m"}, kRich, "rich.md"},
      {{"-m", "-years-only=false"}, kRich, "rich_months.md"},
      {{"-m"}, kEmpty, "empty.md"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    EXPECT_EQ(renderOk(withMarkup(c.options), c.input),
              fileText(sourcePath("tests/golden/default/" + c.golden)));
  }
}

// Compares parsed structure only, so a change in blank lines that leaves the parse alone passes
// here and fails in the golden file comparison.
TEST(MarkdownStyleTest, ReaderSeesTheRichResumeTree) {
  EXPECT_EQ(tree(renderOk({"-markup", "-m"}, kRich)),
            fileText(sourcePath("tests/golden/default/rich.md.tree")));
}

// Nothing empty is written: no empty heading, no label without its value,
// no section heading without entries.
TEST(MarkdownStyleTest, EmptyResumeHasItsNameHeadingOnly) {
  // The whole tree is compared, so a single extra node fails. The heading has no text line beneath
  // it because the name is empty too.
  EXPECT_EQ(tree(renderOk({"-markup", "-m"}, kEmpty)),
            "document\n"
            "  heading level=1\n");
}

// Compares two fresh renderings with each other, so it needs no update when the style's output
// changes.
TEST(MarkdownStyleTest, ReferencesFlagStillGivesTheResume) {
  EXPECT_EQ(renderOk({"-markup", "-m", "-r"}, kRich),
            renderOk({"-markup", "-m"}, kRich));
}

TEST(MarkdownStyleTest, SectionsFollowTheirRules) {
  struct Case {
    std::string name;
    std::vector<std::string> options;
    std::string json;
    std::string want;  // the tree from the Experience heading on
  };
  // In the second case the omitted position prints nothing but still widens its employer's period:
  // the heading starts at 01/2018, from "Old", while "Lead" keeps its own 03/2019. "tight=false"
  // records that the highlights are separated by blank lines. The last case builds its expected
  // text at run time, because an award dated "current" shows the year in which the test runs.
  const Case cases[] = {
      {"one position keeps its own dates; no overview; rule after employer",
       {"-m"},
       R"({"work": [{"company": "Acme", "position": "Dev", "location": "Here",
            "startDate": "2012-01-01", "endDate": "2016-04-30",
            "summary": "Did it.", "overview": "Never shown."}]})",
       "  heading level=2\n"
       "    text \"Experience\"\n"
       "  heading level=3\n"
       "    text \"Acme \"\n"
       "    emph\n"
       "      text \"2012 - 2016\"\n"
       "  paragraph\n"
       "    strong\n"
       "      text \"Dev\"\n"
       "    text \", Here   (\"\n"
       "    emph\n"
       "      text \"2012 - 2016\"\n"
       "    text \")\"\n"
       "    linebreak\n"
       "    text \"Did it.\"\n"
       "  thematic_break\n"},
      {"omitted employer and position vanish; dates by month; emphasis",
       {"-m", "-years-only=false"},
       R"({"work": [
            {"company": "Gone", "omit": true, "startDate": "2001-01-01",
             "endDate": "2002-01-01"},
            {"company": "Co", "position": "Lead", "location": "There",
             "startDate": "2019-03-01", "endDate": "current",
             "summary": "Made *it* __fast__.", "highlights": ["x <y>", "z"]},
            {"company": "Co", "position": "Old", "omit": true,
             "startDate": "2018-01-01", "endDate": ""}]})",
       "  heading level=2\n"
       "    text \"Experience\"\n"
       "  heading level=3\n"
       "    text \"Co \"\n"
       "    emph\n"
       "      text \"01/2018 - Current\"\n"
       "  paragraph\n"
       "    strong\n"
       "      text \"Lead\"\n"
       "    text \", There   (\"\n"
       "    emph\n"
       "      text \"03/2019 - Current\"\n"
       "    text \")\"\n"
       "    linebreak\n"
       "    text \"Made \"\n"
       "    emph\n"
       "      text \"it\"\n"
       "    text \" \"\n"
       "    strong\n"
       "      text \"fast\"\n"
       "    text \".\"\n"
       "  list type=bullet tight=false\n"
       "    item\n"
       "      paragraph\n"
       "        text \"x \"\n"
       "        html_inline \"<y>\"\n"
       "    item\n"
       "      paragraph\n"
       "        text \"z\"\n"
       "  thematic_break\n"},
      {"additional, military and education",
       {"-m"},
       R"({"additional": "Also *this*.",
           "military": [
             {"company": "Navy", "location": "Port", "position": "Cook",
              "startDate": "2001-01-01", "endDate": "2002-01-01",
              "summary": "Cooked.", "highlights": ["A", "B"]},
             {"company": "Reserve", "location": "Port", "position": "Chef"}],
           "education": [{"studyType": "BA", "area": "Art",
                          "institution": "College"}]})",
       "  heading level=2\n"
       "    text \"Experience\"\n"
       "  heading level=3\n"
       "    text \"Additional Relevant Experience\"\n"
       "  paragraph\n"
       "    text \"Also \"\n"
       "    emph\n"
       "      text \"this\"\n"
       "    text \".\"\n"
       "  heading level=2\n"
       "    text \"Military Experience\"\n"
       "  heading level=3\n"
       "    text \"Navy, Port\"\n"
       "  paragraph\n"
       "    strong\n"
       "      text \"Cook\"\n"
       "    text \", Cooked.\"\n"
       "    linebreak\n"
       "    text \"A. B.\"\n"
       "  heading level=3\n"
       "    text \"Reserve, Port\"\n"
       "  paragraph\n"
       "    strong\n"
       "      text \"Chef\"\n"
       "    text \"\"\n"
       "    linebreak\n"
       "    text \".\"\n"
       "  heading level=2\n"
       "    text \"Education\"\n"
       "  paragraph\n"
       "    strong\n"
       "      text \"BA\"\n"
       "    text \", Art -- College\"\n"},
      {"awards through year",
       {"-m"},
       R"({"awards": [
             {"title": "Prize", "awarder": "Jury", "date": "2019-05-01",
              "summary": "Won."},
             {"title": "Medal", "awarder": "Club", "date": "current"}]})",
       "  heading level=2\n"
       "    text \"Awards\"\n"
       "  paragraph\n"
       "    strong\n"
       "      text \"Prize\"\n"
       "    text \" -- Jury  (\"\n"
       "    emph\n"
       "      text \"2019\"\n"
       "    text \")\"\n"
       "    linebreak\n"
       "    text \"Won.\"\n"
       "  paragraph\n"
       "    strong\n"
       "      text \"Medal\"\n"
       "    text \" -- Club  (\"\n"
       "    emph\n"
       "      text \"" +
           std::to_string(thisYear()) +
           "\"\n"
           "    text \")\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The JSON is passed as text, not as a path, and only the part of the tree from the Experience
    // heading on is compared.
    EXPECT_EQ(treeFromExperience(renderTextOk(withMarkup(c.options), c.json)),
              c.want);
  }
}

TEST(MarkdownStyleTest, EveryShownEmployerEndsWithARule) {
  // Two employers, the last one included, each followed by a rule that is
  // preceded by an empty line (so it cannot turn the line above into a
  // heading).
  std::string out = renderTextOk({"-markup", "-m"}, R"({"work": [
      {"company": "A", "startDate": "2010-01-01", "summary": "a"},
      {"company": "B", "startDate": "2012-01-01", "summary": "b"}]})");
  std::string outline = tree(out);
  size_t rules = 0;
  // Counts matches by moving one character past the start of each, so the next search cannot find
  // the same one again.
  for (size_t at = 0;
       (at = outline.find("  thematic_break\n", at)) != std::string::npos;
       ++at) {
    ++rules;
  }
  EXPECT_EQ(rules, 2u) << outline;
  // Checks the first employer: its summary "a" must not sit directly on top of the dashes, which
  // Markdown would read as a heading underline.
  EXPECT_EQ(out.find("a\n---\n"), std::string::npos);
  // Pins the exact spacing after the last employer: five line ends, which is four empty lines
  // between its summary and the rule. A template edit that adds or drops one fails here even
  // though the tree stays the same.
  EXPECT_NE(out.find("b\n\n\n\n\n---\n"), std::string::npos) << out;
}

// Ties the committed example to the current output, so a change to the style's Markdown that
// affects it means regenerating examples/resume.md. Unlike the tests above, this one passes -m
// alone.
TEST(MarkdownStyleTest, ExampleOutputIsCurrent) {
  EXPECT_EQ(renderOk({"-m"}, sourcePath("examples/resume.json")),
            fileText(sourcePath("examples/resume.md")));
}

}  // namespace
}  // namespace vitae
