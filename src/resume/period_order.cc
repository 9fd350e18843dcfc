#include "resume/period_order.h"

#include <chrono>
#include <optional>
#include <type_traits>

#include "resume/dates.h"

namespace vitae {
namespace {

using std::chrono::sys_days;
using std::chrono::year_month_day;

template <class T>
struct ListOf {
  using Element = void;
};
template <class T>
struct ListOf<std::vector<T>> {
  using Element = T;
};

// `date`'s day cut down to `precision`: its year's or month's first day.
sys_days cutTo(const CalendarDate& date, DatePrecision precision) {
  year_month_day ymd(date.day);
  switch (precision) {
    case DatePrecision::Year:
      return sys_days(ymd.year() / std::chrono::January / 1);
    case DatePrecision::Month:
      return sys_days(ymd.year() / ymd.month() / 1);
    case DatePrecision::Day:
      break;
  }
  return date.day;
}

// Day, month and year in the order of increasing coarseness.
DatePrecision coarser(DatePrecision a, DatePrecision b) {
  return static_cast<int>(a) > static_cast<int>(b) ? a : b;
}

bool endsBeforeStart(std::string_view start, std::string_view end) {
  std::optional<CalendarDate> from = calendarDate(start);
  std::optional<CalendarDate> to = calendarDate(end);
  if (!from || !to) return false;
  DatePrecision precision = coarser(from->precision, to->precision);
  return cutTo(*to, precision) < cutTo(*from, precision);
}

// Adds `record`, the one at `index` of the list `key`, to `found` when it
// ends before it starts; its place is spelt out only then.
template <Record T>
void checkRecord(const T& record, std::string_view key, std::size_t index,
                 std::vector<BackwardPeriod>& found) {
  std::string_view start, end;
  forEachField<T>([&](const auto& field) {
    using Member = typename std::decay_t<decltype(field)>::Member;
    if constexpr (std::is_same_v<Member, std::string_view>) {
      if (field.text != FieldText::Date) return;
      if (field.key == "startDate") start = record.*field.member;
      if (field.key == "endDate") end = record.*field.member;
    }
  });
  if (endsBeforeStart(start, end)) {
    found.push_back(
        {std::string(key) + "[" + std::to_string(index) + "]", start, end});
  }
}

}  // namespace

std::vector<BackwardPeriod> backwardPeriods(const Resume& resume) {
  std::vector<BackwardPeriod> found;
  forEachField<Resume>([&](const auto& field) {
    using Member = typename std::decay_t<decltype(field)>::Member;
    using Element = typename ListOf<Member>::Element;
    if constexpr (Record<Element>) {
      const Member& list = resume.*field.member;
      for (std::size_t i = 0; i < list.size(); ++i) {
        checkRecord(list[i], field.key, i, found);
      }
    }
  });
  return found;
}

}  // namespace vitae
