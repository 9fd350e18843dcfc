/*
 * Reads strict YYYY-MM-DD texts into calendar days, picks the earlier or later of two, and prints
 * days as years or months. The form is checked first, which lets the digit conversion run without
 * checks of its own. readDate() returns its faults as values, and readDateOrThrow() turns them
 * into a DateError tagged with the caller's character. The comparing functions test for open dates
 * before reading, because such texts would fail to parse.
 */
#include "funcmap/dates.h"

#include <fmt/format.h>

namespace vitae {
namespace {

using std::chrono::sys_days;

constexpr std::string_view kCurrent = "current";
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

// Whether the first ten characters of `text` are digits and hyphens laid out
// as YYYY-MM-DD.
bool hasDateForm(std::string_view text) {
  // Keeps the loop within the text. Longer texts pass here, so that readDate() can report the
  // excess itself.
  if (text.size() < kDateLength) return false;
  for (std::size_t i = 0; i < kDateLength; ++i) {
    bool want_hyphen = i == 4 || i == 7;
    if (want_hyphen ? text[i] != '-' : !isAsciiDigit(text[i])) return false;
  }
  return true;
}

}  // namespace

Result<sys_days> readDate(std::string_view text) {
  if (!hasDateForm(text)) return Error("wrong form");
  std::chrono::year year(digitsAt(text, 0, 4));
  std::chrono::month month(digitsAt(text, 5, 2));
  std::chrono::day day(digitsAt(text, 8, 2));
  // Tested before the whole date, which is also invalid for a bad month: "2021-13-01" is blamed on
  // the month, "2021-02-30" on the day.
  if (!month.ok()) return Error("month out of range");
  std::chrono::year_month_day date(year, month, day);
  if (!date.ok()) return Error("day out of range");
  // Comes last, so a bad month or day is reported ahead of trailing text.
  if (text.size() > kDateLength) return Error("text left over");
  return sys_days(date);
}

bool isCurrent(std::string_view text) {
  // Lower-casing can only turn a text into "current" when it is seven ASCII
  // letters: no other character lower-cases to one of these letters.
  if (text.size() != kCurrent.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kCurrent[i]) return false;
  }
  return true;
}

bool isOpenDate(std::string_view text) {
  return text.empty() || isCurrent(text);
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

// Returns a reference to one of its arguments, so the chosen string must outlive the use of the
// result. Equal days give `second`.
const std::string& earlier(const std::string& first,
                           const std::string& second) {
  if (isOpenDate(first)) return second;
  // The tags differ by argument, '3' and '4' here and '5' and '6' in later(), so the message tells
  // which text failed.
  sys_days first_day = readDateOrThrow(first, '3');
  if (isOpenDate(second)) return second;
  sys_days second_day = readDateOrThrow(second, '4');
  return first_day < second_day ? first : second;
}

const std::string& later(const std::string& first, const std::string& second) {
  // An open first date wins at once; `second` is then not read and cannot cause a throw.
  if (isOpenDate(first)) return first;
  sys_days first_day = readDateOrThrow(first, '5');
  if (isOpenDate(second)) return second;
  sys_days second_day = readDateOrThrow(second, '6');
  return first_day > second_day ? first : second;
}

std::string formatDate(sys_days day, DateLayout layout) {
  std::chrono::year_month_day date(day);
  switch (layout) {
    case DateLayout::None:
      return "";
    case DateLayout::Year:
      return formatYear(day);
    case DateLayout::MonthYear:
      return fmt::format("{:02}/{}", static_cast<unsigned>(date.month()),
                         formatYear(day));
  }
  return "";
}

std::string formatYear(sys_days day) {
  int year = static_cast<int>(std::chrono::year_month_day(day).year());
  // Pads to four digits, so the year 987 prints as "0987".
  return fmt::format("{:04}", year);
}

}  // namespace vitae
