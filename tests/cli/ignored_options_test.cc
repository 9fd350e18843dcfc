/*
 * Checks the note that names the options a run was given but its template does not read. Each case
 * fills an Options by hand, finds its style in the built-in catalog and compares the whole note,
 * where an empty string means no note. The expected notes follow the built-in templates, so a
 * template that starts or stops reading an option changes this table.
 */
#include "cli/ignored_options.h"

#include <gtest/gtest.h>

namespace vitae {
namespace {

TEST(IgnoredOptionsTest, NotesTheOptionsTheTemplateDoesNotRead) {
  struct Case {
    std::string style;
    std::vector<std::string> args;  // -limit-history, -paper, -lang, -r
    const OutputKind& kind;
    std::string want;
  };
  // The value counts as well as the option: in Typst, style default passes over -lang en in
  // silence but names -lang de.
  const Case cases[] = {
      {"default", {"2015-01-01", "letter", "en"}, loutKind(),
       "note: the Lout résumé of style \"default\" ignores -limit-history\n"},
      {"default", {"2015-01-01", "letter", "en"}, markdownKind(),
       "note: the Markdown résumé of style \"default\" ignores "
       "-limit-history\n"},
      {"default", {"2015-01-01", "letter", "en"}, typstKind(), ""},
      {"default", {"", "a4", "de"}, typstKind(),
       "note: the Typst résumé of style \"default\" ignores -lang\n"},
      {"twocol", {"2015-01-01", "a4", "fr", "-r"}, typstKind(),
       "note: the Typst references page of style \"twocol\" ignores "
       "-limit-history, -lang\n"},
      {"modern", {"2015-01-01", "a4", "fr"}, typstKind(), ""},
      {"modern", {"2015-01-01", "a4", "fr"}, markdownKind(),
       "note: the Markdown résumé of style \"modern\" ignores -paper\n"},
      {"modern", {"", "letter", "en"}, loutKind(), ""},
      // A pair the style lacks fails before any note.
      {"twocol", {"2015-01-01", "a4", "fr"}, loutKind(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style + " " + std::string(c.kind.name) + " " +
                 testing::PrintToString(c.args));
    Options options;
    options.LimitHistory = c.args[0];
    options.Paper = c.args[1];
    options.Lang = c.args[2];
    // A fourth element of any text stands for -r.
    options.References = c.args.size() > 3;
    const StyleDescription* style = StyleCatalog::builtIn().find(c.style);
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(ignoredOptionsNote(options, *style, c.kind), c.want);
  }
}

}  // namespace
}  // namespace vitae
