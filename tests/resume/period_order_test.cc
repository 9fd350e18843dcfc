/*
 * Decodes small resumes and checks which periods backwardPeriods() reports as ending before they
 * start. listing() joins the reported paths and dates into one string, so each comparison covers
 * which periods were found, their dates and their order; an empty string means none was found.
 */
#include "resume/period_order.h"

#include <gtest/gtest.h>

#include <string>

#include "resume/decode.h"

namespace vitae {
namespace {

// "work[0] 2020-05 > 2019", one per backward period, joined by "; ".
std::string listing(const std::vector<BackwardPeriod>& periods) {
  std::string text;
  for (const BackwardPeriod& p : periods) {
    if (!text.empty()) text += "; ";
    text += p.path + " " + std::string(p.start) + " > " + std::string(p.end);
  }
  return text;
}

TEST(PeriodOrderTest, FindsEndsBeforeStartsAtTheCoarserPrecision) {
  struct Case {
    std::string_view name;
    std::string json;
    std::string want;
  };
  // Dates are compared only as far as both are given: 2020-05 to 2020 agrees on the year and
  // passes, while 2021 to 2020-12-31 is backward by the year alone. Equal dates pass. In the last
  // case the empty first record still counts, so the path is work[1], and projects comes last in
  // the result although the JSON has it first.
  const Case cases[] = {
      {"in order", R"({"work": [{"startDate": "2019-01-01",
                                 "endDate": "2020-01-01"}]})",
       ""},
      {"same day", R"({"work": [{"startDate": "2019-01-01",
                                 "endDate": "2019-01-01"}]})",
       ""},
      {"a day early", R"({"work": [{"startDate": "2019-01-02",
                                    "endDate": "2019-01-01"}]})",
       "work[0] 2019-01-02 > 2019-01-01"},
      {"a year that holds the start month",
       R"({"work": [{"startDate": "2020-05", "endDate": "2020"}]})", ""},
      {"a month that holds the start day",
       R"({"education": [{"startDate": "2020-05-20", "endDate": "2020-05"}]})",
       ""},
      {"an earlier year",
       R"({"education": [{"startDate": "2020-05-20", "endDate": "2019"}]})",
       "education[0] 2020-05-20 > 2019"},
      {"open and empty dates end nothing early",
       R"({"work": [{"startDate": "2020", "endDate": "present"},
                    {"startDate": "2020", "endDate": ""},
                    {"startDate": "", "endDate": "2019"},
                    {"startDate": "current", "endDate": "2019"}]})",
       ""},
      {"every list with periods, in field order and list order",
       R"({"projects": [{"startDate": "2021", "endDate": "2020"}],
           "work": [{}, {"startDate": "2021", "endDate": "2020-12-31"}],
           "military": [{"startDate": "2001-02", "endDate": "2001-01"}],
           "volunteer": [{"startDate": "2010", "endDate": "2009"}]})",
       "work[1] 2021 > 2020-12-31; military[0] 2001-02 > 2001-01; "
       "volunteer[0] 2010 > 2009; projects[0] 2021 > 2020"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A case whose JSON fails to decode ends the test here, with the decoder's message, before the
    // missing resume could be used.
    Result<Resume> resume = decodeResume(c.json);
    ASSERT_TRUE(resume) << resume.error().message();
    EXPECT_EQ(listing(backwardPeriods(*resume)), c.want);
  }
}

}  // namespace
}  // namespace vitae
