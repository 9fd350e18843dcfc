// The default style's Lout résumé and references page, rendered by the
// built program: golden files, the structural checker on every output, and
// the rules of the experience, military and references sections.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "lout_checker.h"
#include "output/escapes.h"
#include "support/program_run.h"
#include "support/test_dir.h"
#include "typesetters.h"

namespace vitae {
namespace {

const std::string kRich = sourcePath("tests/testdata/markup_rich.json");
const std::string kEmpty = sourcePath("tests/testdata/markup_empty.json");

// The part of a résumé after its header (name, contact line, label and the
// summary) to the end, with the empty lines left out: what differs between
// the cases below, in the form that Lout reads (it takes runs of line
// breaks as white space).
std::string experienceOnward(const std::string& document) {
  // The first match is the one that counts, since "@LP @PP" can occur again further down, as in
  // the heading of the additional experience.
  const std::string header_end = "@LP @PP\n";
  size_t start = document.find(header_end);
  // Returned as the result, so that the comparison in the test fails and shows the whole document.
  if (start == std::string::npos) return "no header in:\n" + document;
  start += header_end.size();
  std::string lines;
  size_t at = start;
  while (at < document.size()) {
    size_t end = document.find('\n', at);
    // A last line without a break runs to the end of the text; `at` then lands past the size and
    // the loop stops.
    if (end == std::string::npos) end = document.size();
    std::string line = document.substr(at, end - at);
    // Just the empty lines go. A line that holds a single blank is kept, which is why the expected
    // texts below have " \n" in them.
    if (!line.empty()) lines += line + "\n";
    at = end + 1;
  }
  return lines;
}

TEST(LoutStyleTest, MatchesGoldenFiles) {
  struct Case {
    std::vector<std::string> options;
    std::string input;
    std::string golden;
    // Selects the table of symbol definitions the checker compares with, so it has to agree with
    // whether "-r" is among the options.
    LoutDocument document;
  };
  const Case cases[] = {
      {{}, kRich, "rich_resume.lout", LoutDocument::Resume},
      {{"-years-only=false"}, kRich, "rich_months.lout", LoutDocument::Resume},
      {{"-r"}, kRich, "rich_references.lout", LoutDocument::References},
      {{}, kEmpty, "empty_resume.lout", LoutDocument::Resume},
      {{"-r"}, kEmpty, "empty_references.lout", LoutDocument::References},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    std::string out = renderOk(withMarkup(c.options), c.input);
    // The golden file pins every byte, while the checker call after it shows that the pinned text
    // is well formed. A golden file renewed from broken output would pass the first and fail the
    // second.
    EXPECT_EQ(out, fileText(sourcePath("tests/golden/default/" + c.golden)));
    // Compared with an empty list instead of asking for empty(), so that a failure prints the
    // problems found.
    EXPECT_EQ(checkLout(out, c.document), std::vector<std::string>{});
  }
}

TEST(LoutStyleTest, OptionsOtherThanYearsOnlyLeaveOutputUnchanged) {
  for (bool references : {false, true}) {
    std::vector<std::string> base;
    if (references) base.push_back("-r");
    // Rendered with nothing but "-r" or no option at all, and so the yardstick for each option set
    // in the loop below.
    std::string want = renderOk(withMarkup(base), kRich);
    for (std::vector<std::string> options :
         std::vector<std::vector<std::string>>{
             {"-p=false"},
             {"-limit-history", "2015-06-30"},
             {"-show-dates"},
             {"-include-references", "-include-interests",
              "-include-achievements", "-include-skills"},
         }) {
      SCOPED_TRACE(options[0] + (references ? " -r" : ""));
      // The base options go behind the ones under test. Both runs then differ in the tested
      // options alone, and options[0] still names the case.
      options.insert(options.end(), base.begin(), base.end());
      EXPECT_EQ(renderOk(withMarkup(options), kRich), want);
    }
  }
}

TEST(LoutStyleTest, YearsOnlyOffChangesOnlyTheDates) {
  // Both runs use the same fixture and differ in one flag, so once the dates are mapped back any
  // difference left is a change the flag should not make.
  std::string years = renderOk({"-markup"}, kRich);
  std::string months = renderOk({"-markup", "-years-only=false"}, kRich);
  // Every date of the fixture is on the first day of a month but one
  // (2016-04-30 and the like); map each month-and-year form back.
  for (auto [month_form, year_form] :
       std::vector<std::pair<std::string, std::string>>{
           {"06\"/\"2015", "2015"},
           {"03\"/\"2019", "2019"},
           {"05\"/\"2016", "2016"},
           {"02\"/\"2019", "2019"},
           {"01\"/\"2012", "2012"},
           {"04\"/\"2016", "2016"},
           {"01\"/\"2004", "2004"},
           {"01\"/\"2008", "2008"}}) {
    // Replaces until no match is left. The loop ends because the year put in holds no slash and so
    // cannot form a new match. In 06"/"2015 the quotes belong to the text: the slash of a date is
    // escaped like any other.
    for (size_t at; (at = months.find(month_form)) != std::string::npos;) {
      months.replace(at, month_form.size(), year_form);
    }
  }
  // A month form missing from the list above stays in `months` and fails here, so a new date in
  // the fixture needs an entry there.
  EXPECT_EQ(months, years);
}

// Each case renders a small JSON text and compares everything after the header, down to "@End
// @Text", so an unwanted section shows up as well as a missing one.
TEST(LoutStyleTest, ExperienceFollowsTheEmployerRules) {
  struct Case {
    std::string name;
    std::vector<std::string> options;
    std::string json;
    std::string want;
  };
  // The employer's line runs from the earliest start to the latest end: 2014 to 2016 and 2016 to
  // 2018 give "2014 - 2018". Positions print dates of their own if the employer has more than one,
  // and omitted ones count: the hidden Intern stretches the range back to 01/2018 and makes the
  // single visible position show its dates. Location, overview and additional text appear
  // unescaped, so "a/b" and "More & more." are expected as written, whereas companies, positions,
  // summaries and highlights have their operators quoted.
  const Case cases[] = {
      {"single position: no position dates, the summary once",
       {},
       R"({"work": [{"company": "Acme", "position": "Dev", "location": "Here",
            "startDate": "2012-01-01", "endDate": "2016-04-30",
            "summary": "Did it."}]})",
       "@Display @SubTitle Experience\n"
       "{ @HExpand { @Company { Acme } @Right @CoDate { 2012 - 2016 } } }\n"
       " \n"
       "@PP\n"
       "@Position { Dev },  Here \n"
       "@PP Did it. @LP\n"
       "@DP\n"
       "@End @Text\n"},
      {"each summary once: neither the first summary, which the employer's "
       "overview falls back to, nor an overview repeating a summary prints "
       "above the positions",
       {},
       R"({"work": [
            {"company": "Acme", "position": "Dev", "startDate": "2014-01-01",
             "endDate": "2016-01-01", "summary": "Built it."},
            {"company": "Acme", "position": "Lead", "startDate": "2016-01-01",
             "endDate": "2018-01-01", "summary": "Led it."},
            {"company": "Beta", "position": "QA", "startDate": "2010-01-01",
             "endDate": "2012-01-01", "summary": "Same.",
             "overview": "Same."}]})",
       "@Display @SubTitle Experience\n"
       "{ @HExpand { @Company { Acme } @Right @CoDate { 2014 - 2018 } } }\n"
       " \n"
       "@PP\n"
       "@Position { Dev } \n"
       "@Right @PosDate { (2014 - 2016) }\n"
       "@PP Built it. @LP\n"
       "@PP\n"
       "@Position { Lead } \n"
       "@Right @PosDate { (2016 - 2018) }\n"
       "@PP Led it. @LP\n"
       "@DP\n"
       "{ @HExpand { @Company { Beta } @Right @CoDate { 2010 - 2012 } } }\n"
       " \n"
       "@PP\n"
       "@Position { QA } \n"
       "@PP Same. @LP\n"
       "@DP\n"
       "@End @Text\n"},
      {"omitted positions count towards multiple positions",
       {"-years-only=false"},
       R"({"work": [
            {"company": "Acme", "position": "Dev", "location": "a/b",
             "startDate": "2019-03-01", "endDate": "current"},
            {"company": "Acme", "position": "Intern", "omit": true,
             "startDate": "2018-01-01", "endDate": "2018-06-01"}]})",
       "@Display @SubTitle Experience\n"
       "{ @HExpand { @Company { Acme } @Right @CoDate { 01\"/\"2018 - Current "
       "} } }\n"
       " \n"
       "@PP\n"
       "@Position { Dev },  a/b \n"
       "@Right @PosDate { (03\"/\"2019 - Current) }\n"
       "@PP  @LP\n"
       "@PP\n"
       "@DP\n"
       "@End @Text\n"},
      {"an employer with only omitted positions prints nothing, no heading",
       {},
       R"({"work": [{"company": "Gone", "position": "Dev", "omit": true,
            "startDate": "2010-01-01", "endDate": "2011-01-01"}],
           "education": [{"studyType": "BA", "area": "Art",
                          "institution": "College"}]})",
       "@Display @SubTitle { Education }\n"
       "@Company { BA, Art } -- College @PP\n"
       "@End @Text\n"},
      {"escapes and highlights",
       {},
       R"({"work": [{"company": "R&D | Co", "position": "A/B @ C",
            "startDate": "", "endDate": "", "summary": "x@y",
            "highlights": ["one & two", "three"], "overview": "Big."}]})",
       "@Display @SubTitle Experience\n"
       "{ @HExpand { @Company { R\"&\"D \"|\" Co } @Right @CoDate {  } } }\n"
       "@PP Big. @PP\n"
       " \n"
       "@PP\n"
       "@Position { A\"/\"B \"@\" C } \n"
       "@PP x\"@\"y @LP\n"
       "@BulletList gap { 0.3v }\n"
       "@ListItem { one \"&\" two }\n"
       "@ListItem { three }\n"
       "@EndList\n"
       "@DP\n"
       "@DP\n"
       "@End @Text\n"},
      {"military entries: no position title, highlights joined",
       {},
       R"({"additional": "More & more.",
           "military": [
             {"company": "Navy/Fleet", "location": "Port", "position": "Cook",
              "startDate": "2001-01-01", "endDate": "2002-01-01",
              "summary": "Cooked | served.", "highlights": ["A", "B"]},
             {"company": "Reserve", "location": "Port", "position": "Chef",
              "startDate": "2002-01-01", "endDate": "current"}]})",
       "@Display @SubTitle Experience\n"
       "@Display @OneRow {\n"
       "@Center @SubTitle { Additional Relevant Experience } @LP @PP\n"
       "More & more.\n"
       "}\n"
       "@Display @OneRow {\n"
       "@Center @SubTitle { Military } @LP\n"
       "@Company { Navy\"/\"Fleet }, Port @Right @PosDate { (2001 - 2002) } "
       "@PP\n"
       "Cooked \"|\" served. @PP\n"
       "A. B.\n"
       "@Company { Reserve }, Port @Right @PosDate { (2002 - Current) } @PP\n"
       " @PP\n"
       ".\n"
       "}\n"
       "@End @Text\n"},
      {"awards never reach the Lout résumé",
       {},
       R"({"awards": [{"title": "Prize", "awarder": "Jury",
                       "date": "2020-01-01", "summary": "Won."}]})",
       "@End @Text\n"},
  };
  // The header is cut off before comparing, so these cases do not depend on the prologue or the
  // contact line.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(experienceOnward(renderTextOk(withMarkup(c.options), c.json)),
              c.want);
  }
}

TEST(LoutStyleTest, FieldsInsertedAsStoredReachLoutUnquoted) {
  // The location of a position and the employer's overview are not
  // escaped: their slashes reach Lout as operators, and the checker sees
  // them; the escaped fields do not.
  std::string out = renderTextOk({"-markup"}, R"({"work": [{"company": "A/B",
      "position": "C/D", "location": "E/F", "startDate": "2019-01-01",
      "endDate": "2020-01-01", "overview": "G/H", "summary": "I/J"}]})");
  // Company and position sit beside the location in one entry, which shows the escaped and the
  // unescaped field next to each other: "C/D" is quoted, "E/F" is not.
  EXPECT_NE(out.find("@Position { C\"/\"D },  E/F \n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("@PP G/H @PP\n"), std::string::npos) << out;
  EXPECT_EQ(checkLout(out, LoutDocument::Resume),
            (std::vector<std::string>{"line 64: unquoted \"/\"",
                                      "line 70: unquoted \"/\""}));
}

TEST(LoutStyleTest, ReferencesSkipEmptyTextAndPrintDatesAsStored) {
  std::string out = renderTextOk({"-markup", "-r"}, R"({
      "basics": {"name": "N", "email": "n@x", "website": "w/x"},
      "references": [
        {"name": "A", "date": "current", "reference": "Good & kind."},
        {"name": "B", "date": "2020-01-01"},
        {"name": "C", "date": "May 2019", "reference": "Fine."}]})");
  // The definitions before this point are left to the checker and the golden files; from here on
  // the text is compared in full, blank lines included.
  size_t body = out.find("@Text @Begin\n");
  // Has to stop the test: substr() throws when given npos.
  ASSERT_NE(body, std::string::npos) << out;
  // Entry B has a date but no text, so it leaves nothing behind but blank lines between A and C.
  // "current" and "May 2019" come out just as stored, with neither a capital letter nor a check of
  // the format, unlike the dates of the work entries. The text of a reference is not escaped
  // either, as "Good & kind." shows, while the contact line is.
  EXPECT_EQ(out.substr(body),
            "@Text @Begin\n"
            "# Big name on top\n"
            "@Center @Name { N } @DP\n"
            "@Center @Location { n\"@\"x \"|\" w\"/\"x } @LP\n"
            "@FullWidthRule linewidth { 0.1p } @LP\n"
            "@Display @SubTitle References\n"
            "\n"
            "\n"
            "Good & kind. @PP\n"
            "@Rfrnc { A }\n"
            "@RDate { current } @DP @DP\n"
            "\n"
            "\n"
            "\n"
            "\n"
            "\n"
            "Fine. @PP\n"
            "@Rfrnc { C }\n"
            "@RDate { May 2019 } @DP @DP\n"
            "\n"
            "\n"
            "@End @Text\n");
}

TEST(LoutStyleTest, ResumeWithoutReferencesFlagIgnoresReferences) {
  std::string out = renderOk({"-markup"}, kRich);
  EXPECT_EQ(out.find("Bob Smith"), std::string::npos);
  // Searching the whole document is fine because the résumé's prologue does not define @Rfrnc; a
  // single match would mean that the references section got in.
  EXPECT_EQ(out.find("@Rfrnc"), std::string::npos);
}

TEST(LoutStyleTest, BadDateStopsTheRunBeforeAnyOutput) {
  // The date has the right form but names a day February does not have, so it takes a check of the
  // calendar, not just of the pattern, to refuse it.
  ProgramRun run = runVitaeOnText({}, R"({"military": [{"company": "X",
      "startDate": "2019-02-30", "endDate": "current"}]})");
  EXPECT_EQ(run.status, 2);
  // Nothing at all may be printed, not even the prologue, so that a failed run cannot leave half a
  // document in a redirected file.
  EXPECT_EQ(run.out, "");
  // The message gives the path to the field, with the index counted from zero, and repeats the
  // value before the reason.
  EXPECT_EQ(run.err,
            "panic: unmarshalling: military[0].startDate: 2019-02-30: day out "
            "of range\n");
}

TEST(LoutStyleTest, ExampleOutputsAreCurrentAndSound) {
  const std::string example = sourcePath("examples/resume.json");
  std::string resume = renderOk({}, example);
  std::string references = renderOk({"-r"}, example);
  // The stored examples are compared byte for byte, so a change to the style or to the example's
  // JSON means that both .lout files must be rendered again.
  EXPECT_EQ(resume, fileText(sourcePath("examples/resume.lout")));
  EXPECT_EQ(references, fileText(sourcePath("examples/references.lout")));
  EXPECT_EQ(checkLout(resume, LoutDocument::Resume),
            std::vector<std::string>{});
  EXPECT_EQ(checkLout(references, LoutDocument::References),
            std::vector<std::string>{});
}

// The checker itself: the real documents pass, and each kind of damage is
// reported where it is.
class LoutCheckerTest : public testing::Test {
 protected:
  // Runs once before the first test of the suite. The tests share these two strings, so a test
  // that wants to damage one must work on a copy.
  static void SetUpTestSuite() {
    resume_ = new std::string(renderOk({"-markup"}, kRich));
    references_ = new std::string(renderOk({"-markup", "-r"}, kRich));
  }
  static void TearDownTestSuite() {
    delete resume_;
    delete references_;
  }
  // Pointers, so that the program is not run during static initialisation; they are null until
  // SetUpTestSuite() has filled them.
  static std::string* resume_;
  static std::string* references_;
};
std::string* LoutCheckerTest::resume_ = nullptr;
std::string* LoutCheckerTest::references_ = nullptr;

// The basis of the damage cases below: they prove something only if the undamaged text yields no
// problem of its own.
TEST_F(LoutCheckerTest, AcceptsRenderedDocuments) {
  EXPECT_EQ(checkLout(*resume_, LoutDocument::Resume),
            std::vector<std::string>{});
  EXPECT_EQ(checkLout(*references_, LoutDocument::References),
            std::vector<std::string>{});
  EXPECT_EQ(checkLout(renderOk({"-markup"}, kEmpty), LoutDocument::Resume),
            std::vector<std::string>{});
}

TEST_F(LoutCheckerTest, ReportsDamage) {
  struct Case {
    std::string name;
    std::string from;  // first occurrence replaced by `to`
    std::string to;
    // The complete list in the order checkLout() returns it, so a problem reported in addition
    // fails the case too.
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"unclosed brace",
       "@Name { Jane Doe } @DP",
       "@Name { Jane Doe @DP",
       {"line 51: \"{\" is never closed"}},
      {"stray closing brace",
       "@LP @PP\n",
       "@LP @PP }\n",
       {"line 55: \"}\" closes nothing"}},
      {"unescaped @ on the contact line",
       "jane\"@\"example.com",
       "jane@example.com",
       {"line 52: unquoted \"@\" in jane@example.com"}},
      {"unescaped @ starting a word",
       "\"@\"juniors",
       "@juniors",
       {"line 80: unknown symbol @juniors"}},
      {"unescaped ampersand",
       "R\"&\"D Labs",
       "R&D Labs",
       {"line 62: unquoted \"&\""}},
      {"unescaped bar",
       "design \"|\" review",
       "design | review",
       {"line 74: unquoted \"|\""}},
      {"unescaped slash",
       "Lead\"/\"Architect",
       "Lead/Architect",
       {"line 70: unquoted \"/\""}},
      {"unterminated string",
       "\"/\"cv }",
       "\"/cv }",
       {"line 52: unterminated string", "line 52: \"{\" is never closed"}},
      {"changed option",
       "@ParaGap { 1.0vx }",
       "@ParaGap { 1.2vx }",
       {"line 10: @ParaGap is { 1.2vx }, not { 1.0vx }"}},
      {"missing package",
       "@SysInclude { dsf }\n",
       "",
       {"line 3: package docf where dsf belongs"}},
      {"uncentred name",
       "def @Name right @Val { @Center {",
       "def @Name right @Val { {",
       {"line 32: @Name is defined as { { Helvetica Bold 14p } @Font { { "
        "cragged nohyphen } @Break { @Val } } }"}},
      {"footers differ",
       "@OddFoot { darkgray",
       "@OddFoot { gray",
       {"line 24: footer is { gray @Color { Helvetica Bold 9p } @Font { Jane "
        "Doe @Center { jane@example.com } @Right { Page @PageNum } } }"}},
      {"no end", "@End @Text\n", "", {"line 147: missing @End @Text"}},
      {"text after the end",
       "@End @Text\n",
       "@End @Text\n@PP\n",
       {"line 148: text after @End @Text"}},
      {"list item outside a list",
       "@BulletList gap { 0.3v }\n",
       "",
       {"line 77: @ListItem outside a list",
        "line 79: @ListItem outside a list", "line 81: @EndList without list"}},
      {"no final line break",
       "@End @Text\n",
       "@End @Text",
       {"line 147: no line break at the end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so that damage does not add up from one case to the next.
    std::string broken = *resume_;
    size_t at = broken.find(c.from);
    // If the fixture no longer contains the text to replace, this fails with the name of the case.
    // Without it, replace() would throw on npos.
    ASSERT_NE(at, std::string::npos);
    broken.replace(at, c.from.size(), c.to);
    EXPECT_EQ(checkLout(broken, LoutDocument::Resume), c.want);
  }
}

TEST_F(LoutCheckerTest, TellsTheTwoDocumentsApart) {
  EXPECT_EQ(checkLout(*references_, LoutDocument::Resume),
            std::vector<std::string>{
                "line 32: @Name is defined as { { Helvetica Bold 14p } @Font "
                "{ { cragged nohyphen } @Break { @Val } } }"});
  EXPECT_EQ(checkLout(*resume_, LoutDocument::References),
            std::vector<std::string>{
                "line 32: @Name is defined as { @Center { Helvetica Bold 14p "
                "} @Font { { cragged nohyphen } @Break { @Val } } }"});
}

// The real Lout is the judge: every Lout output of the test résumés and the
// example, with and without -markup, typesets without a complaint.
TEST(LoutTypesetTest, RealLoutTypesetsEveryOutputCleanly) {
  // Without the typesetters the test ends here and counts as passed.
  if (!typesettersInstalled()) return;
  const std::string example = sourcePath("examples/resume.json");
  struct Case {
    std::vector<std::string> options;
    std::string input;
  };
  // These options are passed on as they stand, so the runs with mark-up name "-markup" themselves.
  const Case cases[] = {
      {{}, kRich},
      {{"-r"}, kRich},
      {{"-years-only=false"}, kRich},
      {{"-markup"}, kRich},
      {{"-markup", "-r"}, kRich},
      {{}, kEmpty},
      {{"-r"}, kEmpty},
      {{}, example},
      {{"-r"}, example},
  };
  for (const Case& c : cases) {
    std::string name = c.input;
    for (const std::string& option : c.options) name += " " + option;
    SCOPED_TRACE(name);
    std::string source = renderOk(c.options, c.input);
    Typeset result = typeset(Reader::Lout, source);
    EXPECT_TRUE(result.ok) << result.diagnostics;
    // "Page 1" comes from the running footer, so finding it shows that the footer was set and its
    // page number filled in, not just that Lout produced some output.
    EXPECT_NE(result.text.find("Page 1"), std::string::npos) << result.text;
  }
}

// `text` in Unicode's composed form (NFC), as Python's unicodedata makes it.
std::string composed(const std::string& text) {
  // The script opens its first argument as a file, so the text has to reach it through a file and
  // not on standard input. It names UTF-8 for reading, so the result does not hang on the locale
  // there.
  ProgramRun run = runProgramOnText(
      {"/usr/bin/python3", "-c",
       "import sys, unicodedata; sys.stdout.write(unicodedata.normalize("
       "'NFC', open(sys.argv[1], encoding='utf-8').read()))"},
      text);
  // EXPECT and not ASSERT, because the ASSERT macros return without a value and do not compile in
  // a function that returns a string.
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}

// Lout reads no line over 4095 bytes: a summary, a highlight or a
// reference longer than that typesets all the same, in both Lout styles,
// and reads back whole.
TEST(LoutTypesetTest, TextsLongerThanALoutLineTypeset) {
  if (!typesettersInstalled()) return;
  std::string summary;
  // The sentences are numbered, so a piece lost or repeated in the middle breaks the match. Nine
  // sentences of 30 bytes, ninety of 31 and thirty-six of 32 make 4212 bytes, past the limit of
  // 4095 on a single line.
  for (int i = 1; summary.size() < 4200; ++i) {
    summary += "Sentence " + std::to_string(i) + " of a long summary. ";
  }
  // The same long text goes into the summary, a highlight and a reference. It holds no quote or
  // backslash and can be pasted into the JSON unescaped.
  const std::string json = R"({"basics": {"name": "Long Texts", "summary": ")" +
                           summary + R"("},
    "work": [{"name": "Firm", "position": "Engineer", "startDate": "2020-01-01",
              "highlights": [")" +
                           summary + R"("]}],
    "references": [{"name": "Referee", "reference": ")" +
                           summary + R"("}]})";
  for (std::string style : {"default", "modern"}) {
    for (bool references : {false, true}) {
      std::vector<std::string> options = {"-style", style};
      if (references) options.push_back("-r");
      SCOPED_TRACE(testing::PrintToString(options));
      Typeset result = typeset(Reader::Lout, renderTextOk(options, json));
      ASSERT_TRUE(result.ok) << result.diagnostics;
      // The typeset text is broken into lines of the page's width, so both sides go through
      // comparable() before the search.
      EXPECT_NE(comparable(result.text).find(comparable(summary)),
                std::string::npos)
          << result.text;
    }
  }
}

// Every letter of Latin-2 that Latin-1 lacks, each capital beside its
// small letter, in two halves short enough for a line of a heading.
const std::string kLatin2First = "Ăă Ąą Ćć Čč Ďď Đđ Ęę Ěě Ĺĺ Ľľ Łł Ńń Ňň";
const std::string kLatin2Second = "Őő Ŕŕ Řř Śś Şş Šš Ţţ Ťť Ůů Űű Źź Żż Žž";
// Must stay below its two halves: constants of one file are initialised in the order they are
// written, and this one reads the other two.
const std::string kLatin2Letters = kLatin2First + " " + kLatin2Second;
// The Lithuanian, Latvian, Romanian and Turkish letters that Latin-2 lacks
// and Lout's Latin-2 fonts are given in set-up.
const std::string kAddedLetters =
    "Ėė Įį Ųų Ūū Āā Ēē Ģģ Īī Ķķ Ļļ Ņņ Șș Țț Ğğ İ";

// With -markup the fields reach Lout as written, mark-up and all, yet Lout
// reads Latin-1: their letters beyond ASCII print as in any other run, in
// both Lout styles' résumé and references page, a paragraph of Polish on
// its one line too.
TEST(LoutTypesetTest, MarkupFieldsPrintTheirLettersBeyondAscii) {
  if (!typesettersInstalled()) return;
  // Written without a line break, so it arrives in the document as one long line of letters that
  // take more than one byte.
  const std::string polish =
      "Jestem doświadczonym inżynierem oprogramowania z ponad "
      "dziesięcioletnim stażem w branży. Specjalizuję się w projektowaniu i "
      "wdrażaniu rozproszonych systemów przetwarzania danych, które "
      "obsługują miliony żądań dziennie. Przez ostatnie lata kierowałem "
      "zespołem pięciu programistów, dbając o jakość kodu, przeglądy zmian i "
      "rozwój młodszych kolegów. Wprowadziłem ciągłą integrację, skróciłem "
      "czas wdrożenia z tygodnia do kilku godzin i zmniejszyłem liczbę "
      "błędów zgłaszanych przez klientów o połowę.";
  // The mark-up is meant to work here: "@B { Přemysl }" has to print as "Přemysl", without the
  // symbol or the braces. "é" is in Latin-1, "ř" and "ő" are not, and the long dash is in neither
  // Latin-1 nor Latin-2, so one sentence mixes all three kinds.
  const std::string json = R"({"basics": {"name": "Łukasz Žižek",
      "summary": "@B { Přemysl } and José – Győri."},
    "work": [{"name": "Spółka", "position": "Inżynier", "startDate": "2020-01-01",
              "summary": ")" + polish + R"("}],
    "references": [{"name": "Dvořák", "reference": "@I { Šimon } je pečlivý."}]})";
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> want;
  };
  // What a reader should see on the page, so the mark-up symbols of the JSON are absent from these
  // texts.
  const Case cases[] = {
      {{"-markup"},
       {"Łukasz Žižek", "Přemysl and José – Győri.", "Spółka", "Inżynier",
        polish}},
      {{"-markup", "-r"}, {"Łukasz Žižek", "Šimon je pečlivý.", "Dvořák"}},
  };
  for (const Case& c : cases) {
    for (std::string style : {"default", "modern"}) {
      std::vector<std::string> options = c.options;
      options.insert(options.end(), {"-style", style});
      SCOPED_TRACE(testing::PrintToString(options));
      Typeset result = typeset(Reader::Lout, renderTextOk(options, json));
      // Stops the whole test, since the text of a failed run is not worth searching.
      ASSERT_TRUE(result.ok) << result.diagnostics;
      // Lines broken at the page's edge join again with a blank.
      std::string text = result.text;
      std::replace(text.begin(), text.end(), '\n', ' ');
      for (const std::string& want : c.want) {
        EXPECT_NE(text.find(want), std::string::npos) << want << " in:\n"
                                                      << result.text;
      }
    }
  }
}

// Text extraction reads a glyph's name, so a name the font lacks reads
// back right and prints nothing. Each letter of the Latin-2 fonts, and the
// euro sign, as the Lout escape writes it, alone on a page in each face of
// Times and Helvetica, leaves ink on that page once ghostscript draws it.
TEST(LoutTypesetTest, EveryLatin2LetterLeavesInk) {
  if (!typesettersInstalled()) return;
  const std::string all = kLatin2Letters + " " + kAddedLetters;
  std::vector<std::string> letters;
  // Walks over bytes, not characters; `i` moves by one over a blank and by two over a letter, so
  // it stays at the start of a character.
  for (std::size_t i = 0; i < all.size();) {
    if (all[i] == ' ') {
      ++i;
      continue;
    }
    // Holds for letters from U+0080 to U+07FF, and the highest one here is U+021B. A letter beyond
    // that range would be cut in two, so it cannot be added to the constants as they are.
    std::size_t length = 2;  // each letter is two bytes of UTF-8
    letters.push_back(all.substr(i, length));
    i += length;
  }
  // 26 pairs from Latin-2 make 52, and 14 added pairs and the single "İ" make 29. The count
  // changes with the constants above.
  ASSERT_EQ(letters.size(), 81u);
  // Added by hand, because the euro sign takes three bytes and the loop above would split it.
  letters.push_back("€");  // which set-up gives the Latin-1 fonts
  // One label for each page, in page order, so that a box found empty can be named by its index.
  std::vector<std::string> pages;
  // A small prologue of its own, not one of the styles. Page headers are switched off because
  // anything printed on each page besides the letter would leave ink and hide a missing glyph.
  std::string doc =
      "@SysInclude { langdefs }\n@SysInclude { bsf }\n"
      "@SysInclude { dsf }\n@SysInclude { docf }\n@Use { @BasicSetup }\n"
      "@Use { @DocumentSetup @PageHeaders { None } }\n"
      "@Use { @OrdinarySetup }\n@SysDatabase @FontDef { fontdefs }\n"
      "@SysDatabase @FontDef { latin2 }\n@Doc @Text @Begin\n";
  for (std::string family : {"Times", "Helvetica"}) {
    for (std::string face : {"Base", "Bold", "Slope", "BoldSlope"}) {
      for (const std::string& letter : letters) {
        // The break goes before each letter but the first. One after each letter could leave an
        // extra page at the end and upset the count of boxes.
        if (!pages.empty()) doc += "@NP\n";
        doc += "{ " + family + " " + face + " } @Font { " +
               escapeLoutText(letter) + " }\n";
        // Kept in step with the text added to `doc`: 2 families, 4 faces and 82 characters make
        // 656 pages.
        pages.push_back(letter + " in " + family + " " + face);
      }
    }
  }
  doc += "@End @Text\n";
  TestDir dir;
  dir.writeFile("doc.lout", doc);
  // After the script, "sh" becomes $0, the directory $1 and Lout's path $2. The shell changes into
  // the directory first, so files that Lout writes beside its input stay there. As the program is
  // started after that change, sourcePath() must give an absolute path.
  ProgramRun lout =
      runProgram({"/bin/sh", "-c", "cd \"$1\" && exec \"$2\" doc.lout",
                  "sh", dir.path(), sourcePath("tools/lout/bin/lout")});
  ASSERT_EQ(lout.status, 0) << lout.err;
  // Lout can warn and still end with status 0, so the error stream has to be empty as well.
  EXPECT_EQ(lout.err, "");
  dir.writeFile("doc.ps", lout.out);
  // The bounding box of each page's ink, one line for each page.
  ProgramRun bbox = runProgram({"/usr/bin/gs", "-q", "-dBATCH", "-dNOPAUSE",
                                "-dSAFER", "-sDEVICE=bbox",
                                dir.path() + "/doc.ps"});
  ASSERT_EQ(bbox.status, 0) << bbox.err;
  // Ghostscript's bbox device writes its boxes to standard error, so both streams are read
  // together.
  std::istringstream lines(bbox.out + bbox.err);
  std::vector<std::string> boxes;
  for (std::string line; std::getline(lines, line);) {
    // rfind() with position 0 tests for a prefix. The text up to the colon keeps out the
    // "%%HiResBoundingBox:" line that the device prints for the same page.
    if (line.rfind("%%BoundingBox: ", 0) == 0) boxes.push_back(line);
  }
  // With one box too many or too few the indexes below would blame the wrong letter, so the test
  // stops here.
  ASSERT_EQ(boxes.size(), pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // A page without ink has a box of four zeros.
    EXPECT_NE(boxes[i], "%%BoundingBox: 0 0 0 0") << pages[i];
  }
}

// Central European names print through Lout's Latin-2 fonts: typeset by
// the real Lout, the text reads back exactly as written, each letter one
// character (not a letter and an accent, nor a letter and an apostrophe),
// every blank kept (after "}", "]" and "1" too), with no warning and no
// "?", in the résumé and on the references page of both Lout styles,
// whichever way the JSON writes the letters. Every Latin-2 letter stands in
// fields set in each face the styles use (Helvetica and Times, upright,
// bold and italic).
TEST(LoutTypesetTest, CentralEuropeanNamesRoundTrip) {
  if (!typesettersInstalled()) return;
  // "}", "]" and "1" each stand right before a blank and a letter outside Latin-1, the places
  // where a change of font could lose the blank.
  const std::string summary =
      "Knows {curly} and [square] Škoda, 1 Łódź. With Přemysl Čapek, "
      "Ąžuolas Šėmė, Jūratė Įgaunė, Jānis Ķēniņš, Ștefan Țurcanu, İlker "
      "Türkoğlu and Ödön Győri: ą ę ů ő ű, for €5. " +
      kLatin2Letters + " " + kAddedLetters;
  const std::string reference = "Šimon je pečlivý člověk. " + kLatin2Letters;
  // The two halves change places between the jobs, so each letter is set both as a company and as
  // a position. In the default style's résumé that means Helvetica Bold and Times italic.
  const std::string written =
      R"({"basics": {"name": "Łukasz Žižek", "email": "lukasz@example.pl",
                     "summary": ")" + summary + R"("},
          "work": [{"name": "Spółka Řeka )" + kLatin2First + R"(",
                    "position": "Inżynier )" + kLatin2Second + R"(",
                    "startDate": "2020-01-01", "endDate": "current",
                    "summary": "Vedl tým v Brně; ő ű ů ć ń ś ź."},
                   {"name": "Dílna )" + kLatin2Second + R"(",
                    "position": "Technik )" + kLatin2First + R"(",
                    "startDate": "2018-01-01", "endDate": "2019-12-01",
                    "highlights": ["Opravil )" + kLatin2Letters + R"( za €5"]}],
          "references": [{"name": "Dvořák Ťuť",
                          "reference": ")" + reference + R"("}]})";
  // The same document with "Ł" and "ž" as JSON escapes and the other letters left as they are.
  // Both forms must print the same text, so the cases below hold for either.
  std::string escaped = written;
  for (const auto& [letter, code] :
       std::vector<std::pair<std::string, std::string>>{{"Ł", "\\u0141"},
                                                        {"ž", "\\u017e"}}) {
    for (std::size_t at = escaped.find(letter); at != std::string::npos;
         at = escaped.find(letter, at)) {
      // The escape is plain ASCII and does not contain the letter, so the next search may start at
      // the same place without finding it again.
      escaped.replace(at, letter.size(), code);
    }
  }
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {{},
       {"Łukasz Žižek", summary, "Spółka Řeka " + kLatin2First,
        "Inżynier " + kLatin2Second, "Vedl tým v Brně; ő ű ů ć ń ś ź.",
        "Dílna " + kLatin2Second, "Technik " + kLatin2First,
        "Opravil " + kLatin2Letters + " za €5"}},
      {{"-r"}, {"Łukasz Žižek", reference, "Dvořák Ťuť"}},
  };
  // Two spellings, two documents and two styles make eight typeset runs.
  for (const std::string& json : {written, escaped}) {
    for (const Case& c : cases) {
      for (std::string style : {"default", "modern"}) {
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"-style", style});
        SCOPED_TRACE(testing::PrintToString(options) + " " + json);
        Typeset result = typeset(Reader::Lout, renderTextOk(options, json));
        ASSERT_TRUE(result.ok) << result.diagnostics;
        // Lines broken at the page's edge join again with a blank.
        std::string text = result.text;
        std::replace(text.begin(), text.end(), '\n', ' ');
        for (const std::string& want : c.want) {
          EXPECT_NE(text.find(want), std::string::npos) << want << " in:\n"
                                                        << result.text;
        }
        // Text already in composed form comes back unchanged. A "z" followed by a separate caron
        // would turn into "ž" and make the two sides differ.
        EXPECT_EQ(composed(result.text), result.text);
        // No field of the JSON has a question mark, so one in the output stands for a letter that
        // was lost on the way.
        EXPECT_EQ(result.text.find('?'), std::string::npos) << result.text;
      }
    }
  }
}

}  // namespace
}  // namespace vitae
