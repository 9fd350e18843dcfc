// Date texts: a calendar date written YYYY-MM-DD, a month written YYYY-MM,
// a year written YYYY, the word "current" or "present" in any letter case,
// or the empty text. The last three are open dates; any other text is
// malformed. A month or a year stands for its first day wherever dates are
// compared or subtracted, and prints only what it gives. Calendar dates are
// whole days of the proleptic Gregorian calendar; no time of day or zone
// takes part. Everything here is pure and may be used from any number of
// threads.
#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/error.h"
#include "resume/date_layout.h"

namespace vitae {

// A date failure raised by the template functions and the collation: what()
// is the whole message, such as "3. parsing 2021-02-30: day out of range".
class DateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How much of a calendar date a text gives.
enum class DatePrecision { Day, Month, Year };

// A calendar date as read: its first day and how much the text gave.
struct CalendarDate {
  std::chrono::sys_days day;
  DatePrecision precision = DatePrecision::Day;
};

// Reads `text` as YYYY-MM-DD, YYYY-MM or YYYY. On failure the error's
// message is a short description of the fault: "wrong form", "month out of
// range", "day out of range" or "text left over" (after a whole
// YYYY-MM-DD). Only ASCII digits count as digits.
Result<CalendarDate> readCalendarDate(std::string_view text);

// readCalendarDate(text) without the fault: nullopt when the text does not
// read. Allocates nothing.
std::optional<CalendarDate> calendarDate(std::string_view text);

// The first day of readCalendarDate(text).
Result<std::chrono::sys_days> readDate(std::string_view text);

// Whether `text` is the word "current" in any letter case. Nothing is
// trimmed: " current" is not the word.
bool isCurrent(std::string_view text);

// Whether `text` is the word "present" in any letter case, which stands for
// exactly what the lower-case "current" stands for.
bool isPresent(std::string_view text);

// Whether `text` is an open date: empty, "current" or "present".
bool isOpenDate(std::string_view text);

// The forms of a date text and of a calendar date, as messages name them.
inline constexpr std::string_view kDateForms =
    "YYYY-MM-DD, YYYY-MM, YYYY or present";
inline constexpr std::string_view kCalendarDateForms =
    "YYYY-MM-DD, YYYY-MM or YYYY";

// Whether `text` is a date text at all: an open date or a readable calendar
// date. On failure, the fault as readCalendarDate() gives it, followed for a
// text of no form that is read by those forms: "wrong form; write
// YYYY-MM-DD, YYYY-MM, YYYY or present".
Status checkDateText(std::string_view text);

// Whether `text` is a calendar date; on failure, as checkDateText() but
// naming kCalendarDateForms.
Status checkCalendarDate(std::string_view text);

// Returns "<number>. parsing <text>: <fault>" as a DateError.
DateError dateError(char number, std::string_view text, const Error& fault);

// Reads `text` as a calendar date, throwing dateError(number, text, fault)
// on a fault.
std::chrono::sys_days readDateOrThrow(std::string_view text, char number);

// The earlier of two date texts, as used when merging the starts of several
// positions. An open first gives way to second (second is then not read); an
// open second wins over a calendar first; of two days the strictly earlier
// one is taken, second on a tie. Returns one of the two arguments itself.
// Throws DateError "3. parsing ..." for a malformed first, "4. parsing ..."
// for a malformed second when it is read.
std::string_view earlier(std::string_view first, std::string_view second);

// The later of two date texts, as used when merging the ends of several
// positions. An open first wins (second is then not read); an open second
// wins over a calendar first; of two days the strictly later one is taken,
// second on a tie. Returns one of the two arguments itself. Throws DateError
// "5. parsing ..." for a malformed first, "6. parsing ..." for a malformed
// second when it is read.
std::string_view later(std::string_view first, std::string_view second);

// `date` printed in `layout` as far as it gives it: "03/2021", "2021" or ""
// for DateLayout::None; a year alone prints as "2021" in both layouts.
std::string formatDate(const CalendarDate& date, DateLayout layout);

// The year of `day` as at least four digits, with leading zeros.
std::string formatYear(std::chrono::sys_days day);

}  // namespace vitae
