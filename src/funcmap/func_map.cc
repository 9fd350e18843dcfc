#include "funcmap/func_map.h"


#include <fmt/format.h>

#include <chrono>
#include <ctime>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "funcmap/date_words.h"
#include "funcmap/links.h"
#include "funcmap/words.h"
#include "view/resume_view.h"
#include "resume/collate.h"
#include "resume/dates.h"

namespace vitae {
namespace {

using engine::FuncMap;
using engine::Function;
using engine::List;
using engine::Value;
using Args = std::span<const Value>;
using std::chrono::sys_days;

[[noreturn]] void wrongArgument(std::size_t i, std::string_view want,
                                const Value& got) {
  throw std::invalid_argument(
      fmt::format("wrong type for argument {}: want {}, got {}", i + 1, want,
                  engine::typeName(got)));
}

std::string_view textArg(Args args, std::size_t i) {
  if (args[i].kind() != Value::Kind::Text) wrongArgument(i, "text", args[i]);
  return args[i].asText();
}

// A list argument; null stands for an absent list and gives nullptr.
const List* listArg(Args args, std::size_t i, std::string_view want) {
  if (args[i].isNull()) return nullptr;
  if (args[i].kind() != Value::Kind::List) wrongArgument(i, want, args[i]);
  return &args[i].asList();
}

// Both texts read as calendar dates, or nullopt when either is empty or does
// not read.
std::optional<std::pair<sys_days, sys_days>> readBoth(std::string_view first,
                                                      std::string_view second) {
  if (first.empty() || second.empty()) return std::nullopt;
  std::optional<CalendarDate> first_day = calendarDate(first);
  if (!first_day) return std::nullopt;
  std::optional<CalendarDate> second_day = calendarDate(second);
  if (!second_day) return std::nullopt;
  return std::pair(first_day->day, second_day->day);
}

// "current" has no meaning here: in any letter case it does not read.
Value isBefore(Args args) {
  auto days = readBoth(textArg(args, 0), textArg(args, 1));
  return Value(days && days->first < days->second);
}

// Only the exact lower-case "current" (or "present" in any letter case),
// and only as the first argument, counts as ongoing.
Value isAfter(Args args) {
  std::string_view first = textArg(args, 0);
  std::string_view second = textArg(args, 1);
  if (first == "current" || isPresent(first)) return Value(true);
  auto days = readBoth(first, second);
  return Value(days && days->first > days->second);
}

// formatDate(date, layout) for the text `date` was read from: the digits
// are taken as written, which is what formatDate() prints for the years
// 0000 to 9999 that four digits give.
std::string formatDateText(std::string_view text, const CalendarDate& date,
                           DateLayout layout) {
  std::string_view year = text.substr(0, 4);
  if (layout == DateLayout::None) return "";
  if (layout == DateLayout::Year || date.precision == DatePrecision::Year) {
    return std::string(year);
  }
  std::string formatted(text.substr(5, 2));
  formatted += '/';
  formatted += year;
  return formatted;
}

bool takesOneArgument(const Function& f) {
  return f.call && (f.arity == 1 || f.arity == -1);
}

Value printDate(DateLayout layout, const std::weak_ptr<const FuncMap>& table,
                const FuncMap* table_itself, Args args) {
  std::string_view text = textArg(args, 0);
  if (isOpenDate(text)) return Value("Current");
  std::optional<CalendarDate> date = calendarDate(text);
  if (!date) throw dateError('9', text, readCalendarDate(text).error());
  // Only whether the table is gone is asked: locking it would count a
  // reference that every thread running the template shares.
  if (table.expired()) return Value("");
  const FuncMap* funcs = table_itself;
  auto escape = funcs->find("escape");
  if (escape == funcs->end() || !takesOneArgument(escape->second)) {
    return Value("");
  }
  const Value formatted(formatDateText(text, *date, layout));
  Value escaped = escape->second.call(Args(&formatted, 1));
  if (escaped.kind() != Value::Kind::Text) return Value("");
  return escaped;
}

// The positions of a list of Work records, in order.
std::vector<const Work*> positionsOf(Args args) {
  const List* list = listArg(args, 0, "list of Work");
  std::vector<const Work*> positions;
  if (list != nullptr) {
    positions.reserve(list->size());
    for (const Value& item : *list) {
      // The list keeps each record alive for the whole call.
      const Work* position = item.as<Work>().get();
      if (position == nullptr) wrongArgument(0, "list of Work", item);
      positions.push_back(position);
    }
  }
  return positions;
}

// collate: the employers of a list of Work records. The records point into
// the positions of the input list, so the result keeps that list (and
// through it the positions' owners) alive.
Value collateWork(Args args) {
  std::vector<const Work*> positions = positionsOf(args);
  struct Collated {
    Value input;
    std::vector<CollatedWork> records;
  };
  auto collated = std::make_shared<const Collated>(
      Collated{args[0], collate(std::span<const Work* const>(positions))});
  List result;
  result.reserve(collated->records.size());
  for (const CollatedWork& record : collated->records) {
    result.push_back(Value::recordIn(collated, record));
  }
  return Value(std::move(result));
}

// The text of `period`'s accessor `name`, or nullopt when it has none.
std::optional<std::string> periodDate(const Value& period,
                                      std::string_view name) {
  std::optional<Value> date = period.field(name);
  if (!date || date->kind() != Value::Kind::Text) return std::nullopt;
  return std::string(date->asText());
}

// The texts of a period's StartDate and EndDate accessors: read in place
// for the two record types that have them most, through field() for
// others. Returns false when the record lacks either.
bool periodTexts(const Value& period, std::string& start_text,
                 std::string& end_text, std::string_view& start,
                 std::string_view& end) {
  if (std::shared_ptr<const Work> work = period.as<Work>()) {
    start = work->StartDate();
    end = work->EndDate();
    return true;
  }
  if (std::shared_ptr<const CollatedWork> work = period.as<CollatedWork>()) {
    start = work->StartDate();
    end = work->EndDate();
    return true;
  }
  std::optional<std::string> start_date = periodDate(period, "StartDate");
  std::optional<std::string> end_date = periodDate(period, "EndDate");
  if (!start_date || !end_date) return false;
  start_text = std::move(*start_date);
  end_text = std::move(*end_date);
  start = start_text;
  end = end_text;
  return true;
}

// Differences are counted exactly over the whole range of readable dates.
Value timeDiff(Args args) {
  std::string start_text, end_text;
  std::string_view start, end;
  if (!periodTexts(args[0], start_text, end_text, start, end)) {
    wrongArgument(0, "a record with StartDate and EndDate", args[0]);
  }
  auto days = readBoth(start, end);
  if (!days) return Value("");
  long long count = (days->second - days->first).count();
  long long number = count < 365 ? count / 30 : count / 365;
  std::string text = std::to_string(number);
  text += count < 365 ? " month" : " year";
  if (number > 1) text += 's';
  return Value(std::move(text));
}

int localYear() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

Value year(Args args) {
  std::string_view text = textArg(args, 0);
  if (isOpenDate(text)) return Value(std::to_string(localYear()));
  return Value(formatYear(readDateOrThrow(text, 'a')));
}

Value join(Args args) {
  const List* list = listArg(args, 0, "list of texts");
  std::string joined;
  if (list != nullptr) {
    for (std::size_t i = 0; i < list->size(); ++i) {
      const Value& item = (*list)[i];
      if (item.kind() != Value::Kind::Text) {
        wrongArgument(0, "list of texts", item);
      }
      if (i > 0) joined += ". ";
      joined += item.asText();
    }
  }
  joined += '.';
  return Value(std::move(joined));
}

// Keeps the ASCII digits byte by byte, which is what the pattern [^\d]
// removes around them; bytes of other scripts and of broken UTF-8 go.
Value numbers(Args args) {
  std::string_view text = textArg(args, 0);
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return Value(std::move(digits));
}

// --- Functions of the styles that print in the résumé's language. ---

const Words& languageArg(Args args, std::size_t i) {
  std::string_view code = textArg(args, i);
  const Words* words = wordsFor(code);
  if (words == nullptr) {
    throw std::invalid_argument(fmt::format("unknown language \"{}\"", code));
  }
  return *words;
}

// The start and end texts of a period argument, viewed where periodTexts()
// finds them; `kept` holds them when it copies them.
std::pair<std::string_view, std::string_view> periodArg(
    Args args, std::size_t i, std::pair<std::string, std::string>& kept) {
  std::string_view start, end;
  if (!periodTexts(args[i], kept.first, kept.second, start, end)) {
    wrongArgument(i, "a record with StartDate and EndDate", args[i]);
  }
  return {start, end};
}

Value words(Args args) {
  engine::Map terms;
  for (const auto& [key, word] : languageArg(args, 0).terms) {
    terms.emplace(key, Value(word));
  }
  return Value(std::move(terms));
}

Value dateWords(DateLayout layout, Args args) {
  return Value(dateInWords(textArg(args, 1), languageArg(args, 0), layout));
}

Value dateRange(DateLayout layout, Args args) {
  const Words& language = languageArg(args, 0);
  std::pair<std::string, std::string> kept;
  auto [start, end] = periodArg(args, 1, kept);
  return Value(dateRangeInWords(start, end, language, layout));
}

Value serviceLength(sys_days today, Args args) {
  const Words& language = languageArg(args, 0);
  std::pair<std::string, std::string> kept;
  auto [start, end] = periodArg(args, 1, kept);
  return Value(serviceLengthInWords(start, end, language, today));
}

Value ongoing(Args args) { return Value(isOpenDate(textArg(args, 0))); }

// Whether two texts are equal when ASCII letters are compared without
// their case ("LinkedIn", "linkedin").
Value equalFold(Args args) {
  std::string_view a = textArg(args, 0);
  std::string_view b = textArg(args, 1);
  return Value(equalAsciiFold(a, b));
}

Value endsAfterLimit(Args args) {
  return Value(endsAfter(textArg(args, 0), textArg(args, 1)));
}

// Appends the non-empty texts of `part` (a text, a number, null, or a list
// of those) to `kept`.
void collectParts(const Value& part, std::size_t i,
                  std::vector<std::string>& kept) {
  switch (part.kind()) {
    case Value::Kind::Null:
      return;
    case Value::Kind::Text:
      if (!part.asText().empty()) kept.emplace_back(part.asText());
      return;
    case Value::Kind::Number:
      kept.push_back(engine::toText(part));
      return;
    case Value::Kind::List:
      for (const Value& item : part.asList()) {
        if (item.kind() == Value::Kind::List) {
          wrongArgument(i, "texts or lists of texts", item);
        }
        collectParts(item, i, kept);
      }
      return;
    default:
      wrongArgument(i, "texts or lists of texts", part);
  }
}

Value joinNonEmpty(Args args) {
  if (args.empty()) {
    throw std::invalid_argument("joinNonEmpty needs a separator");
  }
  std::string_view separator = textArg(args, 0);
  std::vector<std::string> kept;
  for (std::size_t i = 1; i < args.size(); ++i) {
    collectParts(args[i], i, kept);
  }
  std::string joined;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) joined += separator;
    joined += kept[i];
  }
  return Value(std::move(joined));
}

Value enclose(Args args) {
  std::string_view text = textArg(args, 1);
  if (text.empty()) return Value("");
  std::string enclosed(textArg(args, 0));
  enclosed += text;
  enclosed += textArg(args, 2);
  return Value(std::move(enclosed));
}

Value linkUrl(Args args) { return Value(safeLinkUrl(textArg(args, 0))); }

Value phoneUrl(Args args) { return Value(telephoneUrl(textArg(args, 0))); }

// An interest is a text or an object with "name" and "keywords".
Value asInterest(Args args) {
  Value name("");
  Value keywords{List{}};
  if (args[0].kind() == Value::Kind::Text ||
      args[0].kind() == Value::Kind::Number) {
    name = Value(engine::toText(args[0]));
  } else if (args[0].kind() == Value::Kind::Map) {
    const engine::Map& object = args[0].asMap();
    if (auto found = object.find("name");
        found != object.end() && found->second.kind() == Value::Kind::Text) {
      name = found->second;
    }
    if (auto found = object.find("keywords");
        found != object.end() && found->second.kind() == Value::Kind::List) {
      keywords = found->second;
    }
  } else if (!args[0].isNull()) {
    wrongArgument(0, "a text or an object", args[0]);
  }
  return Value(engine::Map{{"Name", name}, {"Keywords", keywords}});
}

sys_days localToday() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return sys_days(std::chrono::year(local.tm_year + 1900) /
                  std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)) /
                  std::chrono::day(static_cast<unsigned>(local.tm_mday)));
}

}  // namespace

std::shared_ptr<FuncMap> funcMap(DateLayout layout,
                                 std::optional<sys_days> today) {
  auto table = std::make_shared<FuncMap>();
  std::weak_ptr<const FuncMap> self = table;
  FuncMap& funcs = *table;
  funcs["isBefore"] = Function{2, isBefore};
  funcs["isAfter"] = Function{2, isAfter};
  funcs["date"] = Function{1, [layout, self, itself = table.get()](Args args) {
                             return printDate(layout, self, itself, args);
                           }};
  funcs["collate"] = Function{1, collateWork};
  funcs["timeDiff"] = Function{1, timeDiff};
  funcs["year"] = Function{1, year};
  funcs["join"] = Function{1, join};
  funcs["numbers"] = Function{1, numbers};
  sys_days day = today ? *today : localToday();
  funcs["words"] = Function{1, words};
  // Dates in words are written as precisely as the résumé gives them,
  // whatever the layout of "date".
  funcs["dateWords"] = Function{
      2, [](Args args) { return dateWords(DateLayout::MonthYear, args); }};
  funcs["dateRange"] = Function{
      2, [](Args args) { return dateRange(DateLayout::MonthYear, args); }};
  funcs["serviceLength"] =
      Function{2, [day](Args args) { return serviceLength(day, args); }};
  funcs["endsAfter"] = Function{2, endsAfterLimit};
  funcs["ongoing"] = Function{1, ongoing};
  funcs["equalFold"] = Function{2, equalFold};
  funcs["joinNonEmpty"] = Function{-1, joinNonEmpty};
  funcs["enclose"] = Function{3, enclose};
  funcs["linkUrl"] = Function{1, linkUrl};
  funcs["phoneUrl"] = Function{1, phoneUrl};
  funcs["asInterest"] = Function{1, asInterest};
  return table;
}

}  // namespace vitae
