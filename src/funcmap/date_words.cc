/*
 * Turns résumé dates into words and measures periods between them. Texts are read into
 * PartialDate, where a zero month or day marks a part not written, and the later steps choose
 * their precision by those zeros. Printing a date or range throws on unreadable text, while the
 * service length and the limit test return an empty text or false instead.
 */
#include "funcmap/date_words.h"

#include <string>

#include "resume/dates.h"

namespace vitae {
namespace {

using std::chrono::sys_days;

PartialDate readOrThrow(std::string_view text) {
  Result<PartialDate> date = readPartialDate(text);
  if (!date) throw dateError('b', text, date.error());
  return *date;
}

std::string_view presentWord(const Words& words) {
  return words.terms.find("Present")->second;
}

// The last day that `date` covers.
sys_days lastDay(const PartialDate& date) {
  using namespace std::chrono;
  year y(date.year);
  // Missing parts widen to the end of the period: 2023 gives 31 December 2023, and 2024-02 gives
  // 29 February 2024.
  if (date.month == 0) return sys_days(y / December / 31);
  if (date.day == 0) return sys_days(y / month(date.month) / last);
  return sys_days(y / month(date.month) / day(date.day));
}

PartialDate partialOf(sys_days day) {
  std::chrono::year_month_day date(day);
  return {static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
          static_cast<unsigned>(date.day())};
}

std::string counted(int count, std::string_view one, std::string_view many) {
  std::string text = std::to_string(count);
  text += ' ';
  text += count == 1 ? one : many;
  return text;
}

}  // namespace

Result<PartialDate> readPartialDate(std::string_view text) {
  Result<CalendarDate> date = readCalendarDate(text);
  if (!date) return date.error();
  PartialDate partial = partialOf(date->day);
  // A year-only date passes both tests, so a zero month always comes with a zero day.
  if (date->precision != DatePrecision::Day) partial.day = 0;
  if (date->precision == DatePrecision::Year) partial.month = 0;
  return partial;
}

std::string dateInWords(std::string_view text, const Words& words,
                        DateLayout layout) {
  if (isOpenDate(text)) return std::string(presentWord(words));
  // Read before the layout is looked at, so a bad text throws even under DateLayout::None.
  PartialDate date = readOrThrow(text);
  // A date that reads starts with its year's four digits, which are what
  // the year prints as.
  std::string year(text.substr(0, 4));
  switch (layout) {
    case DateLayout::None:
      return "";
    case DateLayout::Year:
      return year;
    case DateLayout::MonthYear:
      // Must come before the lookup below, where month 1 is entry 0 and month 0 would index out of
      // range.
      if (date.month == 0) return year;
      return std::string(words.months[date.month - 1]) + ' ' + year;
  }
  return "";
}

std::string dateRangeInWords(std::string_view start, std::string_view end,
                             const Words& words, DateLayout layout) {
  if (start.empty() && end.empty()) return "";
  std::string last = dateInWords(end, words, layout);
  if (start.empty()) return last;
  std::string first = dateInWords(start, words, layout);
  if (first.empty()) return last;
  // Under DateLayout::Year, 2019-03 to 2019-11 gives just "2019".
  if (last.empty() || first == last) return first;
  return first + " – " + last;
}

std::string serviceLengthInWords(std::string_view start, std::string_view end,
                                 const Words& words, sys_days today) {
  if (isOpenDate(start)) return "";
  Result<PartialDate> from = readPartialDate(start);
  if (!from) return "";
  Result<PartialDate> to = isOpenDate(end)
                               ? Result<PartialDate>(partialOf(today))
                               : readPartialDate(end);
  if (!to) return "";
  if (from->month == 0 || to->month == 0) {
    int years = to->year - from->year;
    if (years <= 0) return "";
    return counted(years, words.year, words.years);
  }
  // Days are ignored and both end months count: 2019-05 to 2021-07 is 24 + 7 - 5 + 1 = 27, so 2
  // years and 3 months. The casts keep the subtraction signed when the end month is the smaller.
  int months = (to->year - from->year) * 12 + static_cast<int>(to->month) -
               static_cast<int>(from->month) + 1;
  if (months <= 0) return "";
  std::string length;
  if (months >= 12) length = counted(months / 12, words.year, words.years);
  if (months % 12 != 0) {
    if (!length.empty()) length += ' ';
    length += counted(months % 12, words.month, words.months_unit);
  }
  return length;
}

bool endsAfter(std::string_view end, std::string_view limit) {
  if (isOpenDate(end)) return true;
  Result<PartialDate> last = readPartialDate(end);
  Result<PartialDate> cut = readPartialDate(limit);
  if (!last || !cut) return false;
  PartialDate cut_day = *cut;
  // The limit widens to its first day, unlike the end: end 2020 against limit 2020 compares 31
  // December with 1 January and is true.
  if (cut_day.month == 0) cut_day.month = 1;
  if (cut_day.day == 0) cut_day.day = 1;
  return lastDay(*last) > lastDay(cut_day);
}

}  // namespace vitae
