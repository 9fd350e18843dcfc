// Styles of one's own on the command line: a folder renders in each kind it
// has, a built-in style exported and rendered from its folder writes what
// the built-in one writes, and a template's mistakes are named by file,
// line and column as the author knows them.
#include "cli/style_choice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "output/kinds.h"
#include "output/styles.h"
#include "support/program_run.h"
#include "support/test_dir.h"

namespace vitae {
namespace {

namespace fs = std::filesystem;

// Each test makes a scratch TestDir, runs the vitae binary as a separate process and compares its
// exit status, output and error text with exact strings. The export test takes its work from
// embeddedStyles() and outputKinds(), so a new style or kind joins it without an edit here; the
// other tests loop over tables of cases. Failures come in two shapes: a "panic:" line on standard
// error with status 2, or, for a folder that cannot be used as a style, a plain line on standard
// output with status 1.
const std::string kSample = "tests/testdata/jsonresume/sample.resume.json";

// The switch that asks for `kind` ("" for Lout).
std::vector<std::string> kindSwitch(const OutputKind& kind) {
  // An empty flag must yield no argument at all; going on to the next line would pass a bare "-"
  // to the program.
  if (kind.flag.empty()) return {};
  return {"-" + std::string(kind.flag)};
}

TEST(StyleChoiceTest, ExportedStylesRenderAsTheBuiltInOnes) {
  Result<FileTree> root = embeddedStyles().sub("styles");
  ASSERT_TRUE(root);
  for (const std::string& entry : root->entries()) {
    // Keeps only the folders directly under styles: "modern/" passes, "modern/resume.typ.tmpl"
    // lacks the final slash, and "a/b/" has its first slash before the end.
    if (!entry.ends_with("/") || entry.find('/') != entry.size() - 1) continue;
    std::string name = entry.substr(0, entry.size() - 1);
    SCOPED_TRACE(name);
    // A new scratch folder for each style, so the export target does not exist beforehand and
    // holds nothing from the style before.
    TestDir dir;
    std::string folder = dir.path() + "/" + name;
    ProgramRun exported = runProgram({VITAE_BINARY, "-export-style", name,
                                      folder});
    // The renders below read this folder, so a failed export ends the whole test here, later
    // styles included.
    ASSERT_EQ(exported.status, 0) << exported.err;
    Result<FileTree> tree = root->sub(name);
    // Builds the list with its leading space, since the expected text puts it straight after the
    // colon: files a and b give " a, b". The order is that of entries(), which the program's
    // message has to match.
    std::string written;
    for (const std::string& file : tree->entries()) {
      written += (written.empty() ? " " : ", ") + file;
    }
    EXPECT_EQ(exported.err,
              "wrote style \"" + name + "\" into " + folder + ":" + written +
                  "\n");
    for (const OutputKind& kind : outputKinds()) {
      for (bool references : {false, true}) {
        // A kind without a references stem falls back to its résumé stem but still gets -r below,
        // so both runs are also compared for that combination.
        std::string stem(references && !kind.references_stem.empty()
                             ? kind.references_stem
                             : kind.resume_stem);
        // A style need not have a template for each kind. Without this skip the built-in run would
        // be asked for a page the style lacks.
        if (!tree->readFile(stem + ".tmpl")) continue;
        SCOPED_TRACE(stem);
        std::vector<std::string> options = kindSwitch(kind);
        if (references) options.push_back("-r");
        // The fixed date keeps the two runs alike even if midnight falls between them. "-style"
        // has to stay last, because the next argument pushed becomes its value: the name in one
        // list, the folder in the other.
        options.insert(options.end(), {"-today", "2024-06-30", "-style"});
        std::vector<std::string> own = options;
        options.push_back(name);
        own.push_back(folder);
        ProgramRun built_in = runVitae(options, sourcePath(kSample));
        ProgramRun from_folder = runVitae(own, sourcePath(kSample));
        // The built-in output is the yardstick, so nothing is compared unless that run succeeded;
        // a failure on the folder's side is recorded and the loop goes on.
        ASSERT_EQ(built_in.status, 0) << built_in.err;
        EXPECT_EQ(from_folder.status, 0) << from_folder.err;
        EXPECT_EQ(from_folder.out, built_in.out);
      }
    }
  }
}

TEST(StyleChoiceTest, ExportRefusesWhatItCannotDoCleanly) {
  TestDir dir;
  fs::create_directory(dir.path() + "/mine");
  // This file has the name of one that twocol exports, which makes the last case collide with it.
  // Its text is read back at the end to show that it was not overwritten.
  dir.writeFile("mine/resume.typ.tmpl", "kept");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // In order: the folder is left out, the name is unknown, the name is a path instead of a style's
  // name, and the target already holds one of the files.
  const Case cases[] = {
      {{"-export-style", "modern"},
       "panic: export-style: give the folder to write into: -export-style "
       "modern DIR\n"},
      {{"-export-style", "fancy", dir.path() + "/new"},
       "panic: export-style: no built-in style \"fancy\"\n"},
      {{"-export-style", "../styles", dir.path() + "/new"},
       "panic: export-style: no built-in style \"../styles\"\n"},
      {{"-export-style", "twocol", dir.path() + "/mine"},
       "panic: export-style: " + dir.path() +
           "/mine/resume.typ.tmpl exists already\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> argv = {VITAE_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ProgramRun run = runProgram(argv);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
  // The folder "new" is missing from the listing, so an export refused for its style name has not
  // created its target either.
  EXPECT_EQ(dir.listing(), "mine");
  EXPECT_EQ(fileText(dir.path() + "/mine/resume.typ.tmpl"), "kept");
}

// A folder with a Markdown résumé that calls a neighbour, and a Typst
// résumé: it renders in those kinds and fails as a missing pair of a
// built-in style does in the others, naming what it has.
TEST(StyleChoiceTest, AFolderRendersTheKindsItHas) {
  TestDir dir;
  fs::create_directory(dir.path() + "/mine");
  // The call passes .Work as the neighbour's dot, which is why work.tmpl ranges over "." and not
  // over .Work.
  dir.writeFile("mine/resume.md.tmpl",
                "# {{text .Basics.Name}}\n{{template \"work.tmpl\" .Work}}");
  dir.writeFile("mine/work.tmpl",
                "{{range .}}- {{text .Company}}\n{{end}}");
  dir.writeFile("mine/resume.typ.tmpl", "= {{text .Basics.Name}}\n");
  // The two entries spell the employer differently, "name" and "company", and both must reach the
  // template as .Company.
  const std::string json = R"({"basics": {"name": "Ann"},
      "work": [{"name": "Acme"}, {"company": "Initech"}]})";
  const std::string folder = dir.path() + "/mine";
  struct Case {
    std::vector<std::string> options;
    int status;
    std::string out;
    std::string err;
  };
  // The two successes show that the kinds work separately; the failures cover a kind the folder
  // lacks, no kind chosen when there are two, and a references page it does not have.
  const Case cases[] = {
      {{"-m"}, 0, "# Ann\n- Acme\n- Initech\n", ""},
      {{"-t"}, 0, "= Ann\n", ""},
      {{"-H"}, 2, "",
       "panic: style \"" + folder +
           "\" has Typst and Markdown output: use -t or -m instead of -H\n"},
      {{}, 2, "",
       "panic: style \"" + folder +
           "\" has Typst and Markdown output: add -t or -m\n"},
      {{"-t", "-r"}, 2, "",
       "panic: style \"" + folder + "\" has no references page\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    std::vector<std::string> options = c.options;
    // The slash at the end is deliberate: the expected messages quote the folder without it.
    options.insert(options.end(), {"-style", folder + "/"});
    ProgramRun run = runVitaeOnText(options, json);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(withoutNotes(run.err), c.err);
  }
}

TEST(StyleChoiceTest, TemplateMistakesNameFileLineAndColumn) {
  TestDir dir;
  const std::string folder = dir.path() + "/mine";
  fs::create_directory(folder);
  // Columns in the messages count from zero and point just past the braces: in "  {{.Compnay}}"
  // two spaces and two braces come first, hence 3:4.
  dir.writeFile("mine/resume.md.tmpl",
                "# {{text .Basics.Name}}\n"
                "{{range .Work}}\n"
                "  {{.Compnay}}\n"
                "{{end}}");
  dir.writeFile("mine/resume.typ.tmpl", "= Résumé\n\n{{dat .Basics.Name}}\n");
  dir.writeFile("mine/resume.html.tmpl", "<p>\n{{template \"part.tmpl\" .}}");
  dir.writeFile("mine/part.tmpl", "{{with .Basics}}\n {{.Nmae}}{{end}}");
  // One work entry is needed for the range to run its body, where the misspelt field stands.
  const std::string json = R"({"basics": {"name": "Ann"},
      "work": [{"name": "Acme"}]})";
  struct Case {
    std::string kind;
    std::string out;
    std::string err;
  };
  // The output column shows when each mistake is met. A wrong field is found while executing, so
  // the text before it is already written: "# Ann\n", then the newline and two spaces of the range
  // body. An unknown function stops the run before any output. In the -H case the message names
  // part.tmpl, where the mistake is, not the page that calls it.
  const Case cases[] = {
      {"-m", "# Ann\n\n  ",
       "panic: rendering: template: " + folder +
           "/resume.md.tmpl:3:4: executing \"" + folder +
           "/resume.md.tmpl\" at <.Compnay>: record Work has no field "
           "Compnay (did you mean Company?)\n"},
      {"-t", "",
       "panic: rendering: template: " + folder +
           "/resume.typ.tmpl:3:2: function \"dat\" not defined (did you mean "
           "date?)\n"},
      {"-H", "<p>\n\n ",
       "panic: rendering: template: " + folder +
           "/part.tmpl:2:3: executing \"" + folder +
           "/part.tmpl\" at <.Nmae>: record Basics has no field Nmae (did you "
           "mean Name?)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ProgramRun run = runVitaeOnText({c.kind, "-style", folder}, json);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
}

TEST(StyleChoiceTest, FoldersThatCannotBeUsedFailAtStartUp) {
  TestDir dir;
  fs::create_directories(dir.path() + "/empty");
  dir.writeFile("outside.tmpl", "secret");
  fs::create_directory(dir.path() + "/linked");
  dir.writeFile("linked/resume.md.tmpl", "{{template \"x.tmpl\"}}");
  // The target is resolved from inside linked/, so it reaches the outside.tmpl written above. That
  // file exists, so the refusal is about where the link leads and not about a broken link.
  fs::create_symlink("../outside.tmpl", dir.path() + "/linked/x.tmpl");
  struct Case {
    std::string style;
    std::string out;
  };
  const Case cases[] = {
      {dir.path() + "/none",
       "style folder " + dir.path() + "/none: no such file or directory\n"},
      {dir.path() + "/empty",
       "style folder " + dir.path() + "/empty: holds no templates (*.tmpl)\n"},
      {dir.path() + "/linked",
       "style folder " + dir.path() +
           "/linked: x.tmpl leads outside the folder\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    ProgramRun run = runVitaeOnText({"-m", "-style", c.style}, "{}");
    // Unlike the template mistakes above, these end with status 1 and put their message on
    // standard output, leaving standard error empty.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
  }
}

}  // namespace
}  // namespace vitae
