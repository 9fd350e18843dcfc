#include "engine/suggest.h"

#include <gtest/gtest.h>

#include <string_view>

namespace vitae::engine {
namespace {

TEST(SuggestTest, FindsTheLikelySlip) {
  const std::string_view known[] = {"Company", "Position", "Start",
                                    "StartDate", "End", "date", "year"};
  struct Case {
    std::string_view name;
    std::string_view want;
  };
  const Case cases[] = {
      {"Compnay", "Company"},     // swapped neighbours
      {"Compny", "Company"},      // one left out
      {"Companyy", "Company"},    // one too many
      {"company", "Company"},     // letter case only
      {"Postion", "Position"},    // two edits in a long name are allowed
      {"StratDate", "StartDate"},
      {"Ned", "End"},             // short names: one edit
      {"dte", "date"},
      {"yr", ""},                 // two edits in a short name are too many
      {"Salary", ""},             // nothing close
      {"", ""},
      {"Company", ""},            // a known name is no slip
      {"Stat", "Start"},          // the earliest of equally close
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(closestName(c.name, known), c.want);
  }
}

TEST(SuggestTest, DidYouMeanIsEmptyWithoutACloseName) {
  const std::string_view known[] = {"Company"};
  EXPECT_EQ(didYouMean("Compnay", known), " (did you mean Company?)");
  EXPECT_EQ(didYouMean("Salary", known), "");
  EXPECT_EQ(didYouMean("Compnay", {}), "");
}

}  // namespace
}  // namespace vitae::engine
