#include "resume/dates.h"

#include <fmt/format.h>

namespace vitae {
namespace {

using std::chrono::sys_days;

constexpr std::string_view kCurrent = "current";
constexpr std::string_view kPresent = "present";
constexpr std::size_t kDateLength = 10;  // YYYY-MM-DD

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// The value of the ASCII digits text[pos, pos + count), which the caller has
// checked.
int digitsAt(std::string_view text, std::size_t pos, std::size_t count) {
  int value = 0;
  for (std::size_t i = pos; i < pos + count; ++i)
    value = value * 10 + (text[i] - '0');
  return value;
}

// Whether the first `length` characters of `text` are digits and hyphens
// laid out as the start of YYYY-MM-DD.
bool hasForm(std::string_view text, std::size_t length) {
  if (text.size() < length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    bool want_hyphen = i == 4 || i == 7;
    if (want_hyphen ? text[i] != '-' : !isAsciiDigit(text[i])) return false;
  }
  return true;
}

// Whether `text` is `word` (lower-case ASCII letters) in any letter case.
// Lower-casing can only turn a text into such a word when it is ASCII
// letters of the same length: no other character lower-cases to one.
bool isWord(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

constexpr std::size_t kMonthLength = 7;  // YYYY-MM
constexpr std::size_t kYearLength = 4;   // YYYY

}  // namespace

Result<CalendarDate> readCalendarDate(std::string_view text) {
  DatePrecision precision = DatePrecision::Day;
  if (hasForm(text, kDateLength)) {
    precision = DatePrecision::Day;
  } else if (text.size() == kMonthLength && hasForm(text, kMonthLength)) {
    precision = DatePrecision::Month;
  } else if (text.size() == kYearLength && hasForm(text, kYearLength)) {
    precision = DatePrecision::Year;
  } else {
    return Error("wrong form");
  }
  std::chrono::year year(digitsAt(text, 0, 4));
  std::chrono::month month(
      precision == DatePrecision::Year ? 1 : digitsAt(text, 5, 2));
  std::chrono::day day(precision == DatePrecision::Day ? digitsAt(text, 8, 2)
                                                       : 1);
  if (!month.ok()) return Error("month out of range");
  std::chrono::year_month_day date(year, month, day);
  if (!date.ok()) return Error("day out of range");
  if (text.size() > kDateLength) return Error("text left over");
  return CalendarDate{sys_days(date), precision};
}

Result<sys_days> readDate(std::string_view text) {
  Result<CalendarDate> date = readCalendarDate(text);
  if (!date) return date.error();
  return date->day;
}

bool isCurrent(std::string_view text) { return isWord(text, kCurrent); }

bool isPresent(std::string_view text) { return isWord(text, kPresent); }

bool isOpenDate(std::string_view text) {
  return text.empty() || isCurrent(text) || isPresent(text);
}

Status checkDateText(std::string_view text) {
  if (isOpenDate(text)) return {};
  Result<CalendarDate> date = readCalendarDate(text);
  if (!date) return date.error();
  return {};
}

DateError dateError(char number, std::string_view text, const Error& fault) {
  return DateError(
      fmt::format("{}. parsing {}: {}", number, text, fault.message()));
}

sys_days readDateOrThrow(std::string_view text, char number) {
  Result<sys_days> day = readDate(text);
  if (!day) throw dateError(number, text, day.error());
  return *day;
}

const std::string& earlier(const std::string& first,
                           const std::string& second) {
  if (isOpenDate(first)) return second;
  sys_days first_day = readDateOrThrow(first, '3');
  if (isOpenDate(second)) return second;
  sys_days second_day = readDateOrThrow(second, '4');
  return first_day < second_day ? first : second;
}

const std::string& later(const std::string& first, const std::string& second) {
  if (isOpenDate(first)) return first;
  sys_days first_day = readDateOrThrow(first, '5');
  if (isOpenDate(second)) return second;
  sys_days second_day = readDateOrThrow(second, '6');
  return first_day > second_day ? first : second;
}

std::string formatDate(const CalendarDate& date, DateLayout layout) {
  switch (layout) {
    case DateLayout::None:
      return "";
    case DateLayout::Year:
      return formatYear(date.day);
    case DateLayout::MonthYear:
      if (date.precision == DatePrecision::Year) return formatYear(date.day);
      return fmt::format(
          "{:02}/{}",
          static_cast<unsigned>(std::chrono::year_month_day(date.day).month()),
          formatYear(date.day));
  }
  return "";
}

std::string formatYear(sys_days day) {
  int year = static_cast<int>(std::chrono::year_month_day(day).year());
  return fmt::format("{:04}", year);
}

}  // namespace vitae
