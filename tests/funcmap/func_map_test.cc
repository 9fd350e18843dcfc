/*
 * Tests the table of template functions that funcMap builds: its names and arities, the results of
 * direct calls, and the same functions run from parsed templates. Direct calls mostly go through
 * call, which checks the arity, and outcome, which turns a result or a DateError into one
 * comparable text. Tests that print calendar dates with date first put an "escape" function into
 * the table, because funcMap does not supply one. Failures show in three ways: DateError for
 * malformed dates, std::invalid_argument for unusable arguments, and a failed Status once a
 * template is executing.
 */
#include "funcmap/func_map.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/template.h"
#include "view/resume_view.h"
#include "resume/collate.h"
#include "resume/dates.h"
#include "support/kept_text.h"
#include "support/this_year.h"

namespace vitae {
namespace {

using engine::FuncMap;
using engine::Function;
using engine::List;
using engine::Value;

// Calls `name` in `funcs` as the engine does, with exactly its arity.
Value call(const FuncMap& funcs, const std::string& name,
           std::vector<Value> args) {
  // A variadic function such as joinNonEmpty, registered with arity -1, cannot be called through
  // here, because no argument count equals -1.
  const Function& f = funcs.at(name);
  EXPECT_EQ(f.arity, static_cast<int>(args.size())) << name;
  return f.call(args);
}

// What a call gives, as one comparable text: the result text, "true" or
// "false", or "fails: <message>" for a date failure.
std::string outcome(const std::function<Value()>& run) {
  // Only DateError is turned into text. The std::invalid_argument thrown for wrong argument kinds
  // passes through, so the tests for those catch it themselves.
  try {
    Value v = run();
    if (v.kind() == Value::Kind::Bool) return v.asBool() ? "true" : "false";
    if (v.kind() == Value::Kind::Text) return std::string(v.asText());
    // Lists, nil and other kinds end up as this marker, which no table row expects, so a result of
    // the wrong kind shows as a mismatch.
    return "<not a text>";
  } catch (const DateError& e) {
    return std::string("fails: ") + e.what();
  }
}

// Puts double quotes around four special characters, so "03/2021" becomes 03"/"2021. The quotes
// make it visible in a result whether the text went through escape. The function comes wrapped in
// a Value, so callers unwrap it with asFunction before storing it in the table.
Value loutEscape() {
  return Value(Function{1, [](std::span<const Value> args) {
                          std::string out;
                          for (char c : args[0].asText()) {
                            if (c == '/' || c == '@' || c == '|' || c == '&') {
                              out += '"';
                              out += c;
                              out += '"';
                            } else {
                              out += c;
                            }
                          }
                          return Value(out);
                        }});
}

// For tests that need date to print but do not look at quoting.
Function identityEscape() {
  return Function{1, [](std::span<const Value> args) { return args[0]; }};
}

Value workValue(std::string company, std::string start, std::string end) {
  Work work;
  work.Company = keptText(std::move(company));
  work.Start = keptText(std::move(start));
  work.End = keptText(std::move(end));
  return Value::record(std::make_shared<const Work>(std::move(work)));
}

TEST(FuncMapTest, RegistersEveryFunctionWithItsArity) {
  std::shared_ptr<FuncMap> funcs = funcMap(DateLayout::Year);
  std::map<std::string, int> got;
  for (const auto& [name, f] : *funcs) {
    got[name] = f.arity;
    EXPECT_TRUE(static_cast<bool>(f.call)) << name;
  }
  // The whole map is compared, so adding, removing or renaming a function fails here until this
  // list is changed too. "escape" is absent because the caller supplies it. The -1 of joinNonEmpty
  // marks a varying number of arguments.
  EXPECT_EQ(got, (std::map<std::string, int>{{"isBefore", 2},
                                             {"isAfter", 2},
                                             {"date", 1},
                                             {"collate", 1},
                                             {"timeDiff", 1},
                                             {"year", 1},
                                             {"join", 1},
                                             {"numbers", 1},
                                             {"words", 1},
                                             {"dateWords", 2},
                                             {"dateRange", 2},
                                             {"serviceLength", 2},
                                             {"endsAfter", 2},
                                             {"ongoing", 1},
                                             {"equalFold", 2},
                                             {"joinNonEmpty", -1},
                                             {"enclose", 3},
                                             {"linkUrl", 1},
                                             {"phoneUrl", 1},
                                             {"asInterest", 1}}));
  // The tests write their own "escape" into a table; if two calls shared one, that entry would
  // show up in the other.
  EXPECT_NE(funcMap(DateLayout::Year), funcs);  // a new table every time
}

TEST(FuncMapTest, ComparesDays) {
  struct Case {
    std::string function, first, second;
    bool want;
  };
  // These comparisons never fail on a date: anything unreadable gives false, such as 2011-02-29 in
  // a year without a leap day or a date with a trailing space. Equal days are neither before nor
  // after. The exception is "current" as the first argument of isAfter, which is true even if the
  // second text is no date. The match is exact, so "Current" gives false, as does an open text in
  // the second place.
  const Case cases[] = {
      {"isBefore", "2011-01-01", "2012-01-01", true},
      {"isBefore", "2012-01-01", "2011-01-01", false},
      {"isBefore", "2012-01-01", "2012-01-01", false},
      {"isBefore", "", "2012-01-01", false},
      {"isBefore", "2011-01-01", "", false},
      {"isBefore", "current", "2099-01-01", false},
      {"isBefore", "2011-01-01", "current", false},
      {"isBefore", "2011-02-29", "2012-01-01", false},
      {"isBefore", "2011-01-01", "2012-1-1", false},
      {"isAfter", "2012-01-01", "2011-12-01", true},
      {"isAfter", "2011-12-01", "2012-01-01", false},
      {"isAfter", "2012-01-01", "2012-01-01", false},
      {"isAfter", "current", "", true},
      {"isAfter", "current", "no date", true},
      {"isAfter", "current", "2099-01-01", true},
      {"isAfter", "Current", "2011-12-01", false},
      {"isAfter", "", "2011-12-01", false},
      {"isAfter", "2012-01-01", "", false},
      {"isAfter", "2012-01-01", "current", false},
      {"isAfter", "2012-13-01", "2011-12-01", false},
      {"isAfter", "2012-01-01", "2011-12-01 ", false},
  };
  std::shared_ptr<FuncMap> funcs = funcMap(DateLayout::Year);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function + "(" + c.first + ", " + c.second + ")");
    Value got = call(*funcs, c.function, {c.first, c.second});
    // The kind is asserted first because asBool is only meaningful on a Bool.
    ASSERT_EQ(got.kind(), Value::Kind::Bool);
    EXPECT_EQ(got.asBool(), c.want);
  }
}

TEST(FuncMapTest, DatePrintsInTheLayoutThroughEscape) {
  struct Case {
    DateLayout layout;
    std::string text;
    std::string want;
  };
  // The text is read before the layout is applied: "current " with its trailing space fails even
  // under None, which would print nothing for a valid date. A year without a month prints alone
  // under MonthYear, and years keep their leading zeros. Open texts match in any letter case, as
  // "cURRENT" shows.
  const Case cases[] = {
      {DateLayout::MonthYear, "2021-03-15", "03\"/\"2021"},
      {DateLayout::Year, "2021-03-15", "2021"},
      {DateLayout::None, "2021-03-15", ""},
      {DateLayout::Year, "0999-12-31", "0999"},
      // Open dates print "Current" unescaped, in every layout.
      {DateLayout::MonthYear, "", "Current"},
      {DateLayout::None, "", "Current"},
      {DateLayout::Year, "current", "Current"},
      {DateLayout::None, "Current", "Current"},
      {DateLayout::MonthYear, "cURRENT", "Current"},
      {DateLayout::Year, "2021-02-30",
       "fails: 9. parsing 2021-02-30: day out of range"},
      {DateLayout::None, "current ", "fails: 9. parsing current : wrong form"},
      {DateLayout::MonthYear, "2021-03", "03\"/\"2021"},
      {DateLayout::Year, "2021-03", "2021"},
      {DateLayout::MonthYear, "2021", "2021"},
      {DateLayout::MonthYear, "Present", "Current"},
      {DateLayout::MonthYear, "2021-13",
       "fails: 9. parsing 2021-13: month out of range"},
      {DateLayout::MonthYear, "March 2020",
       "fails: 9. parsing March 2020: wrong form"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The layout is fixed when the table is built, so each row needs a table of its own.
    std::shared_ptr<FuncMap> funcs = funcMap(c.layout);
    (*funcs)["escape"] = loutEscape().asFunction();
    EXPECT_EQ(outcome([&] { return call(*funcs, "date", {c.text}); }), c.want);
  }
}

TEST(FuncMapTest, DateLooksEscapeUpWhenCalled) {
  std::shared_ptr<FuncMap> funcs = funcMap(DateLayout::MonthYear);
  // This is a copy, not a reference into the table, because the test drops the table further down
  // and still calls the function afterwards.
  const Function date = funcs->at("date");
  auto print = [&](const std::string& text) {
    return outcome([&] { return date.call(std::vector<Value>{text}); });
  };
  // No escape yet: calendar dates print nothing; open dates need none.
  EXPECT_EQ(print("2021-03-15"), "");
  // An open date prints without any escape in the table, which shows that its word does not pass
  // through it.
  EXPECT_EQ(print("current"), "Current");
  // An escape that does not take one text, or answers no text, is no escape.
  (*funcs)["escape"] =
      Function{2, [](std::span<const Value>) { return Value("x"); }};
  // The answer "x" of the two-argument function must not appear. An unusable escape counts as
  // none, so the calendar date prints nothing instead of appearing unescaped.
  EXPECT_EQ(print("2021-03-15"), "");
  (*funcs)["escape"] =
      Function{1, [](std::span<const Value>) { return Value(true); }};
  EXPECT_EQ(print("2021-03-15"), "");
  (*funcs)["escape"] = identityEscape();
  // The copy taken at the start follows the replaced entry, so the lookup happens at each call and
  // not when the table is built. That lets callers add escape after funcMap returns.
  EXPECT_EQ(print("2021-03-15"), "03/2021");
  (*funcs)["escape"] = loutEscape().asFunction();
  EXPECT_EQ(print("2021-03-15"), "03\"/\"2021");
  // A malformed date fails before escape is looked at.
  EXPECT_EQ(print("2021-04-31"),
            "fails: 9. parsing 2021-04-31: day out of range");
  // The table refers to itself weakly: once dropped, there is no escape.
  funcs.reset();
  // The pointer reset above was the only owner. If the function held the table strongly, table and
  // function would keep each other alive and the old escape would still answer here.
  EXPECT_EQ(print("2021-03-15"), "");
}

TEST(FuncMapTest, YearOfDates) {
  struct Case {
    std::string text;
    std::string want;
  };
  // Open texts mean the year of the run, so that value is computed and not written down. The whole
  // date has to be valid even though only its year is printed: 2021-02-30 fails instead of giving
  // 2021. Surrounding spaces are not trimmed, so " current" is a malformed date and not an open
  // one.
  const Case cases[] = {
      {"2021-03-15", "2021"},
      {"0999-01-01", "0999"},
      {"0042-01-01", "0042"},
      {"", std::to_string(thisYear())},
      {"current", std::to_string(thisYear())},
      {"Current", std::to_string(thisYear())},
      {"2021", "2021"},
      {"2021-07", "2021"},
      {"present", std::to_string(thisYear())},
      {"PRESENT", std::to_string(thisYear())},
      {"202", "fails: a. parsing 202: wrong form"},
      {"2021-02-30", "fails: a. parsing 2021-02-30: day out of range"},
      {" current", "fails: a. parsing  current: wrong form"},
  };
  std::shared_ptr<FuncMap> funcs = funcMap(DateLayout::MonthYear);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(outcome([&] { return call(*funcs, "year", {c.text}); }), c.want);
  }
}

TEST(FuncMapTest, TimeDiffOfWorkAndCollatedWork) {
  struct Case {
    std::string start, end, want;
  };
  // From 365 days on, the result is days / 365 in whole years; below that it is days / 30 in whole
  // months. So 729 days give 1 year, 730 give 2, and 364 give 12 months. Negative spans stay in
  // months whatever their size, are cut toward zero and take no plural: -400 / 30 gives "-13
  // month", -10 gives "0 month". The longest row shows the effect of 365-day years: 10,000
  // calendar years count as 10006. An open or malformed date on either side gives an empty text.
  const Case cases[] = {
      {"2020-01-01", "2020-01-01", "0 month"},
      {"2020-01-01", "2020-01-15", "0 month"},      // 14 days
      {"2020-01-01", "2020-02-15", "1 month"},      // 45 days
      {"2020-01-01", "2020-03-01", "2 months"},     // 60 days
      {"2019-01-01", "2019-12-31", "12 months"},    // 364 days
      {"2019-01-01", "2020-01-01", "1 year"},       // 365 days
      {"2018-01-01", "2019-12-31", "1 year"},       // 729 days
      {"2018-01-01", "2020-01-01", "2 years"},      // 730 days
      {"2020-02-15", "2020-01-01", "-1 month"},     // -45 days
      {"2021-02-04", "2020-01-01", "-13 month"},    // -400 days
      {"2020-01-11", "2020-01-01", "0 month"},      // -10 days
      {"2020-01-01", "2019-01-01", "-12 month"},    // -365 days
      {"2022-01-01", "2020-01-01", "-24 month"},    // -731 days
      {"0000-01-01", "9999-12-31", "10006 years"},  // counted exactly
      {"2020-01-01", "current", ""},
      {"2020-01-01", "Current", ""},
      {"2020-01-01", "", ""},
      {"", "2020-01-01", ""},
      {"current", "2020-01-01", ""},
      {"2020-02-30", "2021-01-01", ""},
      {"2020-01-01", "2021-01-01x", ""},
  };
  std::shared_ptr<FuncMap> funcs = funcMap(DateLayout::Year);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start + " to " + c.end);
    Value work = workValue("Acme", c.start, c.end);
    EXPECT_EQ(outcome([&] { return call(*funcs, "timeDiff", {work}); }),
              c.want);
    // The same dates in the other record type must give the same text, since templates call
    // timeDiff on single positions as well as on collated employers.
    auto collated = std::make_shared<const CollatedWork>(
        CollatedWork{"Acme", c.start, c.end, {}, false, "", {}});
    EXPECT_EQ(outcome([&] {
                return call(*funcs, "timeDiff", {Value::record(collated)});
              }),
              c.want);
  }
}

TEST(FuncMapTest, JoinsAndPicksDigits) {
  struct Case {
    std::string function;
    Value arg;
    std::string want;
  };
  // A dot follows each item and a space stands between items, so an empty list still gives "." and
  // "Done." ends up with two dots. Nil counts as an empty list. Items are not escaped. For
  // numbers, only the digits 0 to 9 survive. The byte strings are split into pieces because a hex
  // escape takes in all hex digits after it: written in one piece, the "4" would become part of
  // the escape before it.
  const Case cases[] = {
      {"join", List{}, "."},
      {"join", Value(), "."},
      {"join", List{"A"}, "A."},
      {"join", List{"A", "B"}, "A. B."},
      {"join", List{"Done.", " spaced ", ""}, "Done..  spaced . ."},
      {"join", List{"a/b@c"}, "a/b@c."},
      {"numbers", "+1 (23) 45-6", "123456"},
      {"numbers", "no digits", ""},
      {"numbers", "", ""},
      {"numbers", "1\n2\t3", "123"},
      {"numbers",
       "\xd9\xa3"
       "4\xef\xbc\x95"
       "6",
       "46"},  // other scripts
      {"numbers",
       "\xff"
       "7\xc3"
       "8",
       "78"},  // broken UTF-8
  };
  std::shared_ptr<FuncMap> funcs = funcMap(DateLayout::Year);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function + " " + c.want);
    EXPECT_EQ(outcome([&] { return call(*funcs, c.function, {c.arg}); }),
              c.want);
  }
}

TEST(FuncMapTest, CollateGivesEmployerRecords) {
  std::shared_ptr<FuncMap> funcs = funcMap(DateLayout::Year);
  // The two "Old" entries are not adjacent and the later one comes first. Collating must still
  // merge them, take the earliest start (2009) and the latest end (2011), and keep the positions
  // in input order. "New" moves to the front because its start in 2015 is later than 2009.
  List work = {workValue("Old", "2010-01-01", "2011-01-01"),
               workValue("New", "2015-01-01", "2016-01-01"),
               workValue("Old", "2009-01-01", "2010-01-01")};
  Value result = call(*funcs, "collate", {Value(work)});
  ASSERT_EQ(result.kind(), Value::Kind::List);
  std::vector<std::string> got;
  for (const Value& employer : result.asList()) {
    ASSERT_NE(employer.as<CollatedWork>(), nullptr);
    std::string line = std::string(employer.field("Company")->asText()) + " " +
                       std::string(employer.field("StartDate")->asText()) +
                       " " + std::string(employer.field("EndDate")->asText());
    // The named value keeps the position list alive for the whole loop below.
    const Value positions = employer.field("Position").value();
    for (const Value& position : positions.asList()) {
      ASSERT_NE(position.as<Work>(), nullptr);
      line += " [" + std::string(position.field("StartDate")->asText()) + "]";
    }
    got.push_back(line);
  }
  EXPECT_EQ(got, (std::vector<std::string>{
                     "New 2015-01-01 2016-01-01 [2015-01-01]",
                     "Old 2009-01-01 2011-01-01 [2010-01-01] [2009-01-01]"}));

  // An empty history and a missing one both give an empty list, not an error, so a template can
  // range over the result without a check.
  EXPECT_TRUE(call(*funcs, "collate", {Value(List{})}).asList().empty());
  EXPECT_TRUE(call(*funcs, "collate", {Value()}).asList().empty());
  // A malformed date comes out of collate as a DateError even with a single position, where there
  // is nothing to merge or sort.
  EXPECT_EQ(outcome([&] {
              return call(*funcs, "collate",
                          {Value(List{workValue("A", "2020-02-30", "")})});
            }),
            "fails: 3. parsing 2020-02-30: day out of range");
}

// A template may collate the same history twice: each call gives records
// of the same employers, pointing at the same positions, and a changed
// list gives records of its own.
TEST(FuncMapTest, CollateTwiceGivesTheSameEmployers) {
  std::shared_ptr<FuncMap> funcs = funcMap(DateLayout::Year);
  List work = {workValue("Old", "2010-01-01", "2011-01-01"),
               workValue("New", "2015-01-01", "2016-01-01")};
  // Takes the name and the address of the first position. Comparing addresses shows whether the
  // results refer to the same records, which equal texts could not tell.
  auto employers = [](const Value& result) {
    std::vector<std::pair<std::string, const Work*>> seen;
    for (const Value& record : result.asList()) {
      const CollatedWork& collated = *record.as<CollatedWork>();
      seen.emplace_back(std::string(collated.Company), collated.Position[0]);
    }
    return seen;
  };
  auto first = employers(call(*funcs, "collate", {Value(work)}));
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].first, "New");
  // The position is the very record that was passed in, not a copy of it.
  EXPECT_EQ(first[0].second, work[1].as<Work>().get());
  // The second call gets a new list holding the same records, so the result may not depend on
  // which list object carries them.
  EXPECT_EQ(employers(call(*funcs, "collate", {Value(List(work))})), first);

  // The first entry has the same texts as before but is a new record, while the second is shared
  // with the earlier list. An answer matched by text alone would point at the old record; the
  // check on other[0] below rules that out.
  List other = {workValue("Old", "2010-01-01", "2011-01-01"), work[1]};
  Value changed = call(*funcs, "collate", {Value(other)});
  EXPECT_EQ(changed.asList().at(0).field("Company")->asText(), "New");
  ASSERT_EQ(changed.asList().size(), 2u);
  EXPECT_EQ(changed.asList()[1].field("Position")->asList()[0].as<Work>(),
            other[0].as<Work>());
  // The same positions fail again.
  List bad = {workValue("A", "2020-02-30", "")};
  // The second round makes sure that a failure is reported again and is not replaced by an empty
  // or partial result on a repeated call.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(outcome([&] { return call(*funcs, "collate", {Value(bad)}); }),
              "fails: 3. parsing 2020-02-30: day out of range");
  }
}

TEST(FuncMapTest, CollatedWorkFieldsAsTemplatesSeeThem) {
  // The input stays in a named variable because the collated records point into it: Position holds
  // addresses of these Work objects, as the check against &input[0] shows. Omit is true so that a
  // flag left at false would be noticed.
  const std::vector<Work> input{{"Acme",
                                 true,
                                 "Oslo",
                                 "Dev",
                                 "2010-01-01",
                                 "current",
                                 "Sum",
                                 keptTexts({"h"}),
                                 "",
                                 {},
                                 ""}};
  auto records =
      std::make_shared<const std::vector<CollatedWork>>(collate(input));
  // The record is an element of a shared vector and has no pointer of its own, so recordIn takes
  // the vector as well as the element.
  Value record = Value::recordIn(records, records->front());
  EXPECT_EQ(record.recordType()->name, "CollatedWork");
  EXPECT_EQ(record.field("Company")->asText(), "Acme");
  // The dates can be reached under two names: Start and StartDate give the same text, as do End
  // and EndDate.
  EXPECT_EQ(record.field("Start")->asText(), "2010-01-01");
  EXPECT_EQ(record.field("End")->asText(), "current");
  EXPECT_EQ(record.field("StartDate")->asText(), "2010-01-01");
  EXPECT_EQ(record.field("EndDate")->asText(), "current");
  EXPECT_TRUE(record.field("Omit")->asBool());
  EXPECT_EQ(record.field("Overview")->asText(), "Sum");
  ASSERT_EQ(record.field("OverviewHighlights")->asList().size(), 1u);
  EXPECT_EQ(record.field("OverviewHighlights")->asList()[0].asText(), "h");
  List positions = record.field("Position")->asList();
  ASSERT_EQ(positions.size(), 1u);
  EXPECT_EQ(positions[0].as<Work>().get(), records->front().Position[0]);
  EXPECT_EQ(records->front().Position[0], &input[0]);
  // Asking for an unknown field gives no value instead of throwing. Location belongs to a single
  // position and not to the employer, and names are case-sensitive, so "startDate" does not find
  // StartDate.
  EXPECT_FALSE(record.field("Location").has_value());
  EXPECT_FALSE(record.field("startDate").has_value());
}

TEST(FuncMapTest, WrongArgumentKindsAreCallErrors) {
  struct Case {
    std::string function;
    std::vector<Value> args;
    std::string message;
  };
  // Arguments are numbered from 1 in the messages. For a list with a bad element, the number stays
  // that of the list argument and the kind is that of the element: a Work followed by the number 1
  // gives "got number". In the isAfter row "current" does not excuse the second argument: it may
  // be any text, as the comparison test shows, but nil is still rejected.
  const Case cases[] = {
      {"date",
       {Value(List{})},
       "wrong type for argument 1: want text, got list"},
      {"year",
       {Value(2021)},
       "wrong type for argument 1: want text, got number"},
      {"isAfter",
       {"current", Value()},
       "wrong type for argument 2: want text, got nil"},
      {"isBefore",
       {true, "2020-01-01"},
       "wrong type for argument 1: want text, got bool"},
      {"timeDiff",
       {"2020-01-01"},
       "wrong type for argument 1: want a record with StartDate and EndDate, "
       "got text"},
      {"collate",
       {"Acme"},
       "wrong type for argument 1: want list of Work, got text"},
      {"collate",
       {Value(List{workValue("A", "", ""), Value(1)})},
       "wrong type for argument 1: want list of Work, got number"},
      {"join",
       {"A"},
       "wrong type for argument 1: want list of texts, got text"},
      {"join",
       {Value(List{"A", Value(2)})},
       "wrong type for argument 1: want list of texts, got number"},
      {"numbers",
       {Value(List{})},
       "wrong type for argument 1: want text, got list"},
  };
  std::shared_ptr<FuncMap> funcs = funcMap(DateLayout::Year);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    try {
      call(*funcs, c.function, c.args);
      // Reached only if the call returned normally. An exception of another type is not caught
      // below and fails the test as well.
      ADD_FAILURE() << "no failure";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// How each operation treats the special date texts, side by side.
TEST(FuncMapTest, EachOperationTreatsSpecialTextsItsOwnWay) {
  std::shared_ptr<FuncMap> funcs = funcMap(DateLayout::Year);
  (*funcs)["escape"] = identityEscape();
  const std::string day = "2015-06-01";
  using Op = std::function<Value(const std::string&)>;
  // In the first two entries the text is the second argument, so their errors carry the marks 4
  // and 6, while a bad first argument gives 3 and 5. The place matters for results too: given a
  // day and then an open text, earlier returns the open text, but with the open text first it
  // returns the day. That is how an open start followed by t leaves t as Special's start.
  const std::map<std::string, Op> ops = {
      {"earlier", [&](const std::string& t) { return Value(earlier(day, t)); }},
      {"later", [&](const std::string& t) { return Value(later(day, t)); }},
      // The text becomes Special's start unread, after an open start.
      {"ordering",
       [&](const std::string& t) {
         Value sorted = call(*funcs, "collate",
                             {Value(List{workValue("Dated", day, day),
                                         workValue("Special", "", day),
                                         workValue("Special", t, day)})});
         // The name at the front tells which start counted as later. Dated starts on 2015-06-01,
         // so Special leads with an open start and falls behind with 2015-05-31.
         return sorted.asList().front().field("Company").value();
       }},
      {"date", [&](const std::string& t) { return call(*funcs, "date", {t}); }},
      {"year", [&](const std::string& t) { return call(*funcs, "year", {t}); }},
      {"isAfter",
       [&](const std::string& t) {
         return call(*funcs, "isAfter", {t, "2011-12-01"});
       }},
      {"isBefore",
       [&](const std::string& t) {
         return call(*funcs, "isBefore", {t, "2099-01-01"});
       }},
      {"timeDiff",
       [&](const std::string& t) {
         return call(*funcs, "timeDiff", {workValue("A", day, t)});
       }},
  };
  struct Case {
    std::string op, text, want;
  };
  const std::string now = std::to_string(thisYear());
  // The same text gets different answers: " current" fails in earlier, date and year but is
  // plainly false in isAfter. Letter case is ignored by earlier, later, date and year, while
  // isAfter accepts "current" and refuses "Current" and "CURRENT". Malformed dates make the two
  // comparisons false and timeDiff empty. When changing how one operation reads open dates, check
  // the others here.
  const Case cases[] = {
      {"earlier", "current", "current"},
      {"earlier", "CURRENT", "CURRENT"},
      {"earlier", "", ""},
      {"earlier", " current", "fails: 4. parsing  current: wrong form"},
      {"later", "Current", "Current"},
      {"later", "", ""},
      {"later", "current ", "fails: 6. parsing current : wrong form"},
      {"ordering", "current", "Special"},
      {"ordering", "Current", "Special"},
      {"ordering", "", "Special"},
      {"ordering", "2015-05-31", "Dated"},
      {"ordering", " current", "fails: 1. parsing  current: wrong form"},
      {"date", "current", "Current"},
      {"date", "CURRENT", "Current"},
      {"date", "", "Current"},
      {"date", " current", "fails: 9. parsing  current: wrong form"},
      {"year", "current", now},
      {"year", "cuRRent", now},
      {"year", "", now},
      {"year", "current ", "fails: a. parsing current : wrong form"},
      {"isAfter", "current", "true"},
      {"isAfter", "Current", "false"},
      {"isAfter", "CURRENT", "false"},
      {"isAfter", "", "false"},
      {"isAfter", " current", "false"},
      {"isBefore", "current", "false"},
      {"isBefore", "Current", "false"},
      {"isBefore", "", "false"},
      {"isBefore", "2015-13-01", "false"},
      {"timeDiff", "current", ""},
      {"timeDiff", "Current", ""},
      {"timeDiff", "", ""},
      {"timeDiff", "2016-02-30", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op + "(" + c.text + ")");
    EXPECT_EQ(outcome([&] { return ops.at(c.op)(c.text); }), c.want);
  }
}

// The table as a template uses it, over a résumé record.
TEST(FuncMapTest, WorksThroughATemplate) {
  auto resume = std::make_shared<Resume>();
  resume->Basics.Phone = "+1 (555) 010-99";
  // The two Acme positions are separated by Initech, so the template output shows merging across a
  // gap. Only the first has highlights, and Initech has none, which brings join's lone dot into
  // the output.
  resume->Work = {
      {"Acme",
       false,
       "",
       "Lead",
       "2019-01-01",
       "current",
       "",
       keptTexts({"a", "b"}),
       "",
       {},
       ""},
      {"Initech",
       false,
       "",
       "Dev",
       "2015-03-01",
       "2017-04-01",
       "",
       {},
       "",
       {},
       ""},
      {"Acme",
       false,
       "",
       "Dev",
       "2018-01-01",
       "2019-01-01",
       "",
       {},
       "",
       {},
       ""},
  };
  std::shared_ptr<FuncMap> funcs = funcMap(DateLayout::MonthYear);
  (*funcs)["escape"] = loutEscape().asFunction();
  const std::string text =
      "{{range collate .Work}}{{.Company}} {{date .StartDate}}-"
      "{{date .EndDate}}{{with $td := timeDiff .}} ({{$td}}){{end}}"
      "{{range .Position}} [{{.Position}} {{year .Start}}]{{end}}"
      " {{join .OverviewHighlights}}\n{{end}}"
      "{{numbers .Basics.Phone}}";
  Result<engine::Template> parsed =
      engine::Template::parse("resume.lout.tmpl", text, funcs);
  // The template may be used only after a successful parse, and the assertion ends the test
  // otherwise.
  ASSERT_TRUE(parsed) << parsed.error().message();
  std::ostringstream out;
  Status status = parsed->execute(out, resumeValue(resume));
  ASSERT_TRUE(status) << status.error().message();
  // Acme's merged period has an open end, so timeDiff is empty and the with block leaves out its
  // brackets. Initech's period is 762 days, and 762 / 365 gives 2 years. The quoted slashes come
  // from escape; the hyphen and the square brackets are the template's own text. The phone number
  // keeps its digits alone.
  EXPECT_EQ(out.str(),
            "Acme 01\"/\"2018-Current [Lead 2019] [Dev 2018] a. b.\n"
            "Initech 03\"/\"2015-04\"/\"2017 (2 years) [Dev 2015] .\n"
            "155501099");
}

TEST(FuncMapTest, MalformedDateEndsTheTemplateExecution) {
  std::shared_ptr<FuncMap> funcs = funcMap(DateLayout::Year);
  (*funcs)["escape"] = identityEscape();
  Result<engine::Template> parsed = engine::Template::parse(
      "resume.lout.tmpl", "before {{date .}} after", funcs);
  ASSERT_TRUE(parsed) << parsed.error().message();
  std::ostringstream out;
  // The DateError does not reach the caller. It comes back as a failed Status with the position in
  // the template put before its message.
  Status status = parsed->execute(out, Value("2021-02-30"));
  ASSERT_FALSE(status);
  // The column counts from zero: "before " takes seven characters and the opening braces two, so
  // the word date stands at 9.
  EXPECT_EQ(status.error().message(),
            "template: resume.lout.tmpl:1:9: executing \"resume.lout.tmpl\" "
            "at <date .>: error calling date: 9. parsing 2021-02-30: day out "
            "of range");
  // Text written before the failure stays in the stream, so a caller that wants complete output or
  // none has to discard it.
  EXPECT_EQ(out.str(), "before ");
}

// The language functions as a template calls them, on a position record
// and on the kinds of value that list-of-any fields hold.
TEST(FuncMapTest, LanguageFunctionsInATemplate) {
  // Handed to funcMap in place of the clock. With a start in March 2021, an open end and both end
  // months counted, this gives 40 months, the 3 years 4 months expected below.
  const std::chrono::sys_days today =
      std::chrono::sys_days(std::chrono::year(2024) / 6 / 15);
  struct Case {
    std::string text, want;
  };
  // joinNonEmpty flattens lists among its arguments and drops empty texts at both levels, so the
  // empty Position and the blank highlight leave no stray commas. enclose gives nothing for an
  // empty middle, not a bare pair of brackets. phoneUrl keeps the plus sign that numbers would
  // drop. The enclose row needs its own raw-string delimiter because its text contains a closing
  // bracket followed by a quote, which would end the literal early.
  const Case cases[] = {
      {R"({{ (words "de").Experience }} {{ (words "fr").Present }})",
       "Berufserfahrung aujourd’hui"},
      {R"({{ dateRange "en" . }} · {{ serviceLength "es" . }})",
       "Mar 2021 – Present · 3 años 4 meses"},
      {R"({{ dateWords "de" .StartDate }})", "März 2021"},
      {R"({{ if endsAfter .EndDate "2099-01-01" }}shown{{ end }})", "shown"},
      {R"({{ ongoing .EndDate }} {{ ongoing .StartDate }})", "true false"},
      {R"({{ joinNonEmpty ", " "a" "" .Position .Highlights "z" }})",
       "a, x, y, z"},
      {R"([{{ joinNonEmpty " | " "" "" }}])", "[]"},
      {R"t({{ enclose "(" .Location ")" }}[{{ enclose "(" "" ")" }}])t",
       "(x)[]"},
      {R"({{ linkUrl "example.com" }} {{ phoneUrl "+1 555" }})",
       "https://example.com tel:+1555"},
      {R"({{ with asInterest "Chess" }}{{ .Name }}:{{ len .Keywords }}{{ end }})",
       "Chess:0"},
  };
  Work work;
  work.Start = "2021-03-01";
  work.End = "current";
  // The blank in the middle is there for joinNonEmpty to skip. Position is left unset for the same
  // reason.
  work.Highlights = keptTexts({"x", "", "y"});
  work.Location = "x";
  Value position = Value::record(std::make_shared<const Work>(work));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // No escape is added, and dateWords and dateRange still print calendar dates: unlike date,
    // they do not depend on that entry.
    std::shared_ptr<FuncMap> funcs = funcMap(DateLayout::MonthYear, today);
    Result<engine::Template> parsed =
        engine::Template::parse("t", c.text, funcs);
    ASSERT_TRUE(parsed) << parsed.error().message();
    std::ostringstream out;
    Status status = parsed->execute(out, position);
    ASSERT_TRUE(status) << status.error().message();
    EXPECT_EQ(out.str(), c.want);
  }
}

TEST(FuncMapTest, LanguageFunctionsRejectWhatTheyCannotUse) {
  struct Case {
    std::string name;
    std::vector<Value> args;
    std::string want;
  };
  // Language codes must match exactly, so "EN" is refused although "en" works. Because
  // joinNonEmpty has no fixed arity, it has to report a missing separator itself. The dateRange
  // row gives a valid language, so the error is about its second argument.
  const Case cases[] = {
      {"words", {Value("it")}, "unknown language \"it\""},
      {"dateWords", {Value("EN"), Value("2020")}, "unknown language \"EN\""},
      {"dateRange",
       {Value("en"), Value("2020")},
       "wrong type for argument 2: want a record with StartDate and EndDate, "
       "got text"},
      {"joinNonEmpty",
       {Value(", "), Value(engine::Map{})},
       "wrong type for argument 2: want texts or lists of texts, got map"},
      {"joinNonEmpty", {}, "joinNonEmpty needs a separator"},
      {"asInterest",
       {Value(true)},
       "wrong type for argument 1: want a text or an object, got bool"},
  };
  std::shared_ptr<FuncMap> funcs = funcMap(DateLayout::Year);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // Called directly and not through call, whose arity check would add a failure of its own for
      // joinNonEmpty.
      funcs->at(c.name).call(c.args);
      ADD_FAILURE() << "no failure";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), c.want);
    }
  }
}

TEST(FuncMapTest, InterestsFromTextsAndObjects) {
  std::shared_ptr<FuncMap> funcs = funcMap(DateLayout::Year);
  const Function& interest = funcs->at("asInterest");
  // The keywords mix a text and a number, and both have to survive. The input keys are lower case,
  // while the result is read under Name and Keywords.
  Value object(
      engine::Map{{"name", Value("Wildlife")},
                  {"keywords", Value(List{Value("Ferrets"), Value(2020)})}});
  struct Case {
    Value item;
    std::string want;  // Name, then Keywords as printed
  };
  // A bare text or number becomes the name, with an empty keyword list. A missing name or nil
  // gives an empty name, and keywords that are not a list are dropped without an error. An
  // unsuitable kind such as a bool is rejected, as the test above shows.
  const Case cases[] = {
      {Value("Chess"), "Chess []"},
      {Value(2020), "2020 []"},
      {object, "Wildlife [Ferrets 2020]"},
      {Value(engine::Map{{"keywords", Value("not a list")}}), " []"},
      {Value(), " []"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(engine::toText(c.item));
    Value got = interest.call(std::vector<Value>{c.item});
    ASSERT_EQ(got.kind(), Value::Kind::Map);
    // Both keys are looked up for each row, nil included, so a template can read them without
    // testing for them. An empty list prints as "[]".
    EXPECT_EQ(engine::toText(got.asMap().at("Name")) + " " +
                  engine::toText(got.asMap().at("Keywords")),
              c.want);
  }
}

}  // namespace
}  // namespace vitae
