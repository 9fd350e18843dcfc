/*
 * Covers the path from the output of "typst fonts" to the option elements of a page: readLines
 * splits the text, makeOptions wraps the names, and makeFonts runs the program and joins the two.
 * The tests of makeFonts put a small shell script in typst's place. The list of output kinds is
 * tested with predicates instead, so it needs no program at all.
 */
#include "server/fonts.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/scoped_program_folder.h"
#include "support/test_dir.h"

namespace vitae {
namespace {

TEST(FontsTest, ReadLinesSplitsLikeTheFontProbeNeeds) {
  struct Case {
    std::string name;
    std::string input;
    std::vector<std::string> want;
  };
  // A line feed ends a line rather than separating two, so "A\nB\n" is two lines, yet a last line
  // without one still counts. One carriage return is dropped from a line's end and others stay.
  const Case cases[] = {
      {"mixed endings",
       "Alpha\r\nBeta\n\nGamma",
       {"Alpha", "Beta", "", "Gamma"}},
      {"final line feed opens no line", "A\nB\n", {"A", "B"}},
      {"empty input", "", {}},
      {"lone line feed", "\n", {""}},
      {"only one carriage return dropped", "A\r\r\n", {"A\r"}},
      {"carriage return inside kept", "A\rB\n", {"A\rB"}},
      {"last line without line feed drops its carriage return", "A\r", {"A"}},
      {"non-ASCII", "Noto Sans 日本\n", {"Noto Sans 日本"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.input);
    EXPECT_EQ(readLines(in), c.want);
  }
}

TEST(FontsTest, ReadLinesStopsAtALineOver65535Bytes) {
  struct Case {
    std::string name;
    std::string input;
    std::vector<std::string> want;
  };
  const std::string longest(65535, 'x');
  // An overlong line ends the reading: lines before it are kept, while it and all that follow are
  // lost, which is why "B" is missing after the 70,000 bytes. With its carriage return a line of
  // 65,535 bytes counts 65,536 and is over the limit.
  const Case cases[] = {
      {"70,000 bytes", "A\n" + std::string(70000, 'y') + "\nB\n", {"A"}},
      {"65,535 bytes fit", "A\n" + longest + "\nB\n", {"A", longest, "B"}},
      {"65,535 bytes fit at the end", longest, {longest}},
      {"65,536 bytes at the end", "A\n" + longest + "z", {"A"}},
      // The carriage return is part of the line until the line feed.
      {"65,535 bytes and a carriage return",
       "A\n" + longest + "\r\nB\n",
       {"A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.input);
    EXPECT_EQ(readLines(in), c.want);
  }
}

TEST(FontsTest, MakeOutputsNamesEachKindAndWhatItGives) {
  // The predicate says which typesetters are available. It changes just the label in brackets,
  // never the value, and HTML and Markdown read the same either way.
  EXPECT_EQ(makeOutputs([](Typesetter) { return true; }),
            "<option value=\"Typst\">Typst (PDF)</option>"
            "<option value=\"Lout\">Lout (PDF)</option>"
            "<option value=\"HTML\">HTML (web page)</option>"
            "<option value=\"Markdown\">Markdown (text)</option>");
  // Without its typesetter a kind gives its source.
  EXPECT_EQ(makeOutputs([](Typesetter t) { return t == Typesetter::Typst; }),
            "<option value=\"Typst\">Typst (PDF)</option>"
            "<option value=\"Lout\">Lout (source)</option>"
            "<option value=\"HTML\">HTML (web page)</option>"
            "<option value=\"Markdown\">Markdown (text)</option>");
}

TEST(FontsTest, OptionElementsAreVerbatim) {
  EXPECT_EQ(makeOptions({"A \"q\" <b>", ""}),
            "<option value=\"A \"q\" <b>\">A \"q\" <b></option>"
            "<option value=\"\"></option>");
}

TEST(FontsTest, MakeFontsRunsTypstFonts) {
  TestDir dir;
  // The script fails unless "fonts" is its sole argument. Its output mixes line endings, has a
  // blank line and lacks a final line feed, and the noise on stderr must not reach the list. The
  // blank line does become an option with an empty value.
  dir.writeScript("typst",
                  "[ \"$*\" = fonts ] || exit 9\n"
                  "printf 'Alpha\\r\\nBeta\\n\\nGamma'\n"
                  "echo noise >&2\n");
  ScopedPath path(dir.path());
  FontOptions fonts = makeFonts();
  ASSERT_TRUE(fonts.probe) << fonts.probe.error().message();
  EXPECT_EQ(fonts.list,
            "<option value=\"Alpha\">Alpha</option>"
            "<option value=\"Beta\">Beta</option>"
            "<option value=\"\"></option>"
            "<option value=\"Gamma\">Gamma</option>");
}

TEST(FontsTest, MakeFontsReportsAFailingProbe) {
  TestDir dir;
  // A font name is printed before the failure, so the empty list expected below shows that output
  // of a failed probe is discarded.
  dir.writeScript("typst", "echo Alpha\nexit 3\n");
  struct Case {
    std::string name;
    std::string path;
    std::string want;
  };
  const Case cases[] = {
      {"failing", dir.path(), "exit status 3"},
      {"missing", dir.path() + "/none",
       "not found on PATH or in " + dir.path() +
           "/lib/vitae/typst/bin; reinstalling the vitae package puts it "
           "there"},
  };
  // Not to be found beside this test program either.
  ScopedProgramFolder folder(dir.path() + "/bin/");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedPath path(c.path);
    FontOptions fonts = makeFonts();
    ASSERT_FALSE(fonts.probe);
    EXPECT_EQ(fonts.probe.error().message(), c.want);
    EXPECT_EQ(fonts.list, "");
  }
}

}  // namespace
}  // namespace vitae
