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
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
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

extern char** environ;

namespace vitae {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kYearMark = "<this year>";

std::string underSource(const std::string& relative) {
  return std::string(VITAE_SOURCE_DIR) + "/" + relative;
}

// Where two texts first differ, by line, for failure messages.
std::string firstDifference(const std::string& got, const std::string& want) {
  std::istringstream got_lines(got), want_lines(want);
  std::string a, b;
  for (int number = 1;; ++number) {
    bool more_a = static_cast<bool>(std::getline(got_lines, a));
    bool more_b = static_cast<bool>(std::getline(want_lines, b));
    if (!more_a && !more_b) return "no difference";
    if (!more_a) a = "<end>";
    if (!more_b) b = "<end>";
    if (a != b || !more_a || !more_b) {
      return "line " + std::to_string(number) + ":\n  got:  " + a +
             "\n  want: " + b;
    }
  }
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeText(const std::string& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string replaceAll(std::string text, std::string_view from,
                       std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string thisYear() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return std::to_string(local.tm_year + 1900);
}

// Each line without its leading and trailing blanks; runs of blank lines
// become one, and blank lines at either end go.
std::string normalise(std::string_view text) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) {
    std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
      if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
      continue;
    }
    std::size_t last = line.find_last_not_of(" \t\r");
    lines.push_back(line.substr(first, last - first + 1));
  }
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

FileTree styleTree(std::string_view style) {
  Result<FileTree> tree = embeddedStyles().sub("styles/" + std::string(style));
  EXPECT_TRUE(tree) << tree.error().message();
  return tree ? *tree : FileTree();
}

Resume fixture(std::string_view path) {
  std::string text = fileText(underSource(std::string(path)));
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

Rendering render(bool references, const Config& config, const Resume& resume) {
  std::ostringstream out;
  Status status = toTypst(out, references, config, resume);
  return {static_cast<bool>(status), out.str(),
          status ? "" : status.error().message()};
}

struct GoldenCase {
  std::string_view style;
  bool references;
  std::string_view fixture;  // below tests/testdata/
  Variant variant;
  std::string_view golden;  // below tests/golden/<style>/
};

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

std::string goldenPath(const GoldenCase& c) {
  return underSource("tests/golden/" + std::string(c.style) + "/" +
                     std::string(c.golden));
}

std::string caseName(const GoldenCase& c) {
  return std::string(c.style) + "/" + std::string(c.golden);
}

TEST(TypstTemplatesTest, MatchGoldenFiles) {
  const bool update = std::getenv("VITAE_UPDATE_GOLDENS") != nullptr;
  const std::string year = thisYear();
  for (const GoldenCase& c : kGoldenCases) {
    SCOPED_TRACE(caseName(c));
    Rendering got = render(c.references, configFor(c.style, c.variant),
                           fixture("tests/testdata/" + std::string(c.fixture)));
    if (!got.ok) {
      ADD_FAILURE() << got.error;
      continue;
    }
    std::string normal = normalise(got.text);
    if (update) {
      fs::create_directories(fs::path(goldenPath(c)).parent_path());
      writeText(goldenPath(c), replaceAll(normal, year, kYearMark));
      continue;
    }
    std::string want = fileText(goldenPath(c));
    if (want.empty()) {
      ADD_FAILURE() << "missing golden " << goldenPath(c);
      continue;
    }
    want = replaceAll(want, kYearMark, year);
    EXPECT_TRUE(normal == want) << firstDifference(normal, want);
  }
}

TEST(TypstReferencesTest, ThreeStylesHoldTheSameText) {
  std::shared_ptr<const FileTree::Files> files = embeddedStyleFiles();
  const std::string want =
      fileText(underSource("styles/default/references.typ.tmpl"));
  ASSERT_FALSE(want.empty());
  for (std::string_view style : {"default", "twocol", "twocolcomp"}) {
    SCOPED_TRACE(style);
    std::string path = "styles/" + std::string(style) + "/references.typ.tmpl";
    EXPECT_EQ(fileText(underSource(path)), want);
    auto embedded = files->find(path);
    ASSERT_NE(embedded, files->end());
    EXPECT_EQ(embedded->second, want);
  }
}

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
TEST(TypstTemplatesTest, MalformedDatesFailWhereTheyAreRead) {
  struct Case {
    std::string_view style;
    bool show_dates;
    std::string_view json;
    std::string_view error_tail;  // empty: the rendering succeeds
    std::string_view last_line;   // last line written, after normalising
  };
  const Case cases[] = {
      // The commented-out date line of a military entry still calls date.
      {"default", false,
       R"({"military": [{"company": "Navy", "startDate": "2001-02-30"}]})",
       R"(: executing "resume.typ.tmpl" at <date .StartDate>: )"
       R"(error calling date: 9. parsing 2001-02-30: day out of range)",
       R"(//#item[#daterange(")"},
      {"default", true,
       R"({"work": [{"company": "A", "startDate": "2001-01-01",)"
       R"( "endDate": "2002-13-01"}]})",
       R"(: executing "resume.typ.tmpl" at <collate .Work>: )"
       R"(error calling collate: 5. parsing 2002-13-01: month out of range)",
       "["},
      {"twocol", true,
       R"({"education": [{"area": "Art", "startDate": "1990-1-1"}]})",
       R"(: executing "resume.typ.tmpl" at <year .StartDate>: )"
       R"(error calling year: a. parsing 1990-1-1: wrong form)",
       R"(#block(above: 0.5em, below: 1.5em, ")"},
      {"twocol", false,
       R"({"education": [{"area": "Art", "startDate": "1990-1-1"}]})", "", ""},
      {"twocolcomp", true,
       R"({"education": [{"startDate": "1990-01-01", "endDate": "soon"}]})",
       R"(: executing "resume.typ.tmpl" at <year .EndDate>: )"
       R"(error calling year: a. parsing soon: wrong form)",
       R"(#block(above: 0.5em, below: 1.5em, "1990 -)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.style) + " " + std::string(c.json));
    Result<Resume> resume = decodeResume(c.json);
    ASSERT_TRUE(resume) << resume.error().message();
    Config config = configFor(c.style, Variant::Defaults);
    config.ShowDates = c.show_dates;
    Rendering got = render(false, config, *resume);
    if (c.error_tail.empty()) {
      EXPECT_TRUE(got.ok) << got.error;
      continue;
    }
    ASSERT_FALSE(got.ok);
    EXPECT_EQ(got.error.rfind("template: resume.typ.tmpl:", 0), 0u)
        << got.error;
    ASSERT_GE(got.error.size(), c.error_tail.size());
    EXPECT_EQ(got.error.substr(got.error.size() - c.error_tail.size()),
              c.error_tail);
    std::string written = normalise(got.text + "\n");
    std::size_t from = written.find_last_of('\n', written.size() - 2);
    EXPECT_EQ(written.substr(from + 1), std::string(c.last_line) + "\n");
  }
}

// --- Typesetting every output with tools/typst. ---

struct CommandRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs argv (no shell) with its output streams in files of `dir`, and
// waits.
CommandRun runCommand(const std::vector<std::string>& argv,
                      const fs::path& dir) {
  const fs::path out_file = dir / "stdout.txt";
  const fs::path err_file = dir / "stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> args;
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  pid_t pid = 0;
  CommandRun run;
  int failed =
      posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    run.err = "cannot start " + argv[0];
    return run;
  }
  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wait_status)) run.status = WEXITSTATUS(wait_status);
  run.out = fileText(out_file.string());
  run.err = fileText(err_file.string());
  return run;
}

std::string typstTool() { return underSource("tools/typst/bin/typst"); }

bool typstInstalled() {
  return access(typstTool().c_str(), X_OK) == 0 &&
         fs::is_directory(underSource(
             "tools/typst/node_modules/@myriaddreamin/typst-ts-node-compiler"));
}

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "typst_test_XXXXXX");
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(TypstCompileTest, EveryOutputTypesets) {
  if (!typstInstalled()) GTEST_SKIP() << "tools/typst is not installed";
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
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
    jobs.push_back({replaceAll(caseName(c), "/", "_"), got.text});
  }
  Resume example = fixture("examples/resume.json");
  for (std::string_view style : {"default", "twocol", "twocolcomp"}) {
    for (Variant variant :
         {Variant::Defaults, Variant::Limited, Variant::Everything}) {
      for (bool references : {false, true}) {
        Rendering got = render(references, configFor(style, variant), example);
        ASSERT_TRUE(got.ok) << style << ": " << got.error;
        jobs.push_back({"example_" + std::string(style) + "_" +
                            variantName(variant) +
                            (references ? "_references" : ""),
                        got.text});
      }
    }
  }
  for (const Job& job : jobs) {
    SCOPED_TRACE(job.name);
    fs::path source = dir.path() / (job.name + ".typ");
    fs::path pdf = dir.path() / (job.name + ".pdf");
    writeText(source.string(), job.text);
    CommandRun run = runCommand(
        {typstTool(), "compile", source.string(), pdf.string()}, dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(fileText(pdf.string()).substr(0, 5), "%PDF-");
  }
}

TEST(TypstCompileTest, BrokenSourceFailsWithDiagnostics) {
  if (!typstInstalled()) GTEST_SKIP() << "tools/typst is not installed";
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  fs::path source = dir.path() / "broken.typ";
  fs::path pdf = dir.path() / "broken.pdf";
  writeText(source.string(), "#block()[\n");
  CommandRun run = runCommand(
      {typstTool(), "compile", source.string(), pdf.string()}, dir.path());
  EXPECT_EQ(run.status, 1);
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
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  CommandRun run = runCommand({typstTool(), "fonts"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_FALSE(run.out.empty());
  std::vector<std::string> families;
  std::istringstream in(run.out);
  for (std::string line; std::getline(in, line);) families.push_back(line);
  EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
  EXPECT_EQ(std::adjacent_find(families.begin(), families.end()),
            families.end());
  for (std::string_view family : {"Atkinson Hyperlegible", "Noto Sans"}) {
    EXPECT_NE(std::find(families.begin(), families.end(), family),
              families.end())
        << family;
  }
  EXPECT_EQ(run.out.back(), '\n');
}

// The committed examples are what the program makes of examples/resume.json
// today (scripts/make-examples.sh writes them).
TEST(TypstExamplesTest, AreCurrent) {
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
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
    argv.push_back(underSource("examples/resume.json"));
    CommandRun run = runCommand(argv, dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    std::string want = fileText(underSource(std::string(c.file)));
    EXPECT_FALSE(want.empty());
    EXPECT_TRUE(run.out == want) << firstDifference(run.out, want);
  }
}

}  // namespace
}  // namespace vitae
