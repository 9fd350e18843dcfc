// Dates and lengths of service in words, in the language of a résumé:
// "May 2019", "May 2019 – Present", "2 yrs 3 mos". Besides the calendar
// dates YYYY-MM-DD these read dates written to the month (YYYY-MM) or to
// the year (YYYY), and take the empty text, "current" and "present" (in any
// letter case) as the open end of an ongoing period. Everything here is
// pure and may be used from any number of threads.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/error.h"
#include "funcmap/words.h"
#include "resume/date_layout.h"

namespace vitae {

// A date as precise as it was written: month and day are 0 when absent.
struct PartialDate {
  int year = 0;
  unsigned month = 0;
  unsigned day = 0;
};

// Reads YYYY, YYYY-MM or YYYY-MM-DD. On failure the error's message is a
// short description of the fault, as readDate() gives it.
Result<PartialDate> readPartialDate(std::string_view text);

// `text` in words: the word for "Present" when it is ongoing; otherwise
// the year alone under DateLayout::Year or when only the year is written,
// the short month name and the year under DateLayout::MonthYear ("May
// 2019", "Mai 2019"), nothing under DateLayout::None. Throws DateError
// "b. parsing <text>: <fault>" for a text that does not read.
std::string dateInWords(std::string_view text, const Words& words,
                        DateLayout layout);

// The period from `start` to `end` in words, "May 2019 – Present": only
// the end when there is no start, one date when both read the same in
// words, nothing when both are empty. Throws as dateInWords() does.
std::string dateRangeInWords(std::string_view start, std::string_view end,
                             const Words& words, DateLayout layout);

// The length of the period from `start` to `end` in words, counting both
// the first and the last month ("2 yrs 3 mos", "1 Jahr 2 Monate"); an
// ongoing period runs to `today`. Whole years only when either date is
// written to the year alone. The empty text when a date does not read,
// the start is empty or ongoing, or the end lies before the start; it
// never fails.
std::string serviceLengthInWords(std::string_view start, std::string_view end,
                                 const Words& words,
                                 std::chrono::sys_days today);

// Whether a period ending at `end` reaches past the day `limit`: always
// for an ongoing end; otherwise when the last day that `end` covers (the
// last of its month or year when it is written to the month or year) lies
// strictly after `limit`. False when either text does not read.
bool endsAfter(std::string_view end, std::string_view limit);

}  // namespace vitae
