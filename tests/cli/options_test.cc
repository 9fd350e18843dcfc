/*
 * Checks the path from command-line arguments to a Config. declareOptions ties the flags to an
 * Options, parse fills it, checkOptions judges the values, and configFromOptions turns them into
 * the Config that the tests inspect. Parsing and checking are separate steps: a value such as an
 * unknown paper size parses well and is refused only by the check. The last test pins the whole
 * help text that the flags produce.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

namespace vitae {
namespace {

// Leaves out checkOptions, so it suits only arguments whose values are known to be good. A parse
// error is recorded as a test failure, but the function still returns a Config.
Config configFor(const std::vector<std::string>& args) {
  Options options;
  FlagSet flags("vitae");
  declareOptions(flags, options);
  FlagSet::Parsed parsed = flags.parse(args);
  EXPECT_EQ(parsed.outcome, FlagSet::Parsed::Outcome::Ok) << parsed.error;
  return configFromOptions(options, FileTree());
}

TEST(OptionsTest, DefaultsGiveTheCommandLineConfig) {
  Config c = configFor({});
  // The switch is off although HistoryLimit holds a date: the date alone does not limit anything,
  // so code that reads the Config has to look at both.
  EXPECT_FALSE(c.LimitHistory);
  EXPECT_EQ(c.HistoryLimit, "2011-12-01");
  EXPECT_TRUE(c.PageNumber);
  EXPECT_EQ(c.HeadingFont, "Atkinson Hyperlegible");
  EXPECT_EQ(c.BodyFont, "Noto Sans");
  EXPECT_TRUE(c.OmitOmits);
  EXPECT_TRUE(c.ShowMilitary);
  EXPECT_FALSE(c.ShowDates);
  // Follows from -years-only, which is on by default.
  EXPECT_EQ(c.DateFormat, DateLayout::Year);
  EXPECT_TRUE(c.SummarizeLimits);
  // One check for four switches: it fails as soon as one of them is on.
  EXPECT_FALSE(c.IncludeReferences || c.IncludeInterests ||
               c.IncludeAchievements || c.IncludeSkills);
  EXPECT_EQ(c.Paper, "letter");
  EXPECT_EQ(c.Lang, "en");
  EXPECT_EQ(c.Today, "");
}

TEST(OptionsTest, PaperLanguageAndDatesAreCheckedAndSet) {
  struct Case {
    std::vector<std::string> args;
    std::string error;  // empty: accepted
  };
  // 2024 is a leap year and 2023 is not, so 29 February passes in one and is out of range in the
  // other. Names are matched by case, as "A4" shows. An empty -lang is refused, and a history
  // limit may stop at the month.
  const Case cases[] = {
      {{"-paper", "a4", "-lang", "de", "-today", "2024-02-29"}, ""},
      {{"-paper=letter", "-lang=es"}, ""},
      {{"-paper", "A4"},
       "invalid value \"A4\" for flag -paper: want letter or a4"},
      {{"-lang", "it"},
       "invalid value \"it\" for flag -lang: want en, de, fr or es"},
      {{"-lang="}, "invalid value \"\" for flag -lang: want en, de, fr or es"},
      {{"-today", "2023-02-29"},
       "invalid value \"2023-02-29\" for flag -today: day out of range"},
      {{"-limit-history", "2011-12"}, ""},
      {{"-limit-history", "garbage"},
       "invalid value \"garbage\" for flag -limit-history: wrong form; write "
       "YYYY-MM-DD, YYYY-MM or YYYY"},
      {{"-limit-history", "2011-13-01"},
       "invalid value \"2011-13-01\" for flag -limit-history: month out of "
       "range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    Options options;
    FlagSet flags("vitae");
    declareOptions(flags, options);
    // Even the bad values must get through parsing, which shows that the errors below come from
    // checkOptions.
    ASSERT_EQ(flags.parse(c.args).outcome, FlagSet::Parsed::Outcome::Ok);
    Status checked = checkOptions(options);
    if (!c.error.empty()) {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error().message(), c.error);
      // A Config is built only from options that passed the check.
      continue;
    }
    EXPECT_TRUE(checked) << checked.error().message();
    Config config = configFromOptions(options, FileTree());
    // Compared with the options rather than with fixed texts, so that cases which leave an option
    // out check its default as well.
    EXPECT_EQ(config.Paper, options.Paper);
    EXPECT_EQ(config.Lang, options.Lang);
    EXPECT_EQ(config.Today, options.Today);
  }
}

TEST(OptionsTest, OptionsSetTheirFields) {
  // Covers the ways to write an option: a value as the next argument or after "=", a bare switch
  // for true, "=false" to turn one off, and two dashes in place of one.
  Config c = configFor({"-limit-history", "2015-06-30", "-p=false",
                        "-show-dates", "-years-only=false",
                        "-include-references", "-include-interests",
                        "-include-achievements", "--include-skills"});
  EXPECT_TRUE(c.LimitHistory);
  EXPECT_EQ(c.HistoryLimit, "2015-06-30");
  EXPECT_FALSE(c.PageNumber);
  EXPECT_TRUE(c.ShowDates);
  // Switching -years-only off selects the layout with months.
  EXPECT_EQ(c.DateFormat, DateLayout::MonthYear);
  EXPECT_TRUE(c.IncludeReferences && c.IncludeInterests &&
              c.IncludeAchievements && c.IncludeSkills);
}

// Unlike an empty -lang, an empty limit has a meaning: no limit. HistoryLimit then keeps its
// default date, and LimitHistory stays false.
TEST(OptionsTest, EmptyHistoryLimitKeepsTheHistoryWhole) {
  Config c = configFor({"-limit-history="});
  EXPECT_FALSE(c.LimitHistory);
  EXPECT_EQ(c.HistoryLimit, "2011-12-01");
}

TEST(OptionsTest, HelpListsEveryOption) {
  Options options;
  FlagSet flags("vitae");
  declareOptions(flags, options);
  // Options are sorted by name in byte order, so "-H" comes before "-b". Only a one-letter switch
  // has its text on the same line; a longer name, or one followed by "string", puts it on the next
  // line after four spaces and a tab. A default is shown unless it is false or empty. The manual
  // page test reads this same layout, so a change of form here affects its readHelp too.
  EXPECT_EQ(flags.defaults(),
            "  -H\tGenerate html instead of Lout\n"
            "  -b string\n"
            "    \tRun in server mode, binding to <address:port>\n"
            "  -export-style string\n"
            "    \tWrite the templates of this built-in style into the folder "
            "given as the file argument, to start a style of one's own\n"
            "  -h\tHelp\n"
            "  -hide-dates\n"
            "    \tLeave the dates out of the modern style, keeping the "
            "lengths of service\n"
            "  -include-achievements\n"
            "    \tInclude achievements in resume\n"
            "  -include-interests\n"
            "    \tInclude interests in resume\n"
            "  -include-references\n"
            "    \tInclude references in resume\n"
            "  -include-skills\n"
            "    \tInclude skills in resume\n"
            "  -lang string\n"
            "    \tLanguage of the modern style's fixed words: en, de, fr or es "
            "(default \"en\")\n"
            "  -limit-history string\n"
            "    \tOnly show work history after this date (e.g., 2011-12-01)\n"
            "  -m\tGenerate markdown instead of Lout\n"
            "  -markup\n"
            "    \tInsert fields as stored, keeping mark-up in them\n"
            "  -max-input string\n"
            "    \tFail on input larger than this (e.g., 1GiB) (default "
            "\"64MiB\")\n"
            "  -o string\n"
            "    \tWrite the output to this file instead of standard output "
            "(a name ending in .pdf is typeset)\n"
            "  -p\tAdd page numbers (if template allows) (default true)\n"
            "  -paper string\n"
            "    \tPaper size of the Typst and Lout pages: letter or a4 (default "
            "\"letter\")\n"
            "  -r\tGenerate references\n"
            "  -show-dates\n"
            "    \tShow dates in resume\n"
            "  -style string\n"
            "    \tSelect a different style of output: a built-in name, or a "
            "folder of one's own templates (a path with a slash, e.g. "
            "./mystyle) (default \"default\")\n"
            "  -t\tGenerate typst instead of Lout\n"
            "  -today string\n"
            "    \tCount ongoing periods up to this date instead of today "
            "(e.g., 2024-06-30)\n"
            "  -version\n"
            "    \tPrint the version and the typesetters found\n"
            "  -watch\n"
            "    \tBuild the -o file again whenever the resume file changes, "
            "until Ctrl-C\n"
            "  -yaml\n"
            "    \tRead the resume as YAML (a file ending in .yaml or .yml is "
            "read as YAML anyway)\n"
            "  -years-only\n"
            "    \tShow only years in dates (default true)\n");
}

}  // namespace
}  // namespace vitae
