/*
 * Takes an option parser through a program's own steps: declare options with the variables they
 * fill, parse an argument list, then look at the outcome, the variables and the arguments left
 * over. The tables build new variables and a new FlagSet for each case where values matter, so
 * nothing carries over between cases. Other tests fix the wording of failures, the guess for a
 * misspelt name, the request for help and the printed listing.
 */
#include "cli/flags.h"

#include <gtest/gtest.h>

namespace vitae {
namespace {

using Outcome = FlagSet::Parsed::Outcome;

// The variables that the options fill. style starts empty, yet the cases expect "default" when
// -style is absent, so the declared default must have reached the variable by the time parse()
// returns.
struct Values {
  bool verbose = false;
  bool pages = true;
  std::string name;
  std::string style;
};

// The returned FlagSet writes through pointers into v, so v has to outlive it. The options are
// declared out of alphabetical order on purpose of the listing test, which expects them sorted.
FlagSet declare(Values& v) {
  FlagSet flags("prog");
  flags.addBool("v", &v.verbose, false, "Verbose");
  flags.addBool("p", &v.pages, true, "Pages");
  flags.addText("name", &v.name, "", "A name");
  flags.addText("style", &v.style, "default", "A style");
  return flags;
}

TEST(FlagsTest, ParsesGoFlagSyntax) {
  struct Case {
    std::vector<std::string> args;
    bool verbose;
    bool pages;
    std::string name;
    std::string style;
    std::vector<std::string> rest;
  };
  // One dash and two mean the same. A text value may follow "=" or be the next argument, and
  // "-name=" gives an empty text without taking the next argument, so "f" stays in the rest. A
  // boolean can be switched off only with "=", as in -p=0.
  const Case cases[] = {
      {{}, false, true, "", "default", {}},
      {{"-v", "file"}, true, true, "", "default", {"file"}},
      {{"--v", "--name=a", "b"}, true, true, "a", "default", {"b"}},
      {{"-name", "x", "-style", "y"}, false, true, "x", "y", {}},
      {{"-name=", "f"}, false, true, "", "default", {"f"}},
      {{"-p=false"}, false, false, "", "default", {}},
      {{"-p=0", "-v=T"}, true, false, "", "default", {}},
      // A boolean takes no separate value: "false" is the first argument.
      {{"-p", "false"}, false, true, "", "default", {"false"}},
      // Parsing stops at the first non-option, at "-" and after "--".
      {{"file", "-v"}, false, true, "", "default", {"file", "-v"}},
      {{"-", "-v"}, false, true, "", "default", {"-", "-v"}},
      {{"-v", "--", "-p=false"}, true, true, "", "default", {"-p=false"}},
      // A text option takes the next argument even when it looks like one.
      {{"-name", "-v"}, false, true, "-v", "default", {}},
      // The last of repeated options wins.
      {{"-name", "a", "-name=b"}, false, true, "b", "default", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Values v;
    FlagSet flags = declare(v);
    FlagSet::Parsed parsed = flags.parse(c.args);
    // The variables are compared only after a successful parse; the parser's own message is shown
    // otherwise.
    ASSERT_EQ(parsed.outcome, Outcome::Ok) << parsed.error;
    EXPECT_EQ(v.verbose, c.verbose);
    EXPECT_EQ(v.pages, c.pages);
    EXPECT_EQ(v.name, c.name);
    EXPECT_EQ(v.style, c.style);
    EXPECT_EQ(parsed.rest, c.rest);
  }
}

TEST(FlagsTest, ReportsMalformedOptions) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // An undeclared option is reported with one dash and without its value, so --nope=1 reads -nope,
  // while bad syntax is quoted as typed. "-v=" carries an empty value, which is no boolean, and so
  // differs from a plain "-v".
  const Case cases[] = {
      {{"-x"}, "flag provided but not defined: -x"},
      {{"--nope=1"}, "flag provided but not defined: -nope"},
      {{"---v"}, "bad flag syntax: ---v"},
      {{"-=v"}, "bad flag syntax: -=v"},
      {{"-name"}, "flag needs an argument: -name"},
      {{"-v=maybe"}, "invalid boolean value \"maybe\" for -v: parse error"},
      {{"-v=", "f"}, "invalid boolean value \"\" for -v: parse error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Values v;
    FlagSet flags = declare(v);
    FlagSet::Parsed parsed = flags.parse(c.args);
    EXPECT_EQ(parsed.outcome, Outcome::Failed);
    EXPECT_EQ(parsed.error, c.error);
  }
}

TEST(FlagsTest, AnUndeclaredOptionIsNamedAndItsNearestFound) {
  bool b = false;
  std::string text;
  FlagSet flags("prog");
  // The names are picked to compete with one another: two begin with "include-", and the short "t"
  // and "T2" are close to many short mistakes. All the booleans share one variable, since no case
  // looks at a value.
  for (const char* name : {"t", "T2", "style", "limit-history", "show-dates",
                           "include-skills", "include-interests", "lang"}) {
    flags.addBool(name, &b, false, "");
  }
  flags.addText("paper", &text, "", "");
  struct Case {
    std::string arg;
    std::string unknown;
    std::string nearest;
  };
  // A swap of neighbouring letters counts as one edit, so stlye finds style. Two edits are too
  // many for a name as short as paper but not for show-dates, and three are too many even there.
  // The start of a name is enough when it fits a single option: limit finds limit-history, while
  // include fits two and finds none.
  const Case cases[] = {
      {"-stlye", "stlye", "style"},     // swapped
      {"--styel=x", "styel", "style"},  // swapped, with a value
      {"-styl", "styl", "style"},       // the start of one name
      {"-Style", "Style", "style"},     // letter case
      {"-PAPER=a4", "PAPER", "paper"},
      {"-x", "x", ""},  // too short to guess
      {"-s", "s", ""},
      {"-l", "l", ""},
      {"-stile", "stile", "style"},  // replaced
      {"-sytle", "sytle", "style"},
      {"-stylee", "stylee", "style"},        // inserted
      {"-papr", "papr", "paper"},            // removed
      {"-pepr", "pepr", ""},                 // two edits, short name
      {"-limit", "limit", "limit-history"},  // the start of one name
      {"-include", "include", ""},           // the start of two
      {"-include-skill", "include-skill", "include-skills"},
      {"-show-dats", "show-dats", "show-dates"},
      {"-shw-dats", "shw-dats", "show-dates"},  // two edits, long name
      {"-sh-dts", "sh-dts", ""},                // three
      {"-langs", "langs", "lang"},
      {"-t3", "t3", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    FlagSet::Parsed parsed = flags.parse({c.arg});
    ASSERT_EQ(parsed.outcome, Outcome::Failed);
    EXPECT_EQ(parsed.error, "flag provided but not defined: -" + c.unknown);
    EXPECT_EQ(parsed.unknown, c.unknown);
    // parse() hands back just the unknown name; the guess is a separate question to the same
    // FlagSet, so the parser's message stays free of it.
    EXPECT_EQ(flags.nearest(c.unknown), c.nearest);
  }
  // Other failures name no option as unknown.
  EXPECT_EQ(flags.parse({"-paper"}).unknown, "");
  EXPECT_EQ(flags.parse({"-t=maybe"}).unknown, "");
}

TEST(FlagsTest, UndeclaredHelpAsksForHelp) {
  for (std::string arg : {"-help", "--help", "-h", "-help=1"}) {
    SCOPED_TRACE(arg);
    Values v;
    FlagSet flags = declare(v);
    // Help is recognised after a valid option, and also with a value attached, as in -help=1. It
    // applies here because declare() adds no option called h or help.
    EXPECT_EQ(flags.parse({"-v", arg, "file"}).outcome, Outcome::HelpRequested);
  }
}

TEST(FlagsTest, ListsOptionsAlphabeticallyWithDefaults) {
  Values v;
  FlagSet flags = declare(v);
  // A boolean with a one-letter name has its text on the same line after a tab; the text options
  // have theirs on a line below. Defaults that are false or empty are not shown, and a text
  // default is put in quotes.
  EXPECT_EQ(flags.defaults(),
            "  -name string\n"
            "    \tA name\n"
            "  -p\tPages (default true)\n"
            "  -style string\n"
            "    \tA style (default \"default\")\n"
            "  -v\tVerbose\n");
  EXPECT_EQ(flags.usage(), "Usage of prog:\n" + flags.defaults());
}

}  // namespace
}  // namespace vitae
