// The bash completion script, run by bash as a completion would run it,
// and the zsh one read by zsh.
#include "cli/completion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "cli/options.h"
#include "cli/service_flags.h"
#include "output/style_catalog.h"
#include "support/program_run.h"
#include "support/test_dir.h"
#include "system/process.h"

namespace vitae {
namespace {

// The option table as vitae declares it.
struct CommandLine {
  Options options;
  LimitFlags limits;
  FlagSet flags{"vitae"};
  // The limit options come from a second call. The scripts and the expected option list are both
  // taken from this one table, so an added option needs no change in the tests.
  CommandLine() {
    declareOptions(flags, options);
    declareLimitFlags(flags, limits);
  }
};

// Inside single quotes the shell takes every character literally except the quote itself, which is
// closed, escaped and reopened: it's becomes 'it'\''s'. An empty word becomes '', which still
// counts as an array element; the cases that complete an empty word rely on that.
std::string shellWord(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// What the completion of the last of `words` offers, sorted, one a line.
std::string complete(const std::string& script,
                     const std::vector<std::string>& words,
                     const std::string& folder) {
  std::string array;
  for (const std::string& word : words) array += " " + shellWord(word);
  // Bash starts without its start-up files, so a user's own settings cannot change the result. The
  // script is sourced after the change of folder, so its path must be absolute. COMP_CWORD is the
  // index of the last word, which requires at least one word. With nothing to offer, printf still
  // prints one line end, so "no completions" reads as "\n".
  ProgramRun run = runProgram(
      {"/bin/bash", "--norc", "--noprofile", "-c",
       "cd " + shellWord(folder) + " && source " + shellWord(script) +
           " && COMP_WORDS=(" + array + ") && COMP_CWORD=" +
           std::to_string(words.size() - 1) +
           " && _vitae && printf '%s\\n' \"${COMPREPLY[@]}\" | sort"});
  // The error text is returned in place of the offers, so a failed comparison shows what bash
  // complained about.
  return run.status == 0 ? run.out : "failed: " + run.err;
}

std::string lines(std::vector<std::string> items) {
  std::sort(items.begin(), items.end());
  std::string text;
  for (const std::string& item : items) text += item + "\n";
  return text;
}

TEST(CompletionTest, BashCompletesOptionsTheirValuesAndFiles) {
  CommandLine command_line;
  TestDir dir;
  const std::string script =
      dir.writeFile("vitae.bash", bashCompletion(command_line.flags));
  std::filesystem::create_directories(dir.path() + "/resumes/folder");
  // The names differ in what should be offered: two JSON files, one with its ending in capitals,
  // and a text file that must not appear where a résumé is expected.
  for (std::string name : {"ann.json", "bob.JSON", "notes.txt"}) {
    dir.writeFile("resumes/" + name, "{}");
  }
  const std::string resumes = dir.path() + "/resumes";
  std::vector<std::string> options, styles;
  for (const FlagSet::Listed& flag : command_line.flags.listed()) {
    options.push_back("-" + flag.name);
  }
  for (const StyleDescription& style : StyleCatalog::builtIn().styles()) {
    styles.push_back(style.name());
  }
  struct Case {
    std::vector<std::string> words;
    std::string want;
  };
  // A lone "=" is a word because bash splits -style=mod at the equals sign into three words. After
  // -t, which takes no value, the résumé files and the folder are offered but not notes.txt; after
  // -o, notes.txt is offered too.
  const Case cases[] = {
      {{"vitae", "-"}, lines(options)},
      {{"vitae", "-sty"}, "-style\n"},
      {{"vitae", "-style", ""}, lines(styles)},
      {{"vitae", "--style", "twocol"}, "twocol\ntwocolcomp\n"},
      {{"vitae", "-style", "=", "mod"}, "modern\n"},
      {{"vitae", "-style", "="}, lines(styles)},
      {{"vitae", "-paper", ""}, "a4\nletter\n"},
      {{"vitae", "-lang", "f"}, "fr\n"},
      {{"vitae", "-o", "no"}, "notes.txt\n"},
      {{"vitae", "-b", ""}, "\n"},
      {{"vitae", "-t", ""}, "ann.json\nbob.JSON\nfolder\n"},
      {{"vitae", "-style", "modern", "a"}, "ann.json\n"},
  };
  for (const Case& c : cases) {
    std::string shown;
    // Brackets keep an empty last word visible in the trace.
    for (const std::string& word : c.words) shown += "[" + word + "]";
    SCOPED_TRACE(shown);
    EXPECT_EQ(complete(script, c.words, resumes), c.want);
  }
}

TEST(CompletionTest, ZshReadsItsFunction) {
  Result<std::string> zsh = lookPath("zsh");
  if (!zsh) GTEST_SKIP() << "zsh is not installed";
  CommandLine command_line;
  TestDir dir;
  std::string script = dir.writeFile("_vitae", zshCompletion(command_line.flags));
  // With -n zsh parses the script without running it, so this checks its syntax and not what it
  // offers.
  ProgramRun run = runProgram({*zsh, "-n", script});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace vitae
