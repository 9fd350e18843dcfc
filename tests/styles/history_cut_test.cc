// A position with a start date and no end (the key left out, or empty) is
// ongoing wherever the history is cut: typeset by the real typesetter, in
// every style and kind that cuts the history, it stays in the main history
// under every cut-off, and only the position that ended before the cut-off
// goes to the summary of earlier positions (which prints what its style
// chooses to).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/kinds.h"
#include "support/program_run.h"
#include "typesetters.h"

namespace vitae {
namespace {

constexpr std::string_view kHistory = R"({"basics": {"name": "Cur Rent"},
  "work": [
    {"name": "Nowco", "position": "Lead", "startDate": "2021-03-01",
     "summary": "Leads now."},
    {"name": "Emptyco", "position": "Dev", "startDate": "2019-01",
     "endDate": "", "summary": "Develops now."},
    {"name": "Oldco", "position": "Junior", "startDate": "2008-01-01",
     "endDate": "2010-06-01", "summary": "Learned."}]})";

TEST(HistoryCutTest, CurrentJobsStayInTheMainHistoryUnderEveryCutOff) {
  if (!typesettersInstalled()) return;
  struct Case {
    std::vector<std::string> options;
    Reader reader;
    std::string summary;  // the heading of earlier positions, comparable
  };
  const Case cases[] = {
      {{"-t"}, Reader::Typst, "additionalexperience"},
      {{"-t", "-style", "twocol"}, Reader::Typst, "additionalexperience"},
      {{"-t", "-style", "twocolcomp"}, Reader::Typst,
       "additionalpriorexperience"},
      {{"-t", "-style", "modern"}, Reader::Typst, "earlierpositions"},
      {{"-style", "modern"}, Reader::Lout, "earlierpositions"},
      {{"-H", "-style", "modern"}, Reader::Html5lib, "earlierpositions"},
      {{"-m", "-style", "modern"}, Reader::Cmark, "earlierpositions"},
  };
  for (std::string cut_off : {"2012-01-01", "2020-06-01", "2024-01-01"}) {
    for (const Case& c : cases) {
      std::vector<std::string> options = c.options;
      options.insert(options.end(),
                     {"-limit-history", cut_off, "-today", "2024-06-01"});
      SCOPED_TRACE(testing::PrintToString(options));
      Typeset result =
          typeset(c.reader, renderTextOk(options, std::string(kHistory)));
      ASSERT_TRUE(result.ok) << result.diagnostics;
      std::string text = comparable(result.text);
      std::size_t summary = text.find(c.summary);
      ASSERT_NE(summary, std::string::npos) << text;
      for (std::string_view current : {"leadsnow", "developsnow"}) {
        std::size_t at = text.find(current);
        EXPECT_LT(at, summary) << current << " in " << text;
        EXPECT_EQ(text.find(current, summary), std::string::npos)
            << current << " in " << text;
      }
      EXPECT_NE(text.find("oldco", summary), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace vitae
