// A sparse résumé (a name, an e-mail address, one degree without its
// area) typeset by the real typesetter in every older style and kind: no
// separator stands next to an absent value, no heading stands over an
// empty section, no icon stands without its text and no comma dangles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/kinds.h"
#include "support/program_run.h"
#include "typesetters.h"

namespace vitae {
namespace {

constexpr std::string_view kSparse = R"({"basics": {"name": "Max Sparse",
    "email": "m@x.io", "location": {"city": "Oslo"}},
  "education": [{"studyType": "High School Diploma",
                 "institution": "Oslo Gymnas"}]})";

TEST(SparseResumeTest, OlderStylesLeaveNoBrokenPieces) {
  if (!typesettersInstalled()) return;
  struct Case {
    std::vector<std::string> options;
    Reader reader;
    std::vector<std::string> want;     // in the text, in this order
    std::vector<std::string> unwanted;  // nowhere in the text
  };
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
    std::size_t at = 0;
    for (const std::string& want : c.want) {
      std::size_t found = result.text.find(want, at);
      EXPECT_NE(found, std::string::npos) << want << " in:\n" << result.text;
      if (found != std::string::npos) at = found + want.size();
    }
    for (const std::string& unwanted : c.unwanted) {
      EXPECT_EQ(result.text.find(unwanted), std::string::npos)
          << unwanted << " in:\n" << result.text;
    }
  }
}

}  // namespace
}  // namespace vitae
