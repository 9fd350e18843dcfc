// Tests of the Typst templates of the three styles, rendered through
// toTypst from the embedded style trees: golden outputs for the empty
// document and for fixtures under each switch, the shared references page,
// failing dates, and a typesetting run of every output with tools/typst.
//
// Goldens live in tests/golden/<style>/ and are compared after
// normalisation (indentation and the number of blank lines do not count;
// whether a blank line separates two lines does, since it ends a paragraph
// in Typst). Where the clock's year is printed, a golden holds
// "<this year>". Running the tests with VITAE_UPDATE_GOLDENS=1 rewrites the
// goldens from the current templates; read every change before committing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/options.h"
#include "output/config.h"
#include "output/render.h"
#include "output/styles.h"
#include "resume/decode.h"
#include "support/program_run.h"
#include "support/test_text.h"
#include "support/this_year.h"

namespace vitae {
namespace {

namespace fs = std::filesystem;

// Goldens hold this mark where the clock's year was printed, so they stay valid when the year
// changes. The swap is purely textual: every run of characters equal to the year is replaced,
// wherever it came from.
constexpr std::string_view kYearMark = "<this year>";

// Replaces the whole file and writes bytes unchanged. The stream closes on return, so a program
// started next reads the complete text. The folder must already exist.
void writeText(const std::string& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// `from` must not be empty, since an empty piece is found at every position. The search resumes
// behind the inserted text, so a replacement that contains `from` is not replaced again.
std::string replaceAll(std::string text, std::string_view from,
                       std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Each line without its leading and trailing blanks; runs of blank lines
// become one, and blank lines at either end go.
std::string normalise(std::string_view text) {
  // For example, "\n  a \n\n\n\tb\n\n" becomes "a\n\nb\n": the first blank line is dropped, the
  // two in the middle become one and the last one is removed.
  std::vector<std::string> lines;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) {
    std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
      // A blank line is kept only after a line with text, which drops leading blank lines and
      // merges runs in one test.
      if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
      continue;
    }
    std::size_t last = line.find_last_not_of(" \t\r");
    lines.push_back(line.substr(first, last - first + 1));
  }
  // Runs are already merged, so at most one blank line can be left at the end and one removal is
  // enough.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// A missing style is recorded as a test failure and an empty tree is returned, so the caller goes
// on. The message is built only when the check fails, so the error is not read on success.
FileTree styleTree(std::string_view style) {
  Result<FileTree> tree = embeddedStyles().sub("styles/" + std::string(style));
  EXPECT_TRUE(tree) << tree.error().message();
  return tree ? *tree : FileTree();
}

// `path` is relative to the source tree. The checks are EXPECT and not ASSERT because a fatal
// assertion needs a function returning void; after a failure the caller gets an empty résumé.
Resume fixture(std::string_view path) {
  std::string text = fileText(sourcePath(std::string(path)));
  EXPECT_FALSE(text.empty()) << "missing fixture " << path;
  Result<Resume> resume = decodeResume(text);
  EXPECT_TRUE(resume) << path << ": " << resume.error().message();
  return resume ? *resume : Resume();
}

// The settings the goldens are made under.
enum class Variant {
  Defaults,    // the command-line defaults
  Limited,     // history cut at 2015-06-30 and summarised, dates shown
  NoSummary,   // history cut at 2015-06-30, no summary, no military
  Everything,  // no cut, omitted employers kept, years shown
  EmptyLimit,  // history cut at an empty date
};

// The name becomes part of a scratch file's name in the typesetting test, so two variants must not
// share one. A new variant needs a branch both here and in configFor.
std::string variantName(Variant variant) {
  switch (variant) {
    case Variant::Defaults:
      return "defaults";
    case Variant::Limited:
      return "limited";
    case Variant::NoSummary:
      return "nosummary";
    case Variant::Everything:
      return "everything";
    case Variant::EmptyLimit:
      return "emptylimit";
  }
  return "";
}

// Starts from the command-line defaults with the style's own tree, then changes only what the
// variant names. A changed default therefore reaches the goldens of every variant that does not
// set it.
Config configFor(std::string_view style, Variant variant) {
  Config c = configFromOptions(Options{}, styleTree(style));
  c.Markup = true;  // the golden files hold the data's mark-up as stored
  switch (variant) {
    case Variant::Defaults:
      break;
    case Variant::Limited:
      c.LimitHistory = true;
      c.HistoryLimit = "2015-06-30";
      c.ShowDates = true;
      c.DateFormat = DateLayout::MonthYear;
      c.PageNumber = false;
      c.OmitOmits = false;
      c.HeadingFont = "DejaVu Serif";
      c.BodyFont = "DejaVu Sans";
      c.IncludeSkills = true;
      c.IncludeAchievements = true;
      c.IncludeInterests = true;
      c.IncludeReferences = true;
      break;
    case Variant::NoSummary:
      c.LimitHistory = true;
      c.HistoryLimit = "2015-06-30";
      c.SummarizeLimits = false;
      c.ShowMilitary = false;
      break;
    case Variant::Everything:
      c.OmitOmits = false;
      c.ShowDates = true;
      c.IncludeSkills = true;
      c.IncludeInterests = true;
      break;
    case Variant::EmptyLimit:
      c.LimitHistory = true;
      c.HistoryLimit = "";
      break;
  }
  return c;
}

struct Rendering {
  bool ok = false;
  std::string text;   // everything written, also on failure
  std::string error;  // the failure's message
};

// `references` chooses the references page instead of the résumé. The output is collected in
// memory, so a caller can compare it or write it to a file, and the error is read only when the
// status is a failure.
Rendering render(bool references, const Config& config, const Resume& resume) {
  std::ostringstream out;
  Status status = toTypst(out, references, config, resume);
  return {static_cast<bool>(status), out.str(),
          status ? "" : status.error().message()};
}

// The views point at string literals in the table below, which live as long as the program.
struct GoldenCase {
  std::string_view style;
  bool references;
  std::string_view fixture;  // below tests/testdata/
  Variant variant;
  std::string_view golden;  // below tests/golden/<style>/
};

// Both the golden comparison and the typesetting test walk this table. The style and golden of a
// row form the golden's path and a scratch file's name, so each pair must be unique. References
// pages are listed for the default style alone, because EveryStyleRendersTheDefaultPage holds the
// other two styles to its output.
const GoldenCase kGoldenCases[] = {
    {"default", false, "typst_empty.json", Variant::Defaults,
     "empty_defaults.typ"},
    {"default", false, "typst_rich.json", Variant::Defaults,
     "rich_defaults.typ"},
    {"default", false, "typst_rich.json", Variant::Limited, "rich_limited.typ"},
    {"default", false, "typst_rich.json", Variant::NoSummary,
     "rich_nosummary.typ"},
    {"default", false, "typst_rich.json", Variant::Everything,
     "rich_everything.typ"},
    {"default", false, "typst_rich.json", Variant::EmptyLimit,
     "rich_emptylimit.typ"},
    {"default", false, "typst_markup.json", Variant::Limited,
     "markup_limited.typ"},
    {"twocol", false, "typst_empty.json", Variant::Defaults,
     "empty_defaults.typ"},
    {"twocol", false, "typst_rich.json", Variant::Defaults,
     "rich_defaults.typ"},
    {"twocol", false, "typst_rich.json", Variant::Limited, "rich_limited.typ"},
    {"twocol", false, "typst_rich.json", Variant::NoSummary,
     "rich_nosummary.typ"},
    {"twocol", false, "typst_rich.json", Variant::Everything,
     "rich_everything.typ"},
    {"twocol", false, "typst_markup.json", Variant::Limited,
     "markup_limited.typ"},
    {"twocolcomp", false, "typst_empty.json", Variant::Defaults,
     "empty_defaults.typ"},
    {"twocolcomp", false, "typst_rich.json", Variant::Defaults,
     "rich_defaults.typ"},
    {"twocolcomp", false, "typst_rich.json", Variant::Limited,
     "rich_limited.typ"},
    {"twocolcomp", false, "typst_rich.json", Variant::NoSummary,
     "rich_nosummary.typ"},
    {"twocolcomp", false, "typst_rich.json", Variant::Everything,
     "rich_everything.typ"},
    {"twocolcomp", false, "typst_markup.json", Variant::Limited,
     "markup_limited.typ"},
    {"default", true, "typst_empty.json", Variant::Defaults,
     "empty_defaults_references.typ"},
    {"default", true, "typst_rich.json", Variant::Defaults,
     "rich_defaults_references.typ"},
    {"default", true, "typst_rich.json", Variant::Limited,
     "rich_limited_references.typ"},
    {"default", true, "typst_markup.json", Variant::Defaults,
     "markup_defaults_references.typ"},
};

// The first row, for example, gives tests/golden/default/empty_defaults.typ in the source tree.
std::string goldenPath(const GoldenCase& c) {
  return sourcePath("tests/golden/" + std::string(c.style) + "/" +
                    std::string(c.golden));
}

std::string caseName(const GoldenCase& c) {
  return std::string(c.style) + "/" + std::string(c.golden);
}

TEST(TypstTemplatesTest, MatchGoldenFiles) {
  // Only the variable's presence counts: an empty value or 0 also turns rewriting on.
  const bool update = std::getenv("VITAE_UPDATE_GOLDENS") != nullptr;
  const std::string year = std::to_string(thisYear());
  for (const GoldenCase& c : kGoldenCases) {
    SCOPED_TRACE(caseName(c));
    Rendering got = render(c.references, configFor(c.style, c.variant),
                           fixture("tests/testdata/" + std::string(c.fixture)));
    // This check stands before the update branch, so the partial text of a failed rendering never
    // overwrites a golden. The loop goes on to report the remaining cases.
    if (!got.ok) {
      ADD_FAILURE() << got.error;
      continue;
    }
    std::string normal = normalise(got.text);
    // In update mode nothing is compared. The normalised text is stored, with the year replaced by
    // its mark after normalisation.
    if (update) {
      fs::create_directories(fs::path(goldenPath(c)).parent_path());
      writeText(goldenPath(c), replaceAll(normal, year, kYearMark));
      continue;
    }
    // The golden is not normalised here, only the rendering is. It must therefore already be in
    // normal form, as update mode writes it; indentation added by hand would count as a
    // difference.
    std::string want = fileText(goldenPath(c));
    if (want.empty()) {
      ADD_FAILURE() << "missing golden " << goldenPath(c);
      continue;
    }
    want = replaceAll(want, kYearMark, year);
    // The comparison is wrapped in EXPECT_TRUE so that a failure prints the first difference and
    // not two whole documents.
    EXPECT_TRUE(normal == want) << firstDifference(normal, want);
  }
}

// Compares the template on disk and the copy built into the program, for each style. The default
// style is in the loop too, so that its embedded copy is checked against its own source.
TEST(TypstReferencesTest, ThreeStylesHoldTheSameText) {
  std::shared_ptr<const FileTree::Files> files = embeddedStyleFiles();
  const std::string want =
      fileText(sourcePath("styles/default/references.typ.tmpl"));
  // Without this stop, an empty expected text would equal other templates that also read as empty.
  ASSERT_FALSE(want.empty());
  for (std::string_view style : {"default", "twocol", "twocolcomp"}) {
    SCOPED_TRACE(style);
    std::string path = "styles/" + std::string(style) + "/references.typ.tmpl";
    EXPECT_EQ(fileText(sourcePath(path)), want);
    auto embedded = files->find(path);
    // This must be fatal, since the next line dereferences the iterator.
    ASSERT_NE(embedded, files->end());
    EXPECT_EQ(embedded->second, want);
  }
}

// Equal templates could still render differently, because each configuration is built from its own
// style tree. The texts are compared byte for byte, without normalisation.
TEST(TypstReferencesTest, EveryStyleRendersTheDefaultPage) {
  Resume resume = fixture("tests/testdata/typst_rich.json");
  for (Variant variant : {Variant::Defaults, Variant::Limited}) {
    Rendering want = render(true, configFor("default", variant), resume);
    ASSERT_TRUE(want.ok) << want.error;
    for (std::string_view style : {"twocol", "twocolcomp"}) {
      SCOPED_TRACE(style);
      Rendering got = render(true, configFor(style, variant), resume);
      ASSERT_TRUE(got.ok) << got.error;
      EXPECT_EQ(got.text, want.text);
    }
  }
}

// A date that a template function cannot read stops the rendering at the
// call; what came before it stays written.
// A malformed date fails while the document is decoded, wherever it
// stands and whether or not the style prints it, so no style meets one.
TEST(TypstTemplatesTest, MalformedDatesFailBeforeRendering) {
  struct Case {
    std::string_view json;
    std::string_view error;
  };
  // The first two dates have the right form but impossible values: February 2001 has 28 days, and
  // there is no month 13. The last two fail on form, "1990-1-1" because its month and day lack the
  // leading zero. Each message gives the field's path with its index from zero, then the value,
  // then the reason.
  const Case cases[] = {
      {R"({"military": [{"company": "Navy", "startDate": "2001-02-30"}]})",
       "military[0].startDate: 2001-02-30: day out of range"},
      {R"({"work": [{"company": "A", "startDate": "2001-01-01",)"
       R"( "endDate": "2002-13-01"}]})",
       "work[0].endDate: 2002-13-01: month out of range"},
      {R"({"education": [{"area": "Art", "startDate": "1990-1-1"}]})",
       "education[0].startDate: 1990-1-1: wrong form; write YYYY-MM-DD, "
       "YYYY-MM, YYYY or present"},
      {R"({"education": [{"startDate": "1990-01-01", "endDate": "soon"}]})",
       "education[0].endDate: soon: wrong form; write YYYY-MM-DD, YYYY-MM, "
       "YYYY or present"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Result<Resume> resume = decodeResume(std::string(c.json));
    // Fatal because the error is read next, and a successful result has none to compare.
    ASSERT_FALSE(resume);
    EXPECT_EQ(resume.error().message(), c.error);
  }
}

// --- Typesetting every output with tools/typst. ---

std::string typstTool() { return sourcePath("tools/typst/bin/typst"); }

// Both the command and the package folder are required, so a source tree that has the command but
// not the installed package counts as not installed.
bool typstInstalled() {
  return access(typstTool().c_str(), X_OK) == 0 &&
         fs::is_directory(sourcePath(
             "tools/typst/node_modules/@myriaddreamin/typst-ts-node-compiler"));
}

// Owns a new folder under the system's temporary directory and removes it with its contents at the
// end of the scope. If creation fails the path stays empty, which users must check before they
// write.
class ScratchDir {
 public:
  ScratchDir() {
    // mkdtemp writes the unique name over the X's in place, so the pattern has to be a modifiable
    // string.
    std::string pattern = (fs::temp_directory_path() / "typst_test_XXXXXX");
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    // The overload taking an error code reports failure without throwing an error, which matters
    // because an exception leaving a destructor ends the program.
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Renders everything first, then typesets: 19 golden cases without the mark-up fixture, 18 pages
// of the example and 6 of the JSON Resume sample, 43 jobs in all. A failed rendering ends the test
// before any job is typeset.
TEST(TypstCompileTest, EveryOutputTypesets) {
  if (!typstInstalled()) GTEST_SKIP() << "tools/typst is not installed";
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  // The name becomes a file name in one shared folder, so it must be unique and hold no slash.
  struct Job {
    std::string name;
    std::string text;
  };
  std::vector<Job> jobs;
  for (const GoldenCase& c : kGoldenCases) {
    // Unescaped "@" there is a Typst reference to a missing label.
    if (c.fixture == "typst_markup.json") continue;
    Rendering got = render(c.references, configFor(c.style, c.variant),
                           fixture("tests/testdata/" + std::string(c.fixture)));
    ASSERT_TRUE(got.ok) << caseName(c) << ": " << got.error;
    // "default/rich_limited.typ" becomes "default_rich_limited.typ"; the loop below appends its
    // own extensions, giving "default_rich_limited.typ.typ" and "default_rich_limited.typ.pdf".
    jobs.push_back({replaceAll(caseName(c), "/", "_"), got.text});
  }
  Resume example = fixture("examples/resume.json");
  for (std::string_view style : {"default", "twocol", "twocolcomp"}) {
    for (Variant variant :
         {Variant::Defaults, Variant::Limited, Variant::Everything}) {
      for (bool references : {false, true}) {
        Rendering got = render(references, configFor(style, variant), example);
        ASSERT_TRUE(got.ok) << style << ": " << got.error;
        // Yields names such as "example_twocol_limited_references". The prefix keeps them apart
        // from the golden cases, whose names begin with the style.
        jobs.push_back({"example_" + std::string(style) + "_" +
                            variantName(variant) +
                            (references ? "_references" : ""),
                        got.text});
      }
    }
  }
  // A résumé kept in the JSON Resume schema, read unchanged.
  Resume sample = fixture("tests/testdata/jsonresume/sample.resume.json");
  for (std::string_view style : {"default", "twocol", "twocolcomp"}) {
    for (bool references : {false, true}) {
      Rendering got =
          render(references, configFor(style, Variant::Everything), sample);
      ASSERT_TRUE(got.ok) << style << ": " << got.error;
      jobs.push_back({"jsonresume_" + std::string(style) +
                          (references ? "_references" : ""),
                      got.text});
    }
  }
  for (const Job& job : jobs) {
    SCOPED_TRACE(job.name);
    fs::path source = dir.path() / (job.name + ".typ");
    fs::path pdf = dir.path() / (job.name + ".pdf");
    writeText(source.string(), job.text);
    ProgramRun run =
        runProgram({typstTool(), "compile", source.string(), pdf.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    // A zero status alone does not show that a document was written, so the file's signature is
    // checked too. An empty text gives an empty piece here and fails the comparison without
    // throwing.
    EXPECT_EQ(fileText(pdf.string()).substr(0, 5), "%PDF-");
  }
}

// Shows that the tool reports a failure through its status and standard error, on which the zero
// status expected in EveryOutputTypesets depends.
TEST(TypstCompileTest, BrokenSourceFailsWithDiagnostics) {
  if (!typstInstalled()) GTEST_SKIP() << "tools/typst is not installed";
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  fs::path source = dir.path() / "broken.typ";
  fs::path pdf = dir.path() / "broken.pdf";
  writeText(source.string(), "#block()[\n");
  ProgramRun run =
      runProgram({typstTool(), "compile", source.string(), pdf.string()});
  EXPECT_EQ(run.status, 1);
  // The unclosed bracket is the ninth character of "#block()[", hence 1:9 and the place of the
  // caret. The message names the file without its folder, so the expected text does not depend on
  // the random scratch path.
  EXPECT_EQ(run.err,
            "error: unclosed delimiter\n"
            "  ┌─ broken.typ:1:9\n"
            "  │\n"
            "1 │ #block()[\n"
            "  │         ^\n"
            "\n");
  EXPECT_FALSE(fs::exists(pdf));
}

// The fonts the templates name are there, and the list is sorted and says
// each family once.
TEST(TypstCompileTest, FontsListsTheTemplateFontsSortedOnce) {
  if (!typstInstalled()) GTEST_SKIP() << "tools/typst is not installed";
  ProgramRun run = runProgram({typstTool(), "fonts"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Fatal because the last check calls back(), which needs a non-empty string.
  ASSERT_FALSE(run.out.empty());
  std::vector<std::string> families;
  std::istringstream in(run.out);
  for (std::string line; std::getline(in, line);) families.push_back(line);
  EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
  // Looking at neighbours finds every duplicate only because the list is sorted, which puts equal
  // names side by side.
  EXPECT_EQ(std::adjacent_find(families.begin(), families.end()),
            families.end());
  for (std::string_view family : {"Atkinson Hyperlegible", "Noto Sans"}) {
    EXPECT_NE(std::find(families.begin(), families.end(), family),
              families.end())
        << family;
  }
  // Reading by lines gives the same families with or without a final newline, so it is checked on
  // the raw output.
  EXPECT_EQ(run.out.back(), '\n');
}

// The committed examples are what the program makes of examples/resume.json
// today (scripts/make-examples.sh writes them).
TEST(TypstExamplesTest, AreCurrent) {
  // Unlike the golden tests, this runs the built program itself, so option parsing and the reading
  // of the file are covered as well.
  struct Case {
    std::vector<std::string> options;
    std::string_view file;
  };
  const Case cases[] = {
      {{"-t"}, "examples/resume-default.typ"},
      {{"-t", "-style", "twocol"}, "examples/resume-twocol.typ"},
      {{"-t", "-style", "twocolcomp"}, "examples/resume-twocolcomp.typ"},
      {{"-t", "-r"}, "examples/references.typ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> argv = {VITAE_BINARY};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back(sourcePath("examples/resume.json"));
    ProgramRun run = runProgram(argv);
    EXPECT_EQ(run.status, 0) << run.err;
    std::string want = fileText(sourcePath(std::string(c.file)));
    EXPECT_FALSE(want.empty());
    // Compared byte for byte, with no normalisation and no year mark, so even a change of
    // indentation in a template requires the examples to be written again.
    EXPECT_TRUE(run.out == want) << firstDifference(run.out, want);
  }
}

}  // namespace
}  // namespace vitae
