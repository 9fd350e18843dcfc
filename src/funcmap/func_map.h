// The table of functions that the résumé templates call: date comparison
// and printing, lengths of service, collation of the work history, joining
// of highlight lines and the digits of a telephone number. Each rendering
// builds its own table; nothing in it is shared with other tables.
#pragma once

#include <memory>

#include "engine/value.h"
#include "resume/date_layout.h"

namespace vitae {

// Returns a new table with isBefore, isAfter, date, collate, timeDiff, year,
// join and numbers. The caller adds "escape" (and "config") afterwards:
// `date` looks "escape" up in this very table each time it runs, and prints
// the empty text while the table holds no escape taking one text, or once
// the table is gone. `date` prints calendar dates in `layout`, a month or
// a year only as far as it goes.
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
std::shared_ptr<engine::FuncMap> funcMap(DateLayout layout);

}  // namespace vitae
