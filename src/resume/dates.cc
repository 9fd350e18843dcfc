#include "resume/dates.h"

#include <fmt/format.h>

#include <optional>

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

// `year` as at least four characters, a minus sign counting as one
// ("-001"), written backwards from `end`; returns where it starts.
char* writeYear(char* end, int year) {
  unsigned magnitude =
      year < 0 ? 0u - static_cast<unsigned>(year) : static_cast<unsigned>(year);
  char* at = writeDigits(end, magnitude, year < 0 ? 3 : 4);
  if (year < 0) *--at = '-';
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

// The day year-month-day of the proleptic Gregorian calendar, counted in
// eras of 400 years (146097 days) so that no table is needed.
sys_days dayOf(unsigned year, unsigned month, unsigned day) {
  int y = static_cast<int>(year) - (month <= 2 ? 1 : 0);
  int era = (y >= 0 ? y : y - 399) / 400;
  unsigned year_of_era = static_cast<unsigned>(y - era * 400);
  unsigned day_of_year =
      (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  unsigned day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return sys_days(
      std::chrono::days(era * 146097 + static_cast<int>(day_of_era) - 719468));
}

// The year and month of a day, the inverse of dayOf.
void yearMonthOf(sys_days date, int& year, unsigned& month) {
  int z = static_cast<int>(date.time_since_epoch().count()) + 719468;
  int era = (z >= 0 ? z : z - 146096) / 146097;
  unsigned day_of_era = static_cast<unsigned>(z - era * 146097);
  unsigned year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 -
                          day_of_era / 146096) /
                         365;
  unsigned day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  unsigned shifted_month = (5 * day_of_year + 2) / 153;
  month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  year = static_cast<int>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0);
}

constexpr const char* kWrongForm = "wrong form";
constexpr const char* kTextLeftOver = "text left over";

// What readCalendarDate() reads, with the fault (a static text) left in
// `fault` instead of an Error, so that the common case allocates nothing.
CalendarDate readParts(std::string_view text, const char*& fault) {
  // YYYY-MM-DD at the start of the text (what follows is reported below),
  // else YYYY-MM or YYYY as the whole text.
  auto digit = [&](std::size_t i) { return isAsciiDigit(text[i]); };
  std::size_t size = text.size();
  DatePrecision precision = DatePrecision::Day;
  bool has_year =
      size >= kYearLength && digit(0) && digit(1) && digit(2) && digit(3);
  bool has_month = has_year && size >= kMonthLength && text[4] == '-' &&
                   digit(5) && digit(6);
  if (has_month && size >= kDateLength && text[7] == '-' && digit(8) &&
      digit(9)) {
    precision = DatePrecision::Day;
  } else if (has_month && size == kMonthLength) {
    precision = DatePrecision::Month;
  } else if (has_year && size == kYearLength) {
    precision = DatePrecision::Year;
  } else {
    fault = kWrongForm;
    return {};
  }
  unsigned year = twoDigitsAt(text, 0) * 100 + twoDigitsAt(text, 2);
  unsigned month = precision == DatePrecision::Year ? 1 : twoDigitsAt(text, 5);
  unsigned day = precision == DatePrecision::Day ? twoDigitsAt(text, 8) : 1;
  if (month < 1 || month > 12) {
    fault = "month out of range";
    return {};
  }
  if (day < 1 || day > daysInMonth(year, month)) {
    fault = "day out of range";
    return {};
  }
  if (text.size() > kDateLength) {
    fault = kTextLeftOver;
    return {};
  }
  return CalendarDate{dayOf(year, month, day), precision};
}

// readCalendarDate()'s fault, with `forms` named after a text of no form.
Status checkWithForms(std::string_view text, std::string_view forms) {
  const char* fault = nullptr;
  readParts(text, fault);
  if (fault == nullptr) return {};
  if (fault == kWrongForm || fault == kTextLeftOver) {
    return Error(fmt::format("{}; write {}", fault, forms));
  }
  return Error(fault);
}

}  // namespace

std::optional<CalendarDate> calendarDate(std::string_view text) {
  const char* fault = nullptr;
  CalendarDate date = readParts(text, fault);
  if (fault != nullptr) return std::nullopt;
  return date;
}

Result<CalendarDate> readCalendarDate(std::string_view text) {
  const char* fault = nullptr;
  CalendarDate date = readParts(text, fault);
  if (fault != nullptr) return Error(fault);
  return date;
}

Result<sys_days> readDate(std::string_view text) {
  const char* fault = nullptr;
  CalendarDate date = readParts(text, fault);
  if (fault != nullptr) return Error(fault);
  return date.day;
}

bool isCurrent(std::string_view text) { return isWord(text, kCurrent); }

bool isPresent(std::string_view text) { return isWord(text, kPresent); }

bool isOpenDate(std::string_view text) {
  return text.empty() || isCurrent(text) || isPresent(text);
}

Status checkDateText(std::string_view text) {
  if (isOpenDate(text)) return {};
  return checkWithForms(text, kDateForms);
}

Status checkCalendarDate(std::string_view text) {
  return checkWithForms(text, kCalendarDateForms);
}

DateError dateError(char number, std::string_view text, const Error& fault) {
  return DateError(
      fmt::format("{}. parsing {}: {}", number, text, fault.message()));
}

sys_days readDateOrThrow(std::string_view text, char number) {
  const char* fault = nullptr;
  CalendarDate date = readParts(text, fault);
  if (fault != nullptr) throw dateError(number, text, Error(fault));
  return date.day;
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
      int year = 0;
      unsigned month = 0;
      yearMonthOf(date.day, year, month);
      char buffer[24];
      char* end = buffer + sizeof buffer;
      char* at = writeYear(end, year);
      *--at = '/';
      at = writeDigits(at, month, 2);
      return std::string(at, end);
    }
  }
  return "";
}

std::string formatYear(sys_days day) {
  int year = 0;
  unsigned month = 0;
  yearMonthOf(day, year, month);
  char buffer[16];
  char* end = buffer + sizeof buffer;
  return std::string(writeYear(end, year), end);
}

}  // namespace vitae
