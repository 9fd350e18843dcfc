// Every form of date text through every place that reads one: decoding,
// the merging and ordering of collate, and the template functions date,
// year, isAfter, isBefore and timeDiff.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "funcmap/func_map.h"
#include "view/resume_view.h"
#include "resume/collate.h"
#include "resume/dates.h"
#include "resume/decode.h"
#include "support/this_year.h"
#include "support/work_records.h"

namespace vitae {
namespace {

using engine::FuncMap;
using engine::Value;

// What running `f` gives: its text, or "fails: <message>".
template <class F>
std::string outcome(F&& f) {
  // Only DateError becomes text. Other exceptions pass through and make the running test fail, so
  // a wrong kind of failure cannot pass for an expected one.
  try {
    return std::string(f());
  } catch (const DateError& e) {
    return std::string("fails: ") + e.what();
  }
}

std::string text(const Value& value) {
  if (value.kind() == Value::Kind::Bool) return value.asBool() ? "T" : "F";
  return std::string(value.asText());
}

std::string callOne(const FuncMap& funcs, const std::string& name,
                    std::vector<Value> args) {
  return outcome([&] { return text(funcs.at(name).call(args)); });
}

// The employers of collate in their order, by company name.
std::string order(const std::vector<Work>& work) {
  return outcome([&] {
    std::string names;
    for (const CollatedWork& record : collate(work)) {
      names += std::string(record.Company);
    }
    return names;
  });
}

TEST(DateFormsTest, EveryFormInEveryPlace) {
  struct Case {
    std::string form;
    std::string decoded;                // "ok" or the decoding error
    std::string month_year, year_only;  // date in the two layouts
    std::string year;
    std::string is_after;   // isAfter(form, 2019-01-01)
    std::string is_before;  // isBefore(form, 2019-05-01)
    std::string time_diff;  // timeDiff from form to 2019-12-31
    std::string earlier;    // earlier(form, 2019-03-01)
    std::string later;      // later(form, 2019-03-01)
    std::string order;      // employers A (starting at form), B (2019-03-01)
  };
  const std::string now = std::to_string(thisYear());
  const std::string bad = "2024-09-31", odd = "March 2020";
  // A partial date is compared as its first day: "2019" is 2019-01-01, hence not after that day
  // but before 2019-05-01. The lengths fit whole 30-day months: 2019-05-14 to 2019-12-31 is 231
  // days, so 7 months, while "2019-05" gives 244 days, so 8. The spelling matters in one place:
  // isAfter is true for "current", "present" and "Present" but false for "Current" and the empty
  // text. In the malformed rows the mark before "parsing" differs by the place that read the date.
  const Case cases[] = {
      {"2019-05-14", "ok", "05/2019", "2019", "2019", "T", "F", "7 months",
       "2019-03-01", "2019-05-14", "AB"},
      {"2019-05", "ok", "05/2019", "2019", "2019", "T", "F", "8 months",
       "2019-03-01", "2019-05", "AB"},
      {"2019", "ok", "2019", "2019", "2019", "F", "T", "12 months", "2019",
       "2019-03-01", "BA"},
      {"present", "ok", "Current", "Current", now, "T", "F", "", "2019-03-01",
       "present", "AB"},
      {"Present", "ok", "Current", "Current", now, "T", "F", "", "2019-03-01",
       "Present", "AB"},
      {"current", "ok", "Current", "Current", now, "T", "F", "", "2019-03-01",
       "current", "AB"},
      {"Current", "ok", "Current", "Current", now, "F", "F", "", "2019-03-01",
       "Current", "AB"},
      {"", "ok", "Current", "Current", now, "F", "F", "", "2019-03-01", "",
       "AB"},
      {bad, "work[1].startDate: 2024-09-31: day out of range",
       "fails: 9. parsing 2024-09-31: day out of range",
       "fails: 9. parsing 2024-09-31: day out of range",
       "fails: a. parsing 2024-09-31: day out of range", "F", "F", "",
       "fails: 3. parsing 2024-09-31: day out of range",
       "fails: 5. parsing 2024-09-31: day out of range",
       "fails: 3. parsing 2024-09-31: day out of range"},
      {odd,
       "work[1].startDate: March 2020: wrong form; write YYYY-MM-DD, "
       "YYYY-MM, YYYY or present",
       "fails: 9. parsing March 2020: wrong form",
       "fails: 9. parsing March 2020: wrong form",
       "fails: a. parsing March 2020: wrong form", "F", "F", "",
       "fails: 3. parsing March 2020: wrong form",
       "fails: 5. parsing March 2020: wrong form",
       "fails: 3. parsing March 2020: wrong form"},
  };
  std::shared_ptr<FuncMap> month_year = funcMap(DateLayout::MonthYear);
  std::shared_ptr<FuncMap> year_only = funcMap(DateLayout::Year);
  // The loop copies the shared pointers, not the tables, so the function lands in both. Without an
  // "escape" entry, date prints nothing for a calendar date; this one returns its argument
  // unchanged, so the slash in "05/2019" stays bare.
  for (const auto& funcs : {month_year, year_only}) {
    (*funcs)["escape"] = engine::Function{
        1, [](std::span<const Value> args) { return args[0]; }};
  }
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.form + "\"");
    // The form under test goes into the second entry, after a valid one, so the error must name
    // work[1] and shows that the index counts from zero.
    Result<Resume> resume = decodeResume(
        R"({"work": [{"startDate": "2001-01-01"}, {"startDate": ")" + c.form +
        R"("}]})");
    EXPECT_EQ(resume ? "ok" : resume.error().message(), c.decoded);

    EXPECT_EQ(callOne(*month_year, "date", {c.form}), c.month_year);
    EXPECT_EQ(callOne(*year_only, "date", {c.form}), c.year_only);
    EXPECT_EQ(callOne(*month_year, "year", {c.form}), c.year);
    EXPECT_EQ(callOne(*month_year, "isAfter", {c.form, "2019-01-01"}),
              c.is_after);
    EXPECT_EQ(callOne(*month_year, "isBefore", {c.form, "2019-05-01"}),
              c.is_before);
    // The end is fixed, so the result depends on the form alone. An open or malformed start gives
    // an empty text here, not a DateError.
    auto period =
        std::make_shared<const Work>(workAt("", c.form, "2019-12-31"));
    EXPECT_EQ(callOne(*month_year, "timeDiff", {Value::record(period)}),
              c.time_diff);

    const std::string other = "2019-03-01";
    // The winner comes back as it was written: "2019" is returned as "2019", not as a full date.
    // For the empty form, an empty result from later is therefore the open date itself and not a
    // failure.
    EXPECT_EQ(outcome([&] { return earlier(c.form, other); }), c.earlier);
    EXPECT_EQ(outcome([&] { return later(c.form, other); }), c.later);
    // Both employers start and end on a single date, so the form alone settles the order. The
    // later start comes first: "2019-05" puts A ahead of 2019-03-01, "2019" puts it behind.
    EXPECT_EQ(order({workAt("A", c.form, c.form), workAt("B", other, other)}),
              c.order);
  }
}

}  // namespace
}  // namespace vitae
