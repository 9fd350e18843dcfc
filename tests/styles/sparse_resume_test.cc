// Sparse résumés typeset by the real typesetter in every older style and
// kind: one with a name, an e-mail address and a degree only, and one whose
// entries each lack one field. No separator stands next to an absent value,
// no heading stands over an empty section, no icon stands without its text,
// no comma dangles and no date is made up.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "output/kinds.h"
#include "support/program_run.h"
#include "support/this_year.h"
#include "typesetters.h"

namespace vitae {
namespace {

constexpr std::string_view kSparse = R"({"basics": {"name": "Max Sparse",
    "email": "m@x.io", "location": {"city": "Oslo"}},
  "education": [{"studyType": "High School Diploma",
                 "institution": "Oslo Gymnas"}]})";

// One run of a fixture: its options, the reader of its output, and the
// pieces its text must and must not hold.
struct Case {
  std::vector<std::string> options;
  Reader reader;
  std::vector<std::string> want;      // in the text, in this order
  std::vector<std::string> unwanted;  // nowhere in the text
};

void expectPieces(const std::string& text, const Case& c) {
  std::size_t at = 0;
  for (const std::string& want : c.want) {
    std::size_t found = text.find(want, at);
    EXPECT_NE(found, std::string::npos) << want << " in:\n" << text;
    if (found != std::string::npos) at = found + want.size();
  }
  for (const std::string& unwanted : c.unwanted) {
    EXPECT_EQ(text.find(unwanted), std::string::npos)
        << unwanted << " in:\n" << text;
  }
}

TEST(SparseResumeTest, OlderStylesLeaveNoBrokenPieces) {
  if (!typesettersInstalled()) return;
  const std::vector<std::string> separators = {"| |", "||", "|\n", ", |",
                                               ",|", "🏠,", "🏠 ,"};
  auto with = [&](std::vector<std::string> more) {
    more.insert(more.end(), separators.begin(), separators.end());
    return more;
  };
  const Case cases[] = {
      {{}, Reader::Lout, {"Max Sparse", "Oslo | m@x.io", "Education",
                          "High School Diploma – Oslo Gymnas"},
       with({"Experience"})},
      {{"-r"}, Reader::Lout, {"Max Sparse", "Oslo | m@x.io"}, with({})},
      {{"-t"}, Reader::Typst, {"MAX SPARSE", "OSLO | M@X.IO", "EDUCATION",
                               "High School Diploma | Oslo Gymnas"},
       with({"WORK HISTORY", "PROFESSIONAL SUMMARY", "Diploma,"})},
      {{"-t", "-r"}, Reader::Typst, {"MAX SPARSE", "OSLO | M@X.IO"},
       with({})},
      {{"-m"}, Reader::Cmark, {"Max Sparse", "Location: Oslo",
                               "Email: m@x.io", "Education",
                               "High School Diploma -- Oslo Gymnas"},
       with({"Phone:", "Web:", "Experience", ", --"})},
      {{"-H"}, Reader::Html5lib, {"Max Sparse", "Oslo", "m@x.io",
                                  "Education", "High School Diploma"},
       with({"Experience"})},
      {{"-t", "-style", "twocol"}, Reader::Typst,
       {"MAX SPARSE", "m@x.io", "Oslo", "EDUCATION", "Oslo Gymnas"},
       with({"🕸", "EXPERTISE", "PROFILE", "WORK EXPERIENCE"})},
      {{"-t", "-style", "twocolcomp"}, Reader::Typst,
       {"MAX SPARSE", "m@x.io", "Oslo", "EDUCATION", "Oslo Gymnas"},
       with({"🕸", "EXPERTISE", "PROFILE", "WORK EXPERIENCE"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    Typeset result =
        typeset(c.reader, renderTextOk(c.options, std::string(kSparse)));
    ASSERT_TRUE(result.ok) << result.diagnostics;
    expectPieces(result.text, c);
  }
}

// `text` with each run of white space made one blank.
std::string oneBlankPerSpace(std::string_view text) {
  std::string out;
  bool blank = false;
  for (char ch : text) {
    if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += ch;
  }
  return out;
}

// Entries each lacking one field: a position without its place, one
// without its role, one without its employer, one without its dates; a
// degree without its kind, one without its school; awards without their
// awarder, date or title; a posting without its place or dates. The last
// position and award are complete.
constexpr std::string_view kHoles = R"({"basics": {"name": "Ann Lee"},
  "work": [
    {"name": "Acme", "position": "Engineer", "startDate": "2020-01"},
    {"name": "Beta", "location": "Oslo", "startDate": "2018-01",
     "endDate": "2019-12", "highlights": ["Shipped"]},
    {"position": "Clerk", "location": "Bern", "startDate": "2016-01",
     "endDate": "2017-12"},
    {"name": "Delta", "position": "Tester", "location": "Turin",
     "summary": "Tested"},
    {"name": "Gamma", "position": "Lead", "location": "Rome",
     "startDate": "2012-01", "endDate": "2014-12", "summary": "Led",
     "highlights": ["Grew"]}],
  "education": [{"area": "Physics", "institution": "Uni"},
                {"studyType": "BSc", "area": "Maths"}],
  "awards": [{"title": "Prize", "date": "2019-05-01"},
             {"title": "Medal", "awarder": "Guild"},
             {"awarder": "Club", "date": "2010-01-01"}],
  "military": [{"name": "Navy", "position": "Cook", "summary": "Cooked"}]})";

TEST(SparseResumeTest, EntriesMissingOneFieldLeaveNoBrokenPieces) {
  if (!typesettersInstalled()) return;
  // An undated award or position given this year's date.
  const std::string madeUpYear = "(" + std::to_string(thisYear()) + ")";
  const std::string madeUpPeriod = std::to_string(thisYear()) + " - ";
  // Texts are compared with each run of white space as one blank.
  const Case cases[] = {
      {{}, Reader::Lout,
       {"Delta Role: Tester, Turin Tested", "Acme 2020 - Current",
        "Role: Engineer Beta 2018 - 2019 Oslo", "Role: Clerk, Bern",
        "Role: Lead, Rome", "Military Navy Cooked", "Physics – Uni",
        "BSc, Maths"},
       {"Current - Current", "Engineer,", "Role: Oslo", "Role: ,", ", Oslo",
        "Navy,"}},
      {{"-t"}, Reader::Typst,
       {"Tester | Delta | Turin", "Engineer | Acme", "(1 year) | Beta | Oslo",
        "Clerk (1 year) | Bern", "Lead (2 years) | Gamma | Rome",
        "Physics | Uni", "BSc, Maths", "MILITARY Navy"},
       {"| |", "CURRENT - CURRENT", "Navy ()"}},
      {{"-t", "-show-dates"}, Reader::Typst,
       {"Tester | Delta | Turin", "2020 - CURRENT Engineer | Acme"},
       {"CURRENT - CURRENT"}},
      {{"-t", "-limit-history", "2020-01-01"}, Reader::Typst,
       {"Engineer | Acme", "Additional Experience", "• Beta (1 year)",
        "• Clerk (1 year)"},
       {", Beta", "• ,"}},
      {{"-m"}, Reader::Cmark,
       {"Delta Tester, Turin Tested", "Acme 2020 - Current",
        "Engineer (2020 - Current)", "Oslo (2018 - 2019) Shipped",
        "Clerk, Bern (2016 - 2017)", "Lead, Rome (2012 - 2014)",
        "Military Experience Navy Cook, Cooked", "Physics -- Uni", "BSc, Maths", "Awards", "Prize (2019)",
        "Medal -- Guild", "Club (2010)"},
       {"Current - Current", "Engineer,", "****", ", Oslo", "-- (", "Navy,",
        madeUpYear}},
      {{"-H"}, Reader::Html5lib,
       {"Delta Tester Turin Tested", "Acme 2020 Current Engineer",
        "Prize (2019) Medal Guild Club (2010)"},
       {"Current Current", madeUpYear}},
      {{"-t", "-style", "twocol", "-show-dates"}, Reader::Typst,
       {"DELTA Tester Tested", "ACME Engineer 2020 -", "BETA",
        "Clerk 2016 - 2017", "GAMMA Lead 2012 - 2014 Led • Grew"},
       {"Tester " + madeUpPeriod, "Uni " + madeUpPeriod,
        "MATHS " + madeUpPeriod}},
      {{"-t", "-style", "twocolcomp", "-show-dates"}, Reader::Typst,
       {"DELTA Tester Tested", "ACME 2020 -", "BETA 2018 - 2019",
        "Highlights • Shipped", "GAMMA 2012 - 2014 Lead Led Highlights • Grew"},
       {"DELTA " + madeUpPeriod, "Uni " + madeUpPeriod, "MATHS " + madeUpPeriod,
        "Tested Highlights", "Engineer Highlights", "Clerk Highlights"}},
      {{"-t", "-style", "twocol", "-limit-history", "2020-01-01"},
       Reader::Typst,
       {"ADDITIONAL EXPERIENCE", "• Beta (1 year)", "• Clerk (1 year)"},
       {", Beta", "• ,", "Clerk, ("}},
      {{"-t", "-style", "twocolcomp", "-limit-history", "2020-01-01"},
       Reader::Typst,
       {"ADDITIONAL PRIOR EXPERIENCE", "• Beta (1 year)",
        "• Clerk, (1 year)"},
       {"EXPERIENCE,", "Beta, ,", "Beta, (", "• , Clerk", "• Clerk, Clerk"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    Typeset result =
        typeset(c.reader, renderTextOk(c.options, std::string(kHoles)));
    if (!result.ok) {
      ADD_FAILURE() << result.diagnostics;
      continue;
    }
    expectPieces(oneBlankPerSpace(result.text), c);
  }
}

}  // namespace
}  // namespace vitae
