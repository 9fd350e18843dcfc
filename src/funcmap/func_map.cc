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

#include "output/resume_view.h"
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
  Result<sys_days> first_day = readDate(first);
  if (!first_day) return std::nullopt;
  Result<sys_days> second_day = readDate(second);
  if (!second_day) return std::nullopt;
  return std::pair(*first_day, *second_day);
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

bool takesOneArgument(const Function& f) {
  return f.call && (f.arity == 1 || f.arity == -1);
}

Value printDate(DateLayout layout, const std::weak_ptr<const FuncMap>& table,
                Args args) {
  std::string_view text = textArg(args, 0);
  if (isOpenDate(text)) return Value("Current");
  Result<CalendarDate> date = readCalendarDate(text);
  if (!date) throw dateError('9', text, date.error());
  std::shared_ptr<const FuncMap> funcs = table.lock();
  if (!funcs) return Value("");
  auto escape = funcs->find("escape");
  if (escape == funcs->end() || !takesOneArgument(escape->second)) {
    return Value("");
  }
  const Value formatted(formatDate(*date, layout));
  Value escaped = escape->second.call(Args(&formatted, 1));
  if (escaped.kind() != Value::Kind::Text) return Value("");
  return escaped;
}

Value collateWork(Args args) {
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
  // The records point into the positions of the input list, so the result
  // keeps that list (and through it the positions' owners) alive.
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

// Differences are counted exactly over the whole range of readable dates.
Value timeDiff(Args args) {
  std::optional<std::string> start = periodDate(args[0], "StartDate");
  std::optional<std::string> end = periodDate(args[0], "EndDate");
  if (!start || !end) {
    wrongArgument(0, "a record with StartDate and EndDate", args[0]);
  }
  auto days = readBoth(*start, *end);
  if (!days) return Value("");
  long long count = (days->second - days->first).count();
  long long number = count < 365 ? count / 30 : count / 365;
  std::string unit = count < 365 ? "month" : "year";
  if (number > 1) unit += 's';
  return Value(fmt::format("{} {}", number, unit));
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

}  // namespace

std::shared_ptr<FuncMap> funcMap(DateLayout layout) {
  auto table = std::make_shared<FuncMap>();
  std::weak_ptr<const FuncMap> self = table;
  FuncMap& funcs = *table;
  funcs["isBefore"] = Function{2, isBefore};
  funcs["isAfter"] = Function{2, isAfter};
  funcs["date"] = Function{
      1, [layout, self](Args args) { return printDate(layout, self, args); }};
  funcs["collate"] = Function{1, collateWork};
  funcs["timeDiff"] = Function{1, timeDiff};
  funcs["year"] = Function{1, year};
  funcs["join"] = Function{1, join};
  funcs["numbers"] = Function{1, numbers};
  return table;
}

}  // namespace vitae
