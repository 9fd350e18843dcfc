/*
 * Holds the date functions to tables of literal rows: reading and checking date texts, recognising
 * open dates, choosing between two dates and formatting. The first test passes one text through
 * both readers and both checkers, so their days, precision and messages cannot drift apart. The
 * choosing test treats returned views by address and failures by thrown message, while the other
 * functions are judged by the values they return. The formatting test gets its dates from the
 * reader, so a precision lost in reading would show there too. Message texts are compared whole,
 * which makes their wording part of what is tested.
 */
#include "resume/dates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace vitae {
namespace {

using namespace std::chrono;

// Good rows must give the same day from both readers and pass checkDateText(); bad rows must give
// the same bare fault from both readers. The two checkers add a hint on the accepted forms to that
// fault, and differ on open dates.
TEST(DatesTest, ReadsExactlyTheCalendarDates) {
  struct Case {
    std::string text;
    std::optional<year_month_day> want;  // nullopt: a fault
    // The readers' message word for word, without the hint the checkers append; empty on good
    // rows, where it is not looked at.
    std::string fault;
    // Full dates may leave this out. Shorter texts must state it, since "2021-03" and "2021-03-01"
    // give the same day and differ in precision alone.
    DatePrecision precision = DatePrecision::Day;
  };
  // A missing month or day counts as the first, so "2021" reads as 1 January 2021. Years 2000 and
  // 0 are leap years, being divisible by 400, and 1900 is not. "text left over" is the fault when
  // a full date is followed by more, as in "2021-01-05x"; "2021-03-" never completes one and is
  // "wrong form". The row with a NUL gives its length, 11, because a string built from the bare
  // literal would stop after ten characters and be a good date.
  const Case cases[] = {
      {"2021-03-15", year(2021) / March / 15, ""},
      {"2024-02-29", year(2024) / February / 29, ""},
      {"2000-02-29", year(2000) / February / 29, ""},
      {"0000-02-29", year(0) / February / 29, ""},
      {"9999-12-31", year(9999) / December / 31, ""},
      {"1970-01-01", year(1970) / January / 1, ""},
      {"2023-02-29", std::nullopt, "day out of range"},
      {"1900-02-29", std::nullopt, "day out of range"},
      {"2021-02-30", std::nullopt, "day out of range"},
      {"2021-04-31", std::nullopt, "day out of range"},
      {"2021-01-00", std::nullopt, "day out of range"},
      {"2021-01-32", std::nullopt, "day out of range"},
      {"2021-13-01", std::nullopt, "month out of range"},
      {"2021-00-10", std::nullopt, "month out of range"},
      {"2021-1-05", std::nullopt, "wrong form"},
      {"21-01-05", std::nullopt, "wrong form"},
      {"2021-03", year(2021) / March / 1, "", DatePrecision::Month},
      {"0000-12", year(0) / December / 1, "", DatePrecision::Month},
      {"2021", year(2021) / January / 1, "", DatePrecision::Year},
      {"0000", year(0) / January / 1, "", DatePrecision::Year},
      {"2021-13", std::nullopt, "month out of range"},
      {"2021-00", std::nullopt, "month out of range"},
      {"2021-3", std::nullopt, "wrong form"},
      {"2021-03-", std::nullopt, "wrong form"},
      {"2021-03 ", std::nullopt, "wrong form"},
      {"2021-", std::nullopt, "wrong form"},
      {"202", std::nullopt, "wrong form"},
      {"20210", std::nullopt, "wrong form"},
      {"2021x", std::nullopt, "wrong form"},
      {"March 2020", std::nullopt, "wrong form"},
      {"present", std::nullopt, "wrong form"},
      {"", std::nullopt, "wrong form"},
      {"current", std::nullopt, "wrong form"},
      {" 2021-01-05", std::nullopt, "wrong form"},
      {"2021/01/05", std::nullopt, "wrong form"},
      {"+021-01-05", std::nullopt, "wrong form"},
      {"2021-01-0a", std::nullopt, "wrong form"},
      {"\xd9\xa2\xd9\xa0\xd9\xa2\xd9\xa1-01-05", std::nullopt, "wrong form"},
      {"2021-01-05x", std::nullopt, "text left over"},
      {"2021-01-05 ", std::nullopt, "text left over"},
      {"2021-01-05T00:00:00Z", std::nullopt, "text left over"},
      {std::string("2021-01-05\0", 11), std::nullopt, "text left over"},
  };
  // The ASSERT checks sit in the test body itself, so the first row to break one ends the whole
  // test and later rows are not run.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<CalendarDate> date = readCalendarDate(c.text);
    Result<sys_days> day = readDate(c.text);
    // The wanted day decides the branch, not the result, so a bad text that reads by mistake still
    // lands in the failing branch and is caught there.
    if (c.want) {
      // Must stop here on failure, as the lines below look into the result.
      ASSERT_TRUE(date) << date.error().message();
      EXPECT_EQ(year_month_day(date->day), *c.want);
      EXPECT_EQ(date->precision, c.precision);
      ASSERT_TRUE(day);
      // readDate() gives a bare day without the precision; for "2021-03" both must say 1 March
      // 2021.
      EXPECT_EQ(*day, date->day);
      EXPECT_TRUE(checkDateText(c.text));
    } else {
      ASSERT_FALSE(date);
      EXPECT_EQ(date.error().message(), c.fault);
      ASSERT_FALSE(day);
      EXPECT_EQ(day.error().message(), c.fault);
      // Only the words and the empty text are date texts without a day.
      Status text = checkDateText(c.text);
      // This checker takes calendar dates alone, so it must refuse "present" and "" although
      // checkDateText() lets them pass.
      Status calendar = checkCalendarDate(c.text);
      ASSERT_FALSE(calendar);
      // Ties the checker to isOpenDate() for the texts no reader accepts: "current" passes with
      // both, "2021-3" with neither. It is an ASSERT because the message checks below rely on the
      // outcome.
      ASSERT_EQ(static_cast<bool>(text), isOpenDate(c.text));
      // A text in no form that is read is told the forms that are.
      bool formless = c.fault == "wrong form" || c.fault == "text left over";
      // A text of the right form with an impossible part keeps its bare fault: "2021-13" gives
      // "month out of range", while "2021-3" gives "wrong form" followed by the hint.
      EXPECT_EQ(
          calendar.error().message(),
          formless ? c.fault + "; write YYYY-MM-DD, YYYY-MM or YYYY" : c.fault);
      // An open date has passed and carries no error to look at. For the rest, the hint also
      // offers "present", which this checker accepts and checkCalendarDate() does not.
      if (!text) {
        EXPECT_EQ(text.error().message(),
                  formless
                      ? c.fault + "; write YYYY-MM-DD, YYYY-MM, YYYY or present"
                      : c.fault);
      }
    }
  }
}

// The words match in whatever letter case but must be the whole text: a blank, a full stop or a
// missing letter makes them ordinary text.
TEST(DatesTest, RecognisesOpenDates) {
  struct Case {
    std::string text;
    bool current;
    bool present;
    // True for either word and also for the empty text, which is neither current nor present.
    bool open;
  };
  const Case cases[] = {
      {"current", true, false, true},      {"Current", true, false, true},
      {"CURRENT", true, false, true},      {"cUrReNt", true, false, true},
      {"present", false, true, true},      {"Present", false, true, true},
      {"PRESENT", false, true, true},      {"", false, false, true},
      {" current", false, false, false},   {"current ", false, false, false},
      {"curren", false, false, false},     {"currents", false, false, false},
      {"present.", false, false, false},   {" Present", false, false, false},
      {"2021-01-05", false, false, false}, {"now", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(isCurrent(c.text), c.current);
    EXPECT_EQ(isPresent(c.text), c.present);
    EXPECT_EQ(isOpenDate(c.text), c.open);
  }
}

// Picks the function under test for a row, so both share one table and one loop.
enum class Op { Earlier, Later };
// First and Second name the argument that must come back; Fails means a DateError must be thrown.
enum class Want { First, Second, Fails };

// Every cell of the outcome tables of earlier() and later(), with open dates
// in both spellings and ties.
TEST(DatesTest, EarlierAndLaterChooseOneArgument) {
  struct Case {
    Op op;
    std::string first;
    std::string second;
    Want want;
    std::string message;  // for Want::Fails
  };
  // Has the right form but names a day February never has, so it fails exactly when it is read.
  // Rows that pair it with an open first argument and still succeed prove that the second was not
  // looked at.
  const std::string bad = "2021-02-30";
  // The number that opens a message tells the function and the argument that failed: 3 and 4 are
  // the first and second of earlier(), 5 and 6 those of later(). A row with two unreadable dates
  // gives 3 or 5, so the first argument is read first. On a tie of calendar dates both functions
  // return the second.
  const Case cases[] = {
      // earlier: an open first gives way to second, which is not read.
      {Op::Earlier, "", "", Want::Second, ""},
      {Op::Earlier, "", "current", Want::Second, ""},
      {Op::Earlier, "", "2015-06-01", Want::Second, ""},
      {Op::Earlier, "", bad, Want::Second, ""},
      {Op::Earlier, "current", "", Want::Second, ""},
      {Op::Earlier, "Current", "CURRENT", Want::Second, ""},
      {Op::Earlier, "current", "2015-06-01", Want::Second, ""},
      {Op::Earlier, "current", bad, Want::Second, ""},
      // earlier: an open second wins over a calendar first.
      {Op::Earlier, "2015-06-01", "", Want::Second, ""},
      {Op::Earlier, "2015-06-01", "Current", Want::Second, ""},
      {Op::Earlier, "2015-06-01", "2016-01-01", Want::First, ""},
      {Op::Earlier, "2016-01-01", "2015-06-01", Want::Second, ""},
      {Op::Earlier, "2015-06-01", "2015-06-01", Want::Second, ""},
      {Op::Earlier, "2015-06-01", bad, Want::Fails,
       "4. parsing 2021-02-30: day out of range"},
      {Op::Earlier, bad, "", Want::Fails,
       "3. parsing 2021-02-30: day out of range"},
      {Op::Earlier, bad, "current", Want::Fails,
       "3. parsing 2021-02-30: day out of range"},
      {Op::Earlier, bad, "2015-06-01", Want::Fails,
       "3. parsing 2021-02-30: day out of range"},
      {Op::Earlier, bad, "2021-13-01", Want::Fails,
       "3. parsing 2021-02-30: day out of range"},
      {Op::Earlier, " current", "2015-06-01", Want::Fails,
       "3. parsing  current: wrong form"},
      // later: an open first wins, and second is not read.
      {Op::Later, "", "", Want::First, ""},
      {Op::Later, "", "Current", Want::First, ""},
      {Op::Later, "", "2015-06-01", Want::First, ""},
      {Op::Later, "", bad, Want::First, ""},
      {Op::Later, "Current", "", Want::First, ""},
      {Op::Later, "current", "current", Want::First, ""},
      {Op::Later, "CURRENT", "2015-06-01", Want::First, ""},
      {Op::Later, "current", bad, Want::First, ""},
      // later: an open second wins over a calendar first.
      {Op::Later, "2015-06-01", "", Want::Second, ""},
      {Op::Later, "2015-06-01", "Current", Want::Second, ""},
      {Op::Later, "2016-01-01", "2015-06-01", Want::First, ""},
      {Op::Later, "2015-06-01", "2016-01-01", Want::Second, ""},
      {Op::Later, "2015-06-01", "2015-06-01", Want::Second, ""},
      {Op::Later, "2015-06-01", bad, Want::Fails,
       "6. parsing 2021-02-30: day out of range"},
      {Op::Later, bad, "", Want::Fails,
       "5. parsing 2021-02-30: day out of range"},
      {Op::Later, bad, "current", Want::Fails,
       "5. parsing 2021-02-30: day out of range"},
      {Op::Later, bad, "2015-06-01", Want::Fails,
       "5. parsing 2021-02-30: day out of range"},
      {Op::Later, bad, bad, Want::Fails,
       "5. parsing 2021-02-30: day out of range"},
      {Op::Later, "2015-06-01", "current ", Want::Fails,
       "6. parsing current : wrong form"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.op == Op::Earlier ? "earlier(" : "later(") + c.first +
                 ", " + c.second + ")");
    // Both functions need the same signature for this choice to compile; what is stored is a
    // pointer to the one picked.
    auto choose = c.op == Op::Earlier ? earlier : later;
    if (c.want == Want::Fails) {
      try {
        choose(c.first, c.second);
        // Reached when the call returns instead of throwing; without it such a row would pass
        // unnoticed.
        ADD_FAILURE() << "no failure";
      } catch (const DateError& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
      }
      // A failing row has no returned view to compare below.
      continue;
    }
    // Views of the row's own two strings. As these are separate objects their addresses differ
    // even when the texts are equal, so a tie such as "2015-06-01" twice still shows which
    // argument was chosen.
    std::string_view first = c.first;
    std::string_view second = c.second;
    std::string_view got = choose(first, second);
    // The argument itself comes back, not an equal text.
    EXPECT_EQ(got.data(), c.want == Want::First ? first.data() : second.data());
  }
}

// The layout asks for parts and the precision limits what is given: a text without a month, such
// as "2019", prints as "2019" even under MonthYear.
TEST(DatesTest, FormatsDatesInEachLayout) {
  struct Case {
    std::string text;
    DateLayout layout;
    std::string want;
  };
  // Years are padded to four digits, so year 5 prints as "0005". Layout None gives an empty text
  // at each of the three precisions.
  const Case cases[] = {
      {"2021-03-15", DateLayout::MonthYear, "03/2021"},
      {"2021-03-15", DateLayout::Year, "2021"},
      {"2021-03-15", DateLayout::None, ""},
      {"2021-12-01", DateLayout::MonthYear, "12/2021"},
      {"0999-01-31", DateLayout::Year, "0999"},
      {"0005-11-30", DateLayout::MonthYear, "11/0005"},
      {"0000-01-01", DateLayout::Year, "0000"},
      {"2019-05", DateLayout::MonthYear, "05/2019"},
      {"2019-05", DateLayout::Year, "2019"},
      {"2019-05", DateLayout::None, ""},
      {"2019", DateLayout::MonthYear, "2019"},
      {"2019", DateLayout::Year, "2019"},
      {"0042", DateLayout::MonthYear, "0042"},
      {"2019", DateLayout::None, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The precision comes from the text, so this step decides whether formatDate() has a month to
    // print.
    Result<CalendarDate> date = readCalendarDate(c.text);
    ASSERT_TRUE(date) << date.error().message();
    EXPECT_EQ(formatDate(*date, c.layout), c.want);
  }
  // formatYear() takes a plain day, with no precision attached.
  EXPECT_EQ(formatYear(sys_days(year(42) / May / 5)), "0042");
  // Years no date text gives, as days from elsewhere may fall in them.
  EXPECT_EQ(formatYear(sys_days(year(-7) / May / 5)), "-007");
  // The sign counts towards a width of four but is never cut off: year -7 gives "-007", while
  // -1234 takes five characters.
  EXPECT_EQ(formatYear(sys_days(year(-1234) / May / 5)), "-1234");
  EXPECT_EQ(formatYear(sys_days(year(12345) / May / 5)), "12345");
}

}  // namespace
}  // namespace vitae
