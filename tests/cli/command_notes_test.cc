/*
 * Compares the advice texts for command line slips as whole strings: the guess for an undeclared
 * option, the note on options placed after the file name, and the note on several output kinds. An
 * empty string means that there is nothing to say. The guess is made from the real option table,
 * while the other two tests hand over argument lists and an Options filled by hand, so no command
 * line is parsed here.
 */
#include "cli/command_notes.h"

#include <gtest/gtest.h>

namespace vitae {
namespace {

TEST(CommandNotesTest, DidYouMeanNamesTheNearestOptionOrAKindsSwitch) {
  Options options;
  FlagSet flags("vitae");
  declareOptions(flags, options);
  // A guess can come from a near spelling, as stlye for -style, or from the name of an output kind
  // in any letter case, as Markdown for -m. The name lout gets no guess, because Lout is what is
  // written without a switch.
  const std::pair<std::string, std::string> cases[] = {
      {"stlye", " (did you mean -style?)"},
      {"typst", " (did you mean -t?)"},
      {"Markdown", " (did you mean -m?)"},
      {"html", " (did you mean -H?)"},
      {"T", " (did you mean -t?)"},
      {"limit", " (did you mean -limit-history?)"},
      {"show-date", " (did you mean -show-dates?)"},
      {"include", ""},
      {"lout", ""},
      {"x", ""},
  };
  for (const auto& [unknown, want] : cases) {
    SCOPED_TRACE(unknown);
    EXPECT_EQ(didYouMean(flags, unknown), want);
  }
}

TEST(CommandNotesTest, NamesTheOptionsAfterTheFileName) {
  using Args = std::vector<std::string>;
  // The first argument is taken as the file name whatever it looks like. Among the later ones a
  // lone "-" and plain words are passed over, so "modern" is left out of the note although it was
  // typed as a value of -style; a late "--" is named.
  const std::pair<Args, std::string> cases[] = {
      {{}, ""},
      {{"cv.json"}, ""},
      {{"cv.json", "other.json", "-"}, ""},
      {{"-t"}, ""},  // after "--": the file's name
      {{"cv.json", "-t"},
       "note: -t after the file name cv.json is not an option and is "
       "ignored; put options before the file name\n"},
      {{"cv.json", "-style", "modern", "--o=x.pdf"},
       "note: -style and --o=x.pdf after the file name cv.json are not "
       "options and are ignored; put options before the file name\n"},
      {{"cv.json", "-t", "-m", "--"},
       "note: -t, -m and -- after the file name cv.json are not options and "
       "are ignored; put options before the file name\n"},
  };
  for (const auto& [args, want] : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    EXPECT_EQ(lateOptionsNote(args), want);
  }
}

TEST(CommandNotesTest, TellsWhichOfSeveralKindsIsWritten) {
  struct Case {
    bool markdown, html, typst, references;
    std::string want;
  };
  // Markdown goes before HTML, and HTML before Typst. The references switch adds a line of its own
  // when the kind that is written has no such page, so it stays silent with Typst and with no kind
  // switch.
  const Case cases[] = {
      {false, false, false, false, ""},
      {false, false, false, true, ""},
      {false, false, true, true, ""},
      {true, false, false, false, ""},
      {true, false, true, false,
       "note: -m and -t both choose an output kind: writing Markdown\n"},
      {false, true, true, false,
       "note: -H and -t both choose an output kind: writing HTML\n"},
      {true, true, true, false,
       "note: -m, -H and -t each choose an output kind: writing Markdown\n"},
      {false, true, false, true,
       "note: HTML has no references page (-r): writing the résumé\n"},
      {true, false, true, true,
       "note: -m and -t both choose an output kind: writing Markdown\n"
       "note: Markdown has no references page (-r): writing the résumé\n"},
  };
  for (const Case& c : cases) {
    Options o;
    // A kind's switch sits at the kind's position in outputKinds(), found here by subtracting
    // addresses. This needs kind to be a reference into that very array; with a copy of the kind
    // the subtraction would be undefined.
    auto set = [&o](const OutputKind& kind, bool on) {
      o.KindSwitches[static_cast<std::size_t>(&kind - outputKinds().data())] =
          on;
    };
    set(markdownKind(), c.markdown);
    set(htmlKind(), c.html);
    set(typstKind(), c.typst);
    o.References = c.references;
    SCOPED_TRACE(c.want);
    EXPECT_EQ(kindsNote(o), c.want);
  }
}

}  // namespace
}  // namespace vitae
