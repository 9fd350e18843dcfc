// The table of functions that the résumé templates call: date comparison
// and printing, lengths of service, collation of the work history, joining
// of highlight lines and the digits of a telephone number. Each rendering
// builds its own table; nothing in it is shared with other tables.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "engine/value.h"
#include "resume/date_layout.h"

namespace vitae {

// Returns a new table with isBefore, isAfter, date, collate, timeDiff, year,
// join and numbers, and the functions of the styles that print in the
// résumé's language (below). The caller adds "escape" (and "config")
// afterwards: `date` looks "escape" up in this very table each time it runs,
// and prints the empty text while the table holds no escape taking one text, or
// once the table is gone (which must not happen while it runs). `date` prints
// calendar dates in `layout`, a month or a year only as far as it goes.
//
// Dates are read by the rules of resume/dates.h: full, month and year
// forms, a month or year standing for its first day. `date` and `year`
// take every open date as ongoing; `isAfter` only the exact "current" and
// "present" in any letter case, as its first argument; `isBefore` and
// `timeDiff` none.
//
// Failures are thrown (and reported by the engine as call errors): `date`
// throws DateError "9. parsing <text>: <fault>", `year` "a. parsing ...",
// `collate` the failures of collate(); every function throws
// std::invalid_argument for arguments of the wrong kind. The other
// functions answer false or the empty text for dates they cannot read.
//
// The language functions take a language code ("en", "de", "fr", "es") as
// their first argument and throw std::invalid_argument for any other:
//   words LANG              a map of the language's fixed words by key
//                           (Experience, Present, Courses...; words.h)
//   dateWords LANG DATE     a date in words, as precise as it is written
//                           (month and year, or the year), whatever
//                           `layout` is (date_words.h);
//                           throws DateError "b. parsing ..." for a date
//                           that does not read, as dateRange does
//   dateRange LANG PERIOD   a record's StartDate to EndDate in words
//   serviceLength LANG PERIOD  its length in words, an ongoing period
//                           counted to `today` (the local clock's day when
//                           absent); "" when it cannot be told
// and, without a language:
//   endsAfter END LIMIT     whether a period ending at END reaches past
//                           LIMIT (date_words.h)
//   ongoing DATE            whether DATE is the open end of a period
//   equalFold A B           whether A and B are equal, ASCII letters
//                           compared without their case
//   joinNonEmpty SEP PARTS...  the non-empty texts among PARTS (texts,
//                           numbers, lists of them) joined by SEP
//   enclose OPEN TEXT CLOSE  TEXT between OPEN and CLOSE, or "" when
//                           TEXT is empty
//   linkUrl TEXT, phoneUrl TEXT  link targets (links.h)
//   asInterest ITEM         a text or an object {"name", "keywords"} as a
//                           map with Name (text) and Keywords (list)
std::shared_ptr<engine::FuncMap> funcMap(
    DateLayout layout,
    std::optional<std::chrono::sys_days> today = std::nullopt);

}  // namespace vitae
