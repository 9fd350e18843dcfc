#include "resume/dates.h"

#include <fmt/format.h>

namespace vitae {
namespace {

using std::chrono::sys_days;

constexpr std::string_view kCurrent = "current";
constexpr std::string_view kPresent = "present";
constexpr std::size_t kDateLength = 10;  // YYYY-MM-DD

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// The value of the two ASCII digits at text[pos], which the caller has
// checked.
unsigned twoDigitsAt(std::string_view text, std::size_t pos) {
  return static_cast<unsigned>(text[pos] - '0') * 10 +
         static_cast<unsigned>(text[pos + 1] - '0');
}

// Whether text[0, length) is digits and hyphens laid out as the start of
// YYYY-MM-DD, for a length of 4, 7 or 10 that the text has.
bool hasForm(std::string_view text, std::size_t length) {
  auto digits = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      if (!isAsciiDigit(text[i])) return false;
    }
    return true;
  };
  if (!digits(0, 4)) return false;
  if (length == 4) return true;
  if (text[4] != '-' || !digits(5, 7)) return false;
  if (length == 7) return true;
  return text[7] == '-' && digits(8, 10);
}

bool isLeapYear(unsigned year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

unsigned daysInMonth(unsigned year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30,
                                       31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// `value` in decimal, written backwards from `end`, zero-padded to `width`
// digits; returns where the digits start.
char* writeDigits(char* end, unsigned value, int width) {
  char* at = end;
  do {
    *--at = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (end - at < width) *--at = '0';
  return at;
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
  if (text.size() >= kDateLength && hasForm(text, kDateLength)) {
    precision = DatePrecision::Day;
  } else if (text.size() == kMonthLength && hasForm(text, kMonthLength)) {
    precision = DatePrecision::Month;
  } else if (text.size() == kYearLength && hasForm(text, kYearLength)) {
    precision = DatePrecision::Year;
  } else {
    return Error("wrong form");
  }
  unsigned year = twoDigitsAt(text, 0) * 100 + twoDigitsAt(text, 2);
  unsigned month = precision == DatePrecision::Year ? 1 : twoDigitsAt(text, 5);
  unsigned day = precision == DatePrecision::Day ? twoDigitsAt(text, 8) : 1;
  if (month < 1 || month > 12) return Error("month out of range");
  if (day < 1 || day > daysInMonth(year, month)) {
    return Error("day out of range");
  }
  if (text.size() > kDateLength) return Error("text left over");
  std::chrono::year_month_day date{std::chrono::year(static_cast<int>(year)),
                                   std::chrono::month(month),
                                   std::chrono::day(day)};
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

std::string_view earlier(std::string_view first, std::string_view second) {
  if (isOpenDate(first)) return second;
  sys_days first_day = readDateOrThrow(first, '3');
  if (isOpenDate(second)) return second;
  sys_days second_day = readDateOrThrow(second, '4');
  return first_day < second_day ? first : second;
}

std::string_view later(std::string_view first, std::string_view second) {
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
    case DateLayout::MonthYear: {
      if (date.precision == DatePrecision::Year) return formatYear(date.day);
      std::chrono::year_month_day day(date.day);
      std::string year = formatYear(date.day);
      char month[2];
      writeDigits(month + 2, static_cast<unsigned>(day.month()), 2);
      std::string text(month, 2);
      text += '/';
      text += year;
      return text;
    }
  }
  return "";
}

std::string formatYear(sys_days day) {
  int year = static_cast<int>(std::chrono::year_month_day(day).year());
  // At least four characters, a minus sign counting as one ("-001").
  char buffer[16];
  char* end = buffer + sizeof buffer;
  unsigned magnitude =
      year < 0 ? 0u - static_cast<unsigned>(year) : static_cast<unsigned>(year);
  char* at = writeDigits(end, magnitude, year < 0 ? 3 : 4);
  if (year < 0) *--at = '-';
  return std::string(at, end);
}

}  // namespace vitae
