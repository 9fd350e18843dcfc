/*
 * Checks the step from a web form to a Config, the choice of the output kind and the
 * Content-Disposition header of the download. The form tests fill a Request by hand, pass it
 * through formConfig() with an empty FileTree and read the resulting fields. The tables fix the
 * fallbacks as much as the accepted values: an unknown or misspelt value gives the default instead
 * of an error.
 */
#include "server/pdf.h"

#include <gtest/gtest.h>

#include "support/test_dir.h"

namespace vitae {
namespace {

// formConfig() asks for a tree, but these tests are about fields alone. The shared Files object is
// empty, not a null pointer.
FileTree emptyTree() {
  return FileTree(std::make_shared<const FileTree::Files>());
}

// Gathers six on/off settings so that a table row can give them as one braced list. The order must
// match that in switchesOf() and in the rows: all are bool, so a swap would still compile.
struct Switches {
  bool limit, page, omit, military, summarize, markup;
  bool operator==(const Switches&) const = default;
};

Switches switchesOf(const Config& c) {
  return {c.LimitHistory, c.PageNumber,      c.OmitOmits,
          c.ShowMilitary, c.SummarizeLimits, c.Markup};
}

TEST(PdfTest, FormConfigTakesTheFormFields) {
  struct Case {
    std::string name;
    Fields query, form;
    Switches want;
    std::string want_limit, want_heading, want_body;
  };
  // The quotes in the body font are expected back with a backslash before each, as the row for
  // this form shows.
  const Fields all_on = {{"limit", "on"},
                         {"pagenumber", "on"},
                         {"omitomits", "on"},
                         {"showmilitary", "on"},
                         {"summarize", "on"},
                         {"markup", "on"},
                         {"limitdate", "2015-06-30"},
                         {"headerfont", "A"},
                         {"bodyfont", "B \"x\""}};
  // A switch counts only when its value is exactly "on": yes, ON, true, an empty string or a
  // trailing space leave it off. Query values win over form values of the same name, and of a
  // repeated form name the first value wins, so "one" beats "two".
  const Case cases[] = {
      {"all checked",
       {},
       all_on,
       {true, true, true, true, true, true},
       "2015-06-30",
       "A",
       "B \\\"x\\\""},
      {"none checked",
       {},
       {},
       {false, false, false, false, false, false},
       "",
       "",
       ""},
      {"only exactly on counts",
       {},
       {{"limit", "yes"},
        {"pagenumber", "ON"},
        {"omitomits", "on "},
        {"showmilitary", ""},
        {"summarize", "on"},
        {"markup", "true"}},
       {false, false, false, false, true, false},
       "",
       "",
       ""},
      // An empty cut-off means no cut, as on the command line.
      {"limit on with an empty date",
       {},
       {{"limit", "on"}},
       {false, false, false, false, false, false},
       "",
       "",
       ""},
      {"the query comes first",
       {{"limit", "off"}, {"limitdate", "q"}},
       {{"limit", "on"}, {"limitdate", "f"}},
       {false, false, false, false, false, false},
       "q",
       "",
       ""},
      {"first value wins",
       {},
       {{"headerfont", "one"}, {"headerfont", "two"}},
       {false, false, false, false, false, false},
       "",
       "one",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Request request;
    request.query = c.query;
    request.form = c.form;
    Config config = formConfig(request, emptyTree());
    EXPECT_TRUE(switchesOf(config) == c.want);
    EXPECT_EQ(config.HistoryLimit, c.want_limit);
    EXPECT_EQ(config.HeadingFont, c.want_heading);
    EXPECT_EQ(config.BodyFont, c.want_body);
    // What the form did not send: no dates shown, the year alone, no
    // includes.
    EXPECT_FALSE(config.ShowDates);
    EXPECT_EQ(config.DateFormat, DateLayout::Year);
    EXPECT_FALSE(config.IncludeReferences || config.IncludeInterests ||
                 config.IncludeAchievements || config.IncludeSkills);
  }
}

TEST(PdfTest, FormConfigTakesTheDateSwitchAndFormat) {
  struct Case {
    Fields form;
    bool show;
    DateLayout layout;
  };
  // The switch and the format are independent: monthyear is kept although showdates is not on.
  // Case matters, so MonthYear falls back to Year.
  const Case cases[] = {
      {{}, false, DateLayout::Year},
      {{{"showdates", "on"}}, true, DateLayout::Year},
      {{{"showdates", "yes"}, {"dateformat", "monthyear"}},
       false,
       DateLayout::MonthYear},
      {{{"dateformat", "year"}}, false, DateLayout::Year},
      {{{"dateformat", "none"}}, false, DateLayout::Year},  // no such choice
      {{{"dateformat", "MonthYear"}}, false, DateLayout::Year},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.form));
    Request request;
    request.form = c.form;
    Config config = formConfig(request, emptyTree());
    EXPECT_EQ(config.ShowDates, c.show);
    EXPECT_EQ(config.DateFormat, c.layout);
  }
}

TEST(PdfTest, FormConfigTakesTheIncludeSwitches) {
  Request request;
  request.form = {{"includeskills", "on"},
                  {"includeinterests", "on"},
                  {"includeachievements", "yes"},
                  {"includereferences", "on"}};
  Config config = formConfig(request, emptyTree());
  EXPECT_TRUE(config.IncludeSkills);
  EXPECT_TRUE(config.IncludeInterests);
  EXPECT_FALSE(config.IncludeAchievements);
  EXPECT_TRUE(config.IncludeReferences);
}

// Paper and language come from their lists; anything else, or nothing,
// gives US Letter and English.
TEST(PdfTest, FormConfigTakesPaperAndLanguageFromTheirLists) {
  struct Case {
    Fields form;
    std::string want_paper, want_lang;
  };
  // Values must match the lists exactly: A4 in capitals and "de " with its trailing space fall
  // back just as legal and it do.
  const Case cases[] = {
      {{{"paper", "a4"}, {"lang", "fr"}}, "a4", "fr"},
      {{{"paper", "letter"}, {"lang", "es"}}, "letter", "es"},
      {{}, "letter", "en"},
      {{{"paper", "A4"}, {"lang", "de "}}, "letter", "en"},
      {{{"paper", "legal"}, {"lang", "it"}}, "letter", "en"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want_paper + " " + c.want_lang);
    Request request;
    request.form = c.form;
    Config config = formConfig(request, emptyTree());
    EXPECT_EQ(config.Paper, c.want_paper);
    EXPECT_EQ(config.Lang, c.want_lang);
    EXPECT_EQ(config.Today, "");
  }
}

TEST(PdfTest, OutputFieldChoosesTheKind) {
  struct Case {
    std::string field, want;  // the kind's display name
  };
  // Case does not matter here, and lout-pdf names Lout as well. A value that is not recognised
  // gives Typst, such as "markdown " with its trailing space.
  const Case cases[] = {
      {"Typst", "Typst"},       {"typst-pdf", "Typst"}, {"", "Typst"},
      {"pdf", "Typst"},         {"Lout", "Lout"},       {"lout-pdf", "Lout"},
      {"LOUT", "Lout"},         {"HTML", "HTML"},       {"html", "HTML"},
      {"Markdown", "Markdown"}, {"markdown ", "Typst"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(requestedKind(c.field).name, c.want);
  }
}

TEST(PdfTest, DownloadIsNamedAfterTheUpload) {
  struct Case {
    std::string upload, extension, want;
  };
  // The name comes from the last path component, after either kind of slash, with its last
  // extension replaced: my.cv.json gives my.cv.pdf. Quotes, semicolons and line breaks become
  // underscores, as they could otherwise end the quoted string or begin a new header line. When
  // nothing usable is left the name is resume, and 300 letters are cut to 100.
  const Case cases[] = {
      {"ann.json", ".pdf", "attachment; filename=\"ann.pdf\""},
      {"ann.json", ".md", "attachment; filename=\"ann.md\""},
      {"ann", ".pdf", "attachment; filename=\"ann.pdf\""},
      {"my.cv.json", ".pdf", "attachment; filename=\"my.cv.pdf\""},
      {"", ".pdf", "attachment; filename=\"resume.pdf\""},
      {".json", ".pdf", "attachment; filename=\"json.pdf\""},
      {"..", ".pdf", "attachment; filename=\"resume.pdf\""},
      {"C:\\Users\\ann\\cv.json", ".pdf", "attachment; filename=\"cv.pdf\""},
      {"../../etc/passwd", ".pdf", "attachment; filename=\"passwd.pdf\""},
      {"a\"b;c\r\nd.json", ".pdf", "attachment; filename=\"a_b_c__d.pdf\""},
      {"\"\";.json", ".pdf", "attachment; filename=\"resume.pdf\""},
      {"Ann Smith.json", ".pdf", "attachment; filename=\"Ann Smith.pdf\""},
      {"résumé.json", ".pdf",
       "attachment; filename=\"r__sum__.pdf\"; "
       "filename*=UTF-8''r%C3%A9sum%C3%A9.pdf"},
      {std::string(300, 'a') + ".json", ".pdf",
       "attachment; filename=\"" + std::string(100, 'a') + ".pdf\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.upload);
    // In UTF-8 é is two bytes, hence two underscores for each in the plain name and %C3%A9 in
    // filename*, a second form that the rows with ASCII names go without.
    EXPECT_EQ(downloadDisposition(c.upload, c.extension), c.want);
  }
}

}  // namespace
}  // namespace vitae
