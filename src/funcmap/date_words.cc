#include "funcmap/date_words.h"

#include <fmt/format.h>

#include "funcmap/dates.h"

namespace vitae {
namespace {

using std::chrono::sys_days;

bool allDigits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return !text.empty();
}

int number(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

bool equalsIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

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
  return fmt::format("{} {}", count, count == 1 ? one : many);
}

}  // namespace

Result<PartialDate> readPartialDate(std::string_view text) {
  if (text.size() == 4 && allDigits(text)) return PartialDate{number(text)};
  if (text.size() == 7 && text[4] == '-' && allDigits(text.substr(0, 4)) &&
      allDigits(text.substr(5))) {
    unsigned month = static_cast<unsigned>(number(text.substr(5)));
    if (month < 1 || month > 12) return Error("month out of range");
    return PartialDate{number(text.substr(0, 4)), month};
  }
  Result<sys_days> day = readDate(text);
  if (!day) return day.error();
  return partialOf(*day);
}

bool isOngoing(std::string_view text) {
  return text.empty() || equalsIgnoringCase(text, "current") ||
         equalsIgnoringCase(text, "present");
}

std::string dateInWords(std::string_view text, const Words& words,
                        DateLayout layout) {
  if (isOngoing(text)) return std::string(presentWord(words));
  PartialDate date = readOrThrow(text);
  std::string year = fmt::format("{:04}", date.year);
  switch (layout) {
    case DateLayout::None:
      return "";
    case DateLayout::Year:
      return year;
    case DateLayout::MonthYear:
      if (date.month == 0) return year;
      return fmt::format("{} {}", words.months[date.month - 1], year);
  }
  return "";
}

std::string dateRangeInWords(std::string_view start, std::string_view end,
                             const Words& words, DateLayout layout) {
  if (start.empty() && end.empty()) return "";
  std::string last = dateInWords(end, words, layout);
  if (start.empty()) return last;
  std::string first = dateInWords(start, words, layout);
  if (first.empty() || first == last) return first.empty() ? last : first;
  if (last.empty()) return first;
  return first + " – " + last;
}

std::string serviceLengthInWords(std::string_view start, std::string_view end,
                                 const Words& words, sys_days today) {
  if (isOngoing(start)) return "";
  Result<PartialDate> from = readPartialDate(start);
  if (!from) return "";
  Result<PartialDate> to = isOngoing(end)
                               ? Result<PartialDate>(partialOf(today))
                               : readPartialDate(end);
  if (!to) return "";
  if (from->month == 0 || to->month == 0) {
    int years = to->year - from->year;
    if (years <= 0) return "";
    return counted(years, words.year, words.years);
  }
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
  if (isOngoing(end)) return true;
  Result<PartialDate> last = readPartialDate(end);
  Result<PartialDate> cut = readPartialDate(limit);
  if (!last || !cut) return false;
  PartialDate cut_day = *cut;
  if (cut_day.month == 0) cut_day.month = 1;
  if (cut_day.day == 0) cut_day.day = 1;
  return lastDay(*last) > lastDay(cut_day);
}

}  // namespace vitae
