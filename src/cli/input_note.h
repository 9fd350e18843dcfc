// The note a one-shot run writes beside its output about what of the input
// it did not use or doubts: keys that fill no field, periods that end before
// they start, and filled sections that the chosen style does not print.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "view/resume_view.h"
#include "resume/decode.h"
#include "resume/resume.h"

namespace vitae {

// The note's lines, each ending in a line feed, or the empty text when there
// is nothing to say:
//   note: keys that fill nothing: work[0].compnay (did you mean "company"?)
//   note: work[2].endDate 2019-01 is before its startDate 2020-05
//   note: projects (3), certificates (2) are not printed by style "default"
// At most kMaxNotedKeys keys and as many periods are named, each followed
// by "and N more" where there are more. Sections
// are the lists of a Resume other than references (which have their own
// page); without `read` no section is noted.
std::string inputNote(const std::vector<UnknownKey>& unknown,
                      const Resume& resume, const ResumeReadLog* read,
                      std::string_view style);

inline constexpr std::size_t kMaxNotedKeys = 10;

}  // namespace vitae
