#include "server/pdf.h"

#include <gtest/gtest.h>

#include "support/test_dir.h"

namespace vitae {
namespace {

FileTree emptyTree() {
  return FileTree(std::make_shared<const FileTree::Files>());
}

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
  const Fields all_on = {{"limit", "on"},
                         {"pagenumber", "on"},
                         {"omitomits", "on"},
                         {"showmilitary", "on"},
                         {"summarize", "on"},
                         {"markup", "on"},
                         {"limitdate", "2015-06-30"},
                         {"headerfont", "A"},
                         {"bodyfont", "B \"x\""}};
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
      {"limit on with an empty date",
       {},
       {{"limit", "on"}},
       {true, false, false, false, false, false},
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
    // What the form cannot set.
    EXPECT_FALSE(config.ShowDates);
    EXPECT_EQ(config.DateFormat, DateLayout::None);
    EXPECT_FALSE(config.IncludeReferences || config.IncludeInterests ||
                 config.IncludeAchievements || config.IncludeSkills);
  }
}

TEST(PdfTest, MakeTypstRunsCompileAndLogsItsComplaint) {
  TestDir dir;
  dir.writeScript(
      "typst",
      "[ \"$1\" = compile ] || exit 9\n"
      "case \"$2\" in *bad*) echo \"error: $2\" >&2; exit 1;; esac\n"
      "printf '%%PDF-1.7' > \"$3\"\n");
  ScopedPath path(dir.path());
  Result<std::string> good = makeTypst(dir.path() + "/good.typ");
  ASSERT_TRUE(good) << good.error().message();
  EXPECT_EQ(*good, dir.path() + "/good.typ.pdf");
  EXPECT_EQ(dir.listing(), "good.typ.pdf typst");

  Result<std::string> bad = makeTypst(dir.path() + "/bad.typ");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "exit status 1");
}

}  // namespace
}  // namespace vitae
