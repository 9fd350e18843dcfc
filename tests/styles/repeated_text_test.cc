// A work history whose texts could be printed twice, read by the real
// typesetter in every style and kind: an employer's overview that falls
// back to its first position's summary, and an overview and highlights
// written again as the position's own. Each text is read at most once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/kinds.h"
#include "support/program_run.h"
#include "typesetters.h"

namespace vitae {
namespace {

// Acme has two positions and no overview of its own, so its overview is
// the first summary; Beta's one position repeats its overview and its
// highlights as its own.
constexpr std::string_view kHistory = R"({"basics": {"name": "Ann Once"},
  "work": [
    {"company": "Acme", "position": "Developer", "startDate": "2014-01-01",
     "endDate": "2016-01-01", "summary": "Built the billing system."},
    {"company": "Acme", "position": "Lead", "startDate": "2016-01-01",
     "endDate": "current", "summary": "Led the platform team."},
    {"company": "Beta", "position": "Analyst", "startDate": "2010-01-01",
     "endDate": "2013-12-31", "summary": "Wrote the monthly reports.",
     "overview": "Wrote the monthly reports.",
     "highlights": ["Cut the close by a day."],
     "overviewHighlights": ["Cut the close by a day."]}]})";

TEST(RepeatedTextTest, EachWorkTextIsReadOnce) {
  if (!typesettersInstalled()) return;
  const std::vector<std::string> texts = {
      "Built the billing system.", "Led the platform team.",
      "Wrote the monthly reports.", "Cut the close by a day."};
  struct Case {
    std::vector<std::string> options;
    Reader reader;
    std::vector<int> want;  // how often each of `texts` is read
  };
  const Case cases[] = {
      {{}, Reader::Lout, {1, 1, 1, 1}},
      {{"-t"}, Reader::Typst, {1, 1, 1, 1}},
      {{"-m"}, Reader::Cmark, {1, 1, 1, 1}},
      {{"-H"}, Reader::Html5lib, {1, 1, 1, 1}},
      {{"-t", "-style", "twocol"}, Reader::Typst, {1, 1, 1, 1}},
      // This style prints an employer's overview and highlights, not its
      // positions' summaries.
      {{"-t", "-style", "twocolcomp"}, Reader::Typst, {1, 0, 1, 1}},
      {{"-style", "modern"}, Reader::Lout, {1, 1, 1, 1}},
      {{"-t", "-style", "modern"}, Reader::Typst, {1, 1, 1, 1}},
      {{"-m", "-style", "modern"}, Reader::Cmark, {1, 1, 1, 1}},
      {{"-H", "-style", "modern"}, Reader::Html5lib, {1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    Typeset result =
        typeset(c.reader, renderTextOk(c.options, std::string(kHistory)));
    ASSERT_TRUE(result.ok) << result.diagnostics;
    std::string seen = comparable(result.text);
    std::vector<int> counts;
    for (const std::string& text : texts) {
      counts.push_back(countOf(seen, comparable(text)));
    }
    EXPECT_EQ(counts, c.want) << result.text;
  }
}

}  // namespace
}  // namespace vitae
