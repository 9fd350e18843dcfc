// The default style's HTML résumé, rendered by the built program and read
// back by an HTML5 parser (html5lib): golden files, the element tree with
// its itemprop values, the tab indentation, and the sections' conditions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_run.h"

namespace vitae {
namespace {

// Renders résumés to HTML with the built program and checks the pages in two ways. One works on
// the page text, comparing it with stored files, searching it for a piece or passing it to
// misindented() to check the tabs. The other works on the outline that tree() gets from a Python
// script, where character references are already resolved and layout blanks are gone. So spelling
// and layout are checked on the text, and nesting and content on the outline. treeFromExperience()
// cuts the outline down for the cases about sections.
const std::string kRich = sourcePath("tests/testdata/markup_rich.json");
const std::string kEmpty = sourcePath("tests/testdata/markup_empty.json");

// The parse errors and element tree that html5lib makes of `page`.
std::string tree(const std::string& page) {
  ProgramRun run = runProgramOnText(
      {"/usr/bin/python3", sourcePath("tests/styles/html_outline.py")}, page);
  // gtest's fatal checks work only in functions that return void, so a failed script is reported
  // here without stopping the test. Whatever it printed still goes back to the caller, whose
  // comparison then fails too.
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}

// The tree from the first section after the header on.
std::string treeFromExperience(const std::string& page) {
  std::string whole = tree(page);
  // Four blanks is the depth of the body's children, so a section nested in another one, at six or
  // more, does not match. The match begins at the line break before the section, which the cut
  // leaves out. A page without sections comes back whole, so that a failed comparison shows what
  // was there.
  size_t at = whole.find("\n    section\n");
  return at == std::string::npos ? whole : whole.substr(at + 1);
}

// Checks that each line is indented by one tab per open element around it
// and that lines without an element hold nothing but tabs. Returns the
// first offending line, or "" when all are right.
std::string misindented(const std::string& page) {
  // The number of elements open before the current line, which is also the number of tabs that
  // line needs. For html, body, a one-line p, then the closing tags of body and html, the lines
  // are compared with 0, 1, 2, 1 and 0.
  int depth = 0;
  size_t at = 0;
  int number = 0;
  while (at < page.size()) {
    size_t end = page.find('\n', at);
    // A last line without a line break ends at the end of the page; the next start then lies past
    // the end and stops the loop.
    if (end == std::string::npos) end = page.size();
    std::string line = page.substr(at, end - at);
    at = end + 1;
    ++number;
    size_t tabs = line.find_first_not_of('\t');
    if (tabs == std::string::npos) continue;  // indentation only
    std::string content = line.substr(tabs);
    bool closing = content.starts_with("</");
    // A closing tag stands in the same column as its opening tag, so the depth drops before the
    // comparison, not after it.
    if (closing) --depth;
    if (content[0] != '<' || static_cast<int>(tabs) != depth) {
      return std::to_string(number) + ": " + line;
    }
    // A line that also holds a closing tag is taken as complete, and link never has one. Any other
    // element without a closing tag, such as br or meta, would need the same exception if a
    // template put it on a line of its own; otherwise the lines after it would be reported.
    bool opens_block = !closing && content.find("</") == std::string::npos &&
                       !content.starts_with("<link");
    if (opens_block) ++depth;
  }
  return depth == 0 ? "" : "unclosed elements at the end";
}

TEST(HtmlStyleTest, MatchesGoldenFiles) {
  struct Case {
    std::vector<std::string> options;
    std::string input;
    std::string golden;
  };
  const Case cases[] = {
      {{"-H"}, kRich, "rich.html"},
      {{"-H", "-years-only=false"}, kRich, "rich_months.html"},
      {{"-H"}, kEmpty, "empty.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    std::string out = renderOk(withMarkup(c.options), c.input);
    EXPECT_EQ(out, fileText(sourcePath("tests/golden/default/" + c.golden)));
    // Checked apart from the golden file, so that a golden file renewed from a badly indented page
    // does not let the fault through.
    EXPECT_EQ(misindented(out), "");
  }
}

// The outline begins with the parse errors, so a new error fails this test even when the elements
// stay the same.
TEST(HtmlStyleTest, ParserSeesTheRichResumeTree) {
  EXPECT_EQ(tree(renderOk({"-markup", "-H"}, kRich)),
            fileText(sourcePath("tests/golden/default/rich.html.tree")));
}

// Nothing empty is marked up: no empty heading, link or paragraph, and no
// section without entries.
TEST(HtmlStyleTest, EmptyResumeHasItsHeaderOnly) {
  // The one error expected is the absent doctype, found at column 6, where a leading html tag
  // ends. The title keeps its fixed words although there is no name to follow them.
  EXPECT_EQ(tree(renderOk({"-markup", "-H"}, kEmpty)),
            "error 1:6 expected-doctype-but-got-start-tag\n"
            "html\n"
            "  head\n"
            "    title \"A Resume of\"\n"
            "    link href=\"assets/resume.css\" rel=\"stylesheet\"\n"
            "  body\n"
            "    header\n"
            "      h1\n"
            "      address\n");
}

TEST(HtmlStyleTest, ReferencesFlagStillGivesTheResume) {
  EXPECT_EQ(renderOk({"-markup", "-H", "-r"}, kRich),
            renderOk({"-markup", "-H"}, kRich));
}

TEST(HtmlStyleTest, MarkupInTheDataReachesThePage) {
  // Nothing is escaped: an ampersand and a tag in the data act as HTML,
  // and the telephone link keeps only the digits.
  std::string page =
      renderTextOk({"-markup", "-H"}, R"({"basics": {"name": "A & B",
      "phone": "(0) 12-34 x5", "summary": "Likes <em>tea</em>."}})");
  // Searched in the raw page, because the outline shows a bare ampersand and an escaped one alike.
  EXPECT_NE(page.find("<title>A Resume of A & B</title>"), std::string::npos);
  // The outline puts an element's own text on one line and its child elements below, so the words
  // around the em element join to "Likes ." and "tea" follows. In the link, "(0) 12-34 x5" loses
  // all but 0, 12, 34 and 5, giving +012345, while the visible text stays as written.
  EXPECT_EQ(tree(page),
            "error 1:6 expected-doctype-but-got-start-tag\n"
            "html\n"
            "  head\n"
            "    title \"A Resume of A & B\"\n"
            "    link href=\"assets/resume.css\" rel=\"stylesheet\"\n"
            "  body\n"
            "    header\n"
            "      h1 \"A & B\"\n"
            "      address\n"
            "        a href=\"tel:+012345\" \"(0) 12-34 x5\"\n"
            "      p \"Likes .\"\n"
            "        em \"tea\"\n");
}

TEST(HtmlStyleTest, SectionsFollowTheirRules) {
  struct Case {
    std::string name;
    std::string json;
    std::string want;  // the tree from the experience heading on
  };
  // In the first case Co starts in 2018, the year of its omitted position, while the Lead position
  // shown keeps 2019. Solo has no location or summary and still gets both spans, empty, but no
  // list. In the second case each military highlight is followed by a full stop, so A and B give
  // "A. B." and no highlights give a lone "."; an award with an empty date keeps an empty year
  // span without brackets.
  const Case cases[] = {
      {"omitted employer and position vanish; positions keep their dates; "
       "the escape leaves mark-up alone",
       R"({"work": [
            {"company": "Gone", "omit": true, "startDate": "2001-01-01"},
            {"company": "Co", "position": "Lead", "location": "There",
             "startDate": "2019-03-01", "endDate": "current",
             "summary": "S <b>bold</b> & co", "overview": "Never shown.",
             "highlights": ["x &amp; <i>y</i>", "z"]},
            {"company": "Co", "position": "Old", "omit": true,
             "startDate": "2018-01-01", "endDate": ""},
            {"company": "Solo", "position": "Dev", "startDate": "2010-01-01",
             "endDate": "2012-01-01"}],
           "additional": "More."})",
       "    section\n"
       "      h2 \"Experience\"\n"
       "      section\n"
       "        span itemprop=\"company\" \"Co\"\n"
       "        span itemprop=\"startdate\" \"2018\"\n"
       "        span itemprop=\"enddate\" \"Current\"\n"
       "        span itemprop=\"position\" \"Lead\"\n"
       "        span itemprop=\"location\" \"There\"\n"
       "        span itemprop=\"startdate\" \"2019\"\n"
       "        span itemprop=\"enddate\" \"Current\"\n"
       "        span itemprop=\"summary\" \"S & co\"\n"
       "          b \"bold\"\n"
       "        ul\n"
       "          li \"x &\"\n"
       "            i \"y\"\n"
       "          li \"z\"\n"
       "      section\n"
       "        span itemprop=\"company\" \"Solo\"\n"
       "        span itemprop=\"startdate\" \"2010\"\n"
       "        span itemprop=\"enddate\" \"2012\"\n"
       "        span itemprop=\"position\" \"Dev\"\n"
       "        span itemprop=\"location\"\n"
       "        span itemprop=\"startdate\" \"2010\"\n"
       "        span itemprop=\"enddate\" \"2012\"\n"
       "        span itemprop=\"summary\"\n"
       "      section\n"
       "        h3 \"Additional Relevant Experience\"\n"
       "        p \"More.\"\n"},
      {"military, education and awards",
       R"({"military": [
             {"company": "Navy", "location": "Port", "position": "Cook",
              "startDate": "2001-01-01", "endDate": "2002-01-01",
              "summary": "Cooked.", "highlights": ["A", "B"]},
             {"company": "Reserve", "position": "Chef"}],
           "education": [{"studyType": "BA", "area": "Art",
                          "institution": "College"}],
           "awards": [
             {"title": "Prize", "awarder": "Jury", "date": "2019-05-01",
              "summary": "Won."},
             {"title": "Medal", "awarder": "Club", "date": ""}]})",
       "    section\n"
       "      h2 \"Military Experience\"\n"
       "      section\n"
       "        span itemprop=\"company\" \"Navy\"\n"
       "        span itemprop=\"location\" \"Port\"\n"
       "        span itemprop=\"position\" \"Cook\"\n"
       "        span itemprop=\"summary\" \"Cooked.\"\n"
       "        p \"A. B.\"\n"
       "      section\n"
       "        span itemprop=\"company\" \"Reserve\"\n"
       "        span itemprop=\"location\"\n"
       "        span itemprop=\"position\" \"Chef\"\n"
       "        span itemprop=\"summary\"\n"
       "        p \".\"\n"
       "    section\n"
       "      h2 \"Education\"\n"
       "      section\n"
       "        span itemprop=\"studytype\" \"BA\"\n"
       "        span itemprop=\"area\" \"Art\"\n"
       "        span itemprop=\"institution\" \"College\"\n"
       "    section\n"
       "      h2 \"Awards\"\n"
       "      section\n"
       "        span itemprop=\"title\" \"Prize\"\n"
       "        span itemprop=\"awarder\" \"Jury\"\n"
       "        span itemprop=\"year\" \"(2019)\"\n"
       "        p \"Won.\"\n"
       "      section\n"
       "        span itemprop=\"title\" \"Medal\"\n"
       "        span itemprop=\"awarder\" \"Club\"\n"
       "        span itemprop=\"year\"\n"
       "        p\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string page = renderTextOk({"-markup", "-H"}, c.json);
    EXPECT_EQ(treeFromExperience(page), c.want);
    // The outline has no trace of the tabs, so the layout needs this check of its own.
    EXPECT_EQ(misindented(page), "");
  }
}

// Tests the checker itself, since a misindented() that returned "" for everything would let the
// other tests pass. The four pages are a correct one with a line of tabs only, a p one tab short,
// text at the right depth but outside an element, and a page that ends with two elements open.
// Line numbers count from 1 and include blank lines.
TEST(HtmlStyleTest, IndentationCheckFindsStrayLines) {
  EXPECT_EQ(misindented("<html>\n\t<body>\n\t\t\n\t</body>\n</html>\n"), "");
  EXPECT_EQ(misindented("<html>\n\t<body>\n\t<p>x</p>\n\t</body>\n</html>\n"),
            "3: \t<p>x</p>");
  EXPECT_EQ(misindented("<html>\n\t<body>\n\t\tloose text\n"),
            "3: \t\tloose text");
  EXPECT_EQ(misindented("<html>\n\t<body>\n"), "unclosed elements at the end");
}

TEST(HtmlStyleTest, MonthLayoutIsNotEscaped) {
  std::string page = renderOk({"-markup", "-H", "-years-only=false"}, kRich);
  // The raw page is searched because a parser would turn an escaped slash back into a plain one
  // and hide the difference.
  EXPECT_NE(page.find("\t\t\t\t<span itemprop=\"startdate\">03/2019</span>\n"),
            std::string::npos)
      << page;
}

// Compares byte for byte, so the stored example page has to be rendered again whenever its JSON or
// the default HTML template changes the output.
TEST(HtmlStyleTest, ExampleOutputIsCurrent) {
  EXPECT_EQ(renderOk({"-H"}, sourcePath("examples/resume.json")),
            fileText(sourcePath("examples/resume.html")));
}

}  // namespace
}  // namespace vitae
