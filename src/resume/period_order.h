// Periods of a résumé that end before they start: both dates read, so the
// document decodes, but the end date is almost always a slip of the pen.
// Pure; may be used from any number of threads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "resume/resume.h"

namespace vitae {

// One record whose endDate comes before its startDate.
struct BackwardPeriod {
  std::string path;  // the record's place: "work[2]"
  std::string_view start;
  std::string_view end;
};

// The records of `resume`'s lists, in the order of the field list and then
// of each list, whose endDate and startDate are both calendar dates and
// whose end is earlier, told at the coarser of the two precisions ("2020"
// ends no earlier than "2020-05" starts). Open dates end nothing early.
std::vector<BackwardPeriod> backwardPeriods(const Resume& resume);

}  // namespace vitae
