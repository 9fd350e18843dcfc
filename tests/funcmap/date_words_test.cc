/*
 * Checks how date texts are read to year, month or day precision and then worded as single dates,
 * ranges and lengths of service in English, German, French and Spanish. Each test runs a table of
 * rows, with the row's text in the trace so that a failure can be placed. The functions report bad
 * input differently: the reader returns a Result, the wording of dates and ranges throws
 * DateError, which outcome turns into text, and lengths and endsAfter quietly answer with an empty
 * text or false.
 */
#include "funcmap/date_words.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "resume/dates.h"

namespace vitae {
namespace {

using std::chrono::sys_days;

const Words& language(std::string_view code) {
  const Words* words = wordsFor(code);
  EXPECT_NE(words, nullptr) << code;
  return *words;
}

// The result of a call that may throw, or "fails: <message>".
template <class Call>
std::string outcome(Call call) {
  try {
    return call();
  } catch (const DateError& e) {
    return std::string("fails: ") + e.what();
  }
}

sys_days day(int y, unsigned m, unsigned d) {
  return sys_days(std::chrono::year(y) / std::chrono::month(m) /
                  std::chrono::day(d));
}

TEST(DateWordsTest, ReadsDatesToTheirPrecision) {
  struct Case {
    std::string text;
    int year;
    unsigned month, day;
    std::string fault;  // empty: reads
  };
  // A zero month or day in a row that reads means that the text did not give it. Form is judged
  // before range: "2019-5" lacks a digit and is a wrong form, "2019-13" has the form but no such
  // month. A full date with something behind it has a message of its own. The empty text is an
  // error at this level, although dateInWords takes it as open.
  const Case cases[] = {
      {"2019", 2019, 0, 0, ""},
      {"2019-05", 2019, 5, 0, ""},
      {"2019-05-31", 2019, 5, 31, ""},
      {"0999-12", 999, 12, 0, ""},
      {"2019-13", 0, 0, 0, "month out of range"},
      {"2019-00", 0, 0, 0, "month out of range"},
      {"2019-02-30", 0, 0, 0, "day out of range"},
      {"2019-5", 0, 0, 0, "wrong form"},
      {"19", 0, 0, 0, "wrong form"},
      {"20190", 0, 0, 0, "wrong form"},
      {"2019-05-31T10:00", 0, 0, 0, "text left over"},
      {"May 2019", 0, 0, 0, "wrong form"},
      {"", 0, 0, 0, "wrong form"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<PartialDate> got = readPartialDate(c.text);
    // Failing rows stop here because their zero fields are only fillers. The assertion comes
    // first, since the error may be read only when there is one.
    if (!c.fault.empty()) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message(), c.fault);
      continue;
    }
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(got->year, c.year);
    EXPECT_EQ(got->month, c.month);
    EXPECT_EQ(got->day, c.day);
  }
}

TEST(DateWordsTest, DatesInWordsOfEachLanguage) {
  struct Case {
    std::string_view lang;
    DateLayout layout;
    std::string text, want;
  };
  // The layout sets the most that is printed and the text's own precision can lower it: "2019"
  // stays "2019" under MonthYear. Years keep four digits, as in "0042". Open texts get the
  // language's word even under None, and a malformed date fails under None too, so the text is
  // read before the layout can hide it.
  const Case cases[] = {
      {"en", DateLayout::MonthYear, "2019-05-12", "May 2019"},
      {"en", DateLayout::MonthYear, "2019-09", "Sep 2019"},
      {"en", DateLayout::MonthYear, "2019", "2019"},
      {"en", DateLayout::MonthYear, "0999-12", "Dec 0999"},
      {"en", DateLayout::Year, "0042-01-05", "0042"},
      {"en", DateLayout::Year, "2019-05-12", "2019"},
      {"en", DateLayout::None, "2019-05-12", ""},
      {"en", DateLayout::MonthYear, "", "Present"},
      {"en", DateLayout::None, "Current", "Present"},
      {"en", DateLayout::Year, "present", "Present"},
      {"de", DateLayout::MonthYear, "2019-03-01", "März 2019"},
      {"de", DateLayout::MonthYear, "current", "heute"},
      {"fr", DateLayout::MonthYear, "2019-02", "févr. 2019"},
      {"fr", DateLayout::Year, "", "aujourd’hui"},
      {"es", DateLayout::MonthYear, "2019-12-24", "dic. 2019"},
      {"es", DateLayout::MonthYear, "", "actualidad"},
      {"en", DateLayout::MonthYear, "2019-02-30",
       "fails: b. parsing 2019-02-30: day out of range"},
      {"de", DateLayout::None, "Mai 2019",
       "fails: b. parsing Mai 2019: wrong form"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lang) + " " + c.text);
    EXPECT_EQ(outcome([&] {
                return dateInWords(c.text, language(c.lang), c.layout);
              }),
              c.want);
  }
}

TEST(DateWordsTest, RangesLeaveOutWhatIsMissingOrRepeated) {
  struct Case {
    DateLayout layout;
    std::string start, end, want;
  };
  // An empty end means ongoing, but an empty start is just left out, and with both empty nothing
  // is printed. Ends that print alike are written once: May and November 2019 under Year both give
  // "2019". Under None the calendar dates vanish, which leaves "Present" alone for a current end.
  const Case cases[] = {
      {DateLayout::MonthYear, "2019-05-01", "current", "May 2019 – Present"},
      {DateLayout::MonthYear, "2019-05-01", "", "May 2019 – Present"},
      {DateLayout::MonthYear, "2019-05-01", "2021-07-31",
       "May 2019 – Jul 2021"},
      {DateLayout::Year, "2019-05-01", "2021-07-31", "2019 – 2021"},
      {DateLayout::Year, "2019-05-01", "2019-11-30", "2019"},
      {DateLayout::MonthYear, "2016-08-24", "2016-08-24", "Aug 2016"},
      {DateLayout::MonthYear, "", "2021-07", "Jul 2021"},
      {DateLayout::MonthYear, "", "", ""},
      {DateLayout::None, "2019-05-01", "2021-07-31", ""},
      {DateLayout::None, "2019-05-01", "current", "Present"},
      {DateLayout::MonthYear, "2019", "2021-07", "2019 – Jul 2021"},
      {DateLayout::MonthYear, "2019-05-01", "soon",
       "fails: b. parsing soon: wrong form"},
      {DateLayout::MonthYear, "2019-5-1", "",
       "fails: b. parsing 2019-5-1: wrong form"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start + " to " + c.end);
    EXPECT_EQ(outcome([&] {
                return dateRangeInWords(c.start, c.end, language("en"),
                                        c.layout);
              }),
              c.want);
  }
}

TEST(DateWordsTest, LengthsOfServiceCountBothEndMonths) {
  // A fixed day stands in for the clock, so rows with an open end keep their lengths whenever the
  // test runs.
  const sys_days today = day(2024, 6, 15);
  struct Case {
    std::string_view lang;
    std::string start, end, want;
  };
  // Months are counted with both ends included and days ignored: May 2019 to July 2021 is 24 + 2 +
  // 1 = 27 months, so 2 years 3 months. When the start is only a year, the years are subtracted
  // instead: 2015 to 2018-03 gives 3, and 2015 to 2015-11 gives 0, which prints as nothing.
  const Case cases[] = {
      {"en", "2019-05-01", "2021-07-31", "2 yrs 3 mos"},
      {"en", "2019-05-20", "2019-05-21", "1 mo"},
      {"en", "2019-05-01", "2020-04-30", "1 yr"},
      {"en", "2019-05-01", "2019-06-01", "2 mos"},
      {"en", "2018-06-01", "2021-02-28", "2 yrs 9 mos"},
      {"en", "2021-03", "current", "3 yrs 4 mos"},
      {"en", "2024-06-01", "", "1 mo"},
      {"en", "2015", "2018", "3 yrs"},
      {"en", "2015", "2018-03", "3 yrs"},
      {"en", "2015", "2015-11", ""},
      {"de", "2019-05-01", "2021-07-31", "2 Jahre 3 Monate"},
      {"de", "2020-01-01", "2021-01-31", "1 Jahr 1 Monat"},
      {"fr", "2019-05-01", "2021-07-31", "2 ans 3 mois"},
      {"fr", "2020-01-01", "2021-01-31", "1 an 1 mois"},
      {"es", "2019-05-01", "2021-07-31", "2 años 3 meses"},
      {"es", "2020-01-01", "2021-01-31", "1 año 1 mes"},
      // Nothing that cannot be told right: no negative or made-up lengths.
      {"en", "2021-07-01", "2019-05-01", ""},
      {"en", "2025-01", "present", ""},
      {"en", "", "2019-05-01", ""},
      {"en", "current", "2019-05-01", ""},
      {"en", "2019-02-30", "2020-01-01", ""},
      {"en", "2019-01-01", "someday", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lang) + " " + c.start + " to " + c.end);
    // No outcome wrapper is used: malformed dates must give an empty text, and a DateError thrown
    // here would fail the test.
    EXPECT_EQ(serviceLengthInWords(c.start, c.end, language(c.lang), today),
              c.want);
  }
}

TEST(DateWordsTest, EndsAfterTheLastDayItCovers) {
  struct Case {
    std::string end, limit;
    bool want;
  };
  // A partial end reaches to its last day: "2015-06" is after June 29 but not after June 30. A
  // bare year as the limit does not reach that far, since 2015-12-31 ends after "2015". An open
  // end wins before the limit matters, even against an empty one; otherwise an unreadable text on
  // either side gives false.
  const Case cases[] = {
      {"2015-07-01", "2015-06-30", true}, {"2015-06-30", "2015-06-30", false},
      {"2015-06", "2015-06-29", true},    {"2015-06", "2015-06-30", false},
      {"2015", "2015-12-30", true},       {"2015", "2015-12-31", false},
      {"2015-12-31", "2015", true},       {"", "2099-01-01", true},
      {"Current", "2099-01-01", true},    {"present", "", true},
      {"2015-07-01", "", false},          {"2015-02-30", "2011-12-01", false},
      {"2015-07-01", "June 2015", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end + " after " + c.limit);
    EXPECT_EQ(endsAfter(c.end, c.limit), c.want);
  }
}

}  // namespace
}  // namespace vitae
