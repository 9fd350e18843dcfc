/*
 * Checks collate(), which merges the positions of a work history into one record for each employer
 * and puts the records in order of their start. Most tests turn the records into lines of text and
 * compare them with literals, so that a single string shows the merged dates, visibility, texts
 * and titles. A record points at the caller's positions, so the input has to outlive it. A
 * malformed date that gets read ends the whole call with a DateError; one that is not read goes
 * unnoticed, and several cases fix where that border lies.
 */
#include "resume/collate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "resume/dates.h"
#include "support/work_records.h"

namespace vitae {
namespace {

// The comma depends on whether any text has been gathered so far: x and y give "[x,y]", no texts
// give "[]". An empty text at the front leaves no mark, because the output is still empty after
// it.
std::string joined(std::span<const std::string_view> texts) {
  std::string out;
  for (std::string_view text : texts) {
    out += (out.empty() ? "" : ",") + std::string(text);
  }
  return "[" + out + "]";
}

// The whole of one employer record as one line, positions by title.
std::string describe(const CollatedWork& record) {
  std::vector<std::string_view> titles;
  for (const Work* position : record.Position)
    titles.push_back(position->Position);
  // An empty field still gets its bars, so "show |  | []" is a shown record with neither overview
  // nor overview highlights.
  return std::string(record.Company) + " | " + std::string(record.Start) +
         " | " + std::string(record.End) + " | " +
         (record.Omit ? "omit" : "show") + " | " +
         std::string(record.Overview) + " | " +
         joined(record.OverviewHighlights) + " | " + joined(titles);
}

std::vector<std::string> describeAll(const std::vector<CollatedWork>& records) {
  std::vector<std::string> lines;
  // The lines keep the order of the records, so comparing them checks the sorting as well.
  for (const CollatedWork& record : records) lines.push_back(describe(record));
  return lines;
}

TEST(CollateTest, EmptyHistoryGivesNoEmployers) {
  const std::vector<Work> none;
  // A history without positions is valid input, not a failure.
  EXPECT_TRUE(collate(none).empty());
}

// Each case is the positions of one employer, merged into one record.
TEST(CollateTest, MergesThePositionsOfOneEmployer) {
  // Builds a position at the one employer that all these cases share, so that its positions end up
  // in a single record and a case spells out only titles and dates.
  auto pos = [](std::string title, std::string start, std::string end) {
    Work work = workAt("Acme", std::move(start), std::move(end));
    work.Position = keptText(std::move(title));
    return work;
  };
  // Takes the position by value, changes that copy and returns it, which lets a case state its
  // special fields inside the table. The helpers below return such changes, except omit, which is
  // one itself.
  auto with = [](Work work, auto change) {
    change(work);
    return work;
  };
  auto summary = [](std::string text) {
    // The text is captured by copy, because the change is applied after this helper has returned
    // and its parameter is gone.
    return [text](Work& w) { w.Summary = keptText(text); };
  };
  auto overview = [](std::string text) {
    return [text](Work& w) { w.Overview = keptText(text); };
  };
  auto highlights = [](std::vector<std::string> lines) {
    return [lines](Work& w) { w.Highlights = keptTexts(lines); };
  };
  auto overviewHighlights = [](std::vector<std::string> lines) {
    return [lines](Work& w) { w.OverviewHighlights = keptTexts(lines); };
  };
  auto omit = [](Work& w) { w.Omit = true; };
  // The expected texts follow two rules. Among overviews the last one wins, and only without any
  // does the first summary that is not empty take the place; overview highlights and plain
  // highlights relate in the same way. So with overviews C and D and then a summary S, the record
  // shows D. A record is omitted only if all its positions are.
  struct Case {
    std::string name;
    std::vector<Work> positions;
    std::string want;
  };
  // Fills in for dates that a case is not about.
  const std::string d = "2010-01-01";
  // Starts are merged from first to last: the earlier date wins, but an open start replaces what
  // came before and gives way to what comes next. The starts 2001-01-01, current, 2014-01-01 and
  // 2013-01-01 therefore lead to 2013-01-01, and the year 2001 is lost. Ends work differently: the
  // first open end stays for good, in the spelling it was given, and otherwise the latest date
  // wins.
  const Case cases[] = {
      {"starts keep input order, earliest wins",
       {pos("a", "2012-01-01", d), pos("b", "2010-01-01", d),
        pos("c", "2014-01-01", d)},
       "Acme | 2010-01-01 | 2010-01-01 | show |  | [] | [a,b,c]"},
      {"an open end wins, as written",
       {pos("a", d, "2015-01-01"), pos("b", d, "Current"),
        pos("c", d, "2016-01-01")},
       "Acme | 2010-01-01 | Current | show |  | [] | [a,b,c]"},
      {"the first open end wins",
       {pos("a", d, ""), pos("b", d, "CURRENT")},
       "Acme | 2010-01-01 |  | show |  | [] | [a,b]"},
      {"latest end",
       {pos("a", d, "2015-01-01"), pos("b", d, "2016-01-01")},
       "Acme | 2010-01-01 | 2016-01-01 | show |  | [] | [a,b]"},
      {"an open start gives way to the starts after it",
       {pos("a", "2012-01-01", d), pos("b", "", d), pos("c", "2011-03-01", d)},
       "Acme | 2011-03-01 | 2010-01-01 | show |  | [] | [a,b,c]"},
      {"an open start last stays",
       {pos("a", "2012-01-01", d), pos("b", "2011-03-01", d), pos("c", "", d)},
       "Acme |  | 2010-01-01 | show |  | [] | [a,b,c]"},
      {"earliest start after the last open one",
       {pos("a", "2001-01-01", d), pos("b", "current", d),
        pos("c", "2014-01-01", d), pos("d", "2013-01-01", d)},
       "Acme | 2013-01-01 | 2010-01-01 | show |  | [] | [a,b,c,d]"},
      {"first summary without overviews",
       {with(pos("a", d, d), summary("A")), with(pos("b", d, d), summary("B"))},
       "Acme | 2010-01-01 | 2010-01-01 | show | A | [] | [a,b]"},
      {"a later summary fills an empty one",
       {pos("a", d, d), with(pos("b", d, d), summary("B"))},
       "Acme | 2010-01-01 | 2010-01-01 | show | B | [] | [a,b]"},
      {"an overview last beats summaries",
       {with(pos("a", d, d), summary("A")), with(pos("b", d, d), summary("B")),
        with(pos("c", d, d), overview("C"))},
       "Acme | 2010-01-01 | 2010-01-01 | show | C | [] | [a,b,c]"},
      {"an overview first beats summaries",
       {with(pos("c", d, d), overview("C")), with(pos("a", d, d), summary("A")),
        with(pos("b", d, d), summary("B"))},
       "Acme | 2010-01-01 | 2010-01-01 | show | C | [] | [c,a,b]"},
      {"the last overview wins",
       {with(pos("a", d, d), overview("C")),
        with(pos("b", d, d), overview("D")),
        with(pos("c", d, d), summary("S"))},
       "Acme | 2010-01-01 | 2010-01-01 | show | D | [] | [a,b,c]"},
      {"highlights of the first position that has some",
       {pos("a", d, d), with(pos("b", d, d), highlights({"x", "y"})),
        with(pos("c", d, d), highlights({"z"}))},
       "Acme | 2010-01-01 | 2010-01-01 | show |  | [x,y] | [a,b,c]"},
      {"overview highlights last beat highlights",
       {with(pos("a", d, d), highlights({"x", "y"})),
        with(pos("b", d, d), highlights({"z"})),
        with(pos("c", d, d), overviewHighlights({"w"}))},
       "Acme | 2010-01-01 | 2010-01-01 | show |  | [w] | [a,b,c]"},
      {"overview highlights first beat highlights",
       {with(pos("a", d, d), overviewHighlights({"w"})),
        with(pos("b", d, d), highlights({"x", "y"}))},
       "Acme | 2010-01-01 | 2010-01-01 | show |  | [w] | [a,b]"},
      {"the last overview highlights win",
       {with(pos("a", d, d), overviewHighlights({"v"})),
        with(pos("b", d, d), overviewHighlights({"w", "u"}))},
       "Acme | 2010-01-01 | 2010-01-01 | show |  | [w,u] | [a,b]"},
      {"one shown position shows the employer",
       {with(pos("a", d, d), omit), pos("b", d, d)},
       "Acme | 2010-01-01 | 2010-01-01 | show |  | [] | [a,b]"},
      {"shown first, omitted second",
       {pos("a", d, d), with(pos("b", d, d), omit)},
       "Acme | 2010-01-01 | 2010-01-01 | show |  | [] | [a,b]"},
      {"all omitted",
       {with(pos("a", d, d), omit), with(pos("b", d, d), omit)},
       "Acme | 2010-01-01 | 2010-01-01 | omit |  | [] | [a,b]"},
      {"a malformed end after an open end is not read",
       {pos("a", d, "current"), pos("b", d, "2021-02-30")},
       "Acme | 2010-01-01 | current | show |  | [] | [a,b]"},
      {"a malformed start after an open start is taken over",
       {pos("a", "", d), pos("b", "2021-1-1", d)},
       "Acme | 2021-1-1 | 2010-01-01 | show |  | [] | [a,b]"},
  };
  // The last two cases hold malformed dates and still succeed. An end that follows an open end is
  // not needed, and a start that follows an open start is copied as it stands; with no further
  // position and no second employer, nothing compares it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CollatedWork> records = collate(c.positions);
    // Expecting a list of exactly one line also shows that the positions were not split over
    // several records.
    EXPECT_EQ(describeAll(records), std::vector<std::string>{c.want});
  }
}

TEST(CollateTest, PositionsAreTheInputPositionsInOrder) {
  Work first = workAt("Acme", "2010-01-01", "2012-01-01");
  first.Omit = true;
  first.Location = "Oslo";
  first.Position = "Engineer";
  first.Summary = "Built things";
  first.Highlights = keptTexts({"h1", "h2"});
  first.Overview = "A company";
  first.OverviewHighlights = keptTexts({"o1"});
  Work second = workAt("Acme", "2012-01-01", "current");
  second.Location = "Bergen";
  // The vector holds copies of the two positions, so the records point into input and not at first
  // and second.
  const std::vector<Work> input = {first, second};
  std::vector<CollatedWork> records = collate(input);
  ASSERT_EQ(records.size(), 1u);
  // The loop below indexes two positions, so a wrong count must stop the test here.
  ASSERT_EQ(records[0].Position.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const Work& got = *records[0].Position[i];
    const Work& want = input[i];
    // Comparing addresses shows that the record refers to the caller's object and not to an equal
    // copy.
    EXPECT_EQ(&got, &want);
    EXPECT_EQ(got.Company, want.Company);
    EXPECT_EQ(got.Omit, want.Omit);
    EXPECT_EQ(got.Location, want.Location);
    EXPECT_EQ(got.Position, want.Position);
    EXPECT_EQ(got.Start, want.Start);
    EXPECT_EQ(got.End, want.End);
    EXPECT_EQ(got.Summary, want.Summary);
    EXPECT_EQ(textsOf(got.Highlights), textsOf(want.Highlights));
    EXPECT_EQ(got.Overview, want.Overview);
    EXPECT_EQ(textsOf(got.OverviewHighlights),
              textsOf(want.OverviewHighlights));
  }
  // The record's dates come from different positions, the start from the first and the end from
  // the second, whose spelling is kept.
  EXPECT_EQ(records[0].StartDate(), "2010-01-01");
  EXPECT_EQ(records[0].EndDate(), "current");
  // The input is left as it was.
  EXPECT_EQ(input[0].Start, "2010-01-01");
  EXPECT_EQ(input[1].End, "current");
  EXPECT_EQ(textsOf(input[0].Highlights),
            (std::vector<std::string_view>{"h1", "h2"}));
}

TEST(CollateTest, GroupsByExactCompanyText) {
  auto titled = [](std::string company, std::string start, std::string title) {
    Work work = workAt(std::move(company), std::move(start), "2020-01-01");
    work.Position = keptText(std::move(title));
    return work;
  };
  // Case, a trailing space and an empty name each make a separate employer, so these six positions
  // give four records.
  const std::vector<Work> input = {
      titled("Acme", "2015-01-01", "a"),  titled("acme", "2014-01-01", "b"),
      titled("Acme ", "2013-01-01", "c"), titled("", "2012-01-01", "d"),
      titled("Acme", "2011-01-01", "e"),  titled("", "2010-01-01", "f"),
  };
  // The order follows the merged start, not the first one seen. Acme opens the input with
  // 2015-01-01, but its second position lowers that to 2011-01-01, which puts it third, behind
  // 2014 and 2013.
  EXPECT_EQ(describeAll(collate(input)),
            (std::vector<std::string>{
                "acme | 2014-01-01 | 2020-01-01 | show |  | [] | [b]",
                "Acme  | 2013-01-01 | 2020-01-01 | show |  | [] | [c]",
                "Acme | 2011-01-01 | 2020-01-01 | show |  | [] | [a,e]",
                " | 2010-01-01 | 2020-01-01 | show |  | [] | [d,f]",
            }));
}

TEST(CollateTest, OrdersOpenStartsFirstThenLatestStart) {
  // The input is the exact reverse of the expected order, so records left in order of appearance
  // would fail.
  const std::vector<Work> input = {
      workAt("Old", "2010-01-01", "2011-01-01"),
      workAt("Newer", "2015-01-01", "2016-01-01"),
      workAt("Open", "", "current"),
  };
  std::vector<std::string_view> order;
  for (const CollatedWork& record : collate(input)) {
    order.push_back(record.Company);
  }
  EXPECT_EQ(order, (std::vector<std::string_view>{"Open", "Newer", "Old"}));
}

// Enough employers that the sort does more than insertion sort; open starts
// in both spellings must all come first.
TEST(CollateTest, OrdersManyEmployers) {
  // The seed is fixed and the engine is used without a distribution, whose results may differ
  // between standard libraries, so each run sees the same history.
  std::mt19937 random(7);
  std::vector<Work> input;
  for (int i = 0; i < 300; ++i) {
    // With 300 positions for 120 names, employers 0 to 59 get three positions each and the others
    // two.
    std::string company = "Employer " + std::to_string(i % 120);
    std::string start;
    // Two of the five outcomes give an open start, one in each spelling; the other three give a
    // date.
    switch (random() % 5) {
      case 0:
        start = "";
        break;
      case 1:
        start = "Current";
        break;
      default:
        // The days count from 1970-01-01, and 20,000 of them reach into 2024. Only the year is
        // taken from the result; month and day are fixed, so the date is valid in any year.
        start = formatYear(std::chrono::sys_days(
                    std::chrono::days(random() % 20000))) +
                "-06-15";
    }
    input.push_back(workAt(company, start, "current"));
  }
  std::vector<CollatedWork> records = collate(input);
  ASSERT_EQ(records.size(), 120u);
  // Replaces an open start by "~", which sorts after the digits in ASCII. Dates written as year,
  // month and day sort as text in calendar order, so a falling sequence of ranks means open starts
  // first, then the latest dates.
  auto rank = [](const CollatedWork& r) {
    return isOpenDate(r.Start) ? std::string_view("~") : r.Start;
  };
  for (std::size_t i = 1; i < records.size(); ++i) {
    SCOPED_TRACE(records[i].Company);
    // Equal neighbours are allowed: the dates differ only in their year, so 120 employers are
    // bound to share some starts. The order among equals is left open.
    EXPECT_GE(rank(records[i - 1]), rank(records[i]));
  }
  std::size_t positions = 0;
  for (const CollatedWork& r : records) positions += r.Position.size();
  // A position that was dropped or listed twice would change this sum.
  EXPECT_EQ(positions, input.size());
}

TEST(CollateTest, MalformedDatesThatAreReadFail) {
  struct Case {
    std::string name;
    std::vector<Work> positions;
    std::string message;
  };
  // The cases show when a date gets read. A lone position has both its dates checked, and a second
  // position's dates are checked when it is merged. A start taken over after an open one waits
  // until something compares it: a third position of the same employer, or the ordering among
  // several employers. In the last case both B and C carry a malformed start into the ordering,
  // and "bad" is reported because B appeared first.
  const Case cases[] = {
      {"a single position's start",
       {workAt("Acme", "2021-02-30", "2022-01-01")},
       "3. parsing 2021-02-30: day out of range"},
      {"a single position's end",
       {workAt("Acme", "2021-01-01", "2021-13-01")},
       "5. parsing 2021-13-01: month out of range"},
      {"a second start",
       {workAt("Acme", "2021-01-01", "2022-01-01"),
        workAt("Acme", "2021-01-05x", "2022-01-01")},
       "4. parsing 2021-01-05x: text left over"},
      {"a second end",
       {workAt("Acme", "2021-01-01", "2022-01-01"),
        workAt("Acme", "2021-01-01", "Currently")},
       "6. parsing Currently: wrong form"},
      {"a start taken over after an open start, then merged into",
       {workAt("Acme", "current", "2022-01-01"),
        workAt("Acme", "21-01-01", "2022-01-01"),
        workAt("Acme", "2020-01-01", "2022-01-01")},
       "3. parsing 21-01-01: wrong form"},
      {"a start taken over, then ordered",
       {workAt("Open", "", "2022-01-01"), workAt("Acme", "", "2022-01-01"),
        workAt("Acme", "2020-02-30", "2022-01-01")},
       "1. parsing 2020-02-30: day out of range"},
      {"the first malformed start in order of appearance",
       {workAt("A", "2019-01-01", ""), workAt("B", "", ""),
        workAt("B", "bad", ""), workAt("C", "", ""), workAt("C", "worse", "")},
       "1. parsing bad: wrong form"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      collate(c.positions);
      // Reached only if collate() returns; without it, a case that no longer fails would pass
      // unnoticed.
      ADD_FAILURE() << "no failure";
    } catch (const DateError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// The result of collating `work`: the records, or the failure's message.
std::vector<std::string> outcome(const std::vector<Work>& work) {
  // Uses the form of collate() that takes pointers to positions, where the other tests hand over
  // the positions themselves.
  std::vector<const Work*> positions;
  for (const Work& position : work) positions.push_back(&position);
  try {
    return describeAll(collate(std::span<const Work* const>(positions)));
  } catch (const DateError& e) {
    // A failure takes the same shape as a success, a list of lines, so one comparison covers both,
    // and an unexpected success prints its records.
    return {e.what()};
  }
}

TEST(CollateTest, LongHistoriesFailAtTheirFirstFault) {
  // 6,000 positions at 900 employers, some open, each employer's positions
  // spread over the whole list, with faults placed early, in the middle or
  // last; where there are two, the earlier lies with a later employer.
  struct Fault {
    // An index into the list of positions. An empty start or end below leaves the generated date
    // as it is, so a fault can replace either date or both.
    std::size_t at;
    std::string start, end;
  };
  auto history = [](const std::vector<Fault>& faults) {
    std::vector<Work> work;
    for (std::size_t i = 0; i < 6000; ++i) {
      std::string year = std::to_string(2020 - static_cast<int>(i % 40));
      // Three positions in a row go to one employer, and the numbering comes round after 2,700
      // positions. Employer 10, for example, has positions 30 to 32, 2,730 to 2,732 and 5,430 to
      // 5,432.
      work.push_back(workAt("Firm " + std::to_string(i / 3 % 900),
                            i % 11 == 0 ? "present" : year + "-03-01",
                            i % 7 == 0 ? "" : year + "-09-30"));
    }
    // Faults are put in once the list is complete, so a case may name them in any order.
    for (const Fault& fault : faults) {
      if (!fault.start.empty()) work[fault.at].Start = keptText(fault.start);
      if (!fault.end.empty()) work[fault.at].End = keptText(fault.end);
    }
    return work;
  };
  struct Case {
    std::vector<Fault> faults;
    std::string message;
  };
  // The expected message belongs to the fault with the lowest index, whatever the order in the
  // table: 1,500 in the second case and 2,730 in the third, although both list 5,400 first. The
  // second case also tells positions from employers: employer 10 appears long before employer 500,
  // yet the fault of employer 500 is reported, because its position comes earlier.
  const Case cases[] = {
      {{{5999, "20x0-01-01", ""}}, "4. parsing 20x0-01-01: wrong form"},
      // Employer 0 fails at 5,400 and employer 500 at 1,500 (first at
      // 1,500), then employer 10 at 2,730 (first at 30).
      {{{5400, "", "never"}, {1500, "", "2020-00-01"}, {2730, "", "soon"}},
       "5. parsing 2020-00-01: month out of range"},
      {{{5400, "", "never"}, {2730, "", "soon"}},
       "6. parsing soon: wrong form"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.faults.size()) + " faults, first " +
                 (c.faults.empty() ? "" : c.faults[0].start + c.faults[0].end));
    EXPECT_EQ(outcome(history(c.faults)), std::vector<std::string>{c.message});
  }
}

}  // namespace
}  // namespace vitae
