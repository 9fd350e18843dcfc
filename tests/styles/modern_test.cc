// Tests of the modern style: golden outputs of every kind in every
// language, a document of empty fields that prints nothing, typesetting
// with tools/typst at both paper sizes, the reading order and the page
// breaks of the PDF, and the HTML page as an HTML5 parser reads it.
//
// Goldens live in tests/golden/modern/ and are compared byte for byte.
// Ongoing periods are counted to a fixed day, so the goldens do not age.
// Running the tests with VITAE_UPDATE_GOLDENS=1 rewrites the goldens from
// the current templates; read every change before committing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/options.h"
#include "funcmap/words.h"
#include "output/config.h"
#include "output/render.h"
#include "output/styles.h"
#include "resume/decode.h"
#include "support/files.h"
#include "support/program_run.h"
#include "support/test_dir.h"
#include "support/test_text.h"
#include "typesetters.h"

namespace vitae {
namespace {

constexpr std::string_view kToday = "2024-06-15";

enum class Kind { Typst, References, Html, Markdown, Lout, LoutReferences };

std::string extension(Kind kind) {
  switch (kind) {
    case Kind::Typst:
      return ".typ";
    case Kind::References:
      return "_references.typ";
    case Kind::Html:
      return ".html";
    case Kind::Markdown:
      return ".md";
    case Kind::Lout:
      return ".lout";
    case Kind::LoutReferences:
      return "_references.lout";
  }
  return "";
}

// The settings the goldens are made under.
enum class Variant {
  Dates,     // dates in words, references included
  Defaults,  // the command-line defaults: dates and lengths of service
  NoDates,   // -hide-dates: lengths of service only
  Limited,   // history cut at 2019-12-31 and summarised, omitted kept
};

std::string variantName(Variant variant) {
  switch (variant) {
    case Variant::Dates:
      return "dates";
    case Variant::Defaults:
      return "defaults";
    case Variant::NoDates:
      return "nodates";
    case Variant::Limited:
      return "limited";
  }
  return "";
}

Config configFor(Variant variant, std::string_view lang,
                 std::string_view paper = "letter") {
  Result<FileTree> tree = embeddedStyles().sub("styles/modern");
  EXPECT_TRUE(tree) << tree.error().message();
  Config c = configFromOptions(Options{}, tree ? *tree : FileTree());
  c.Lang = lang;
  c.Paper = paper;
  c.Today = kToday;
  switch (variant) {
    case Variant::Dates:
      c.ShowDates = true;
      c.DateFormat = DateLayout::MonthYear;
      c.IncludeReferences = true;
      break;
    case Variant::Defaults:
      break;
    case Variant::NoDates:
      c.HideDates = true;
      break;
    case Variant::Limited:
      c.LimitHistory = true;
      c.HistoryLimit = "2019-12-31";
      c.OmitOmits = false;
      c.ShowDates = true;
      break;
  }
  return c;
}

Resume fixture(const std::string& relative) {
  std::string text = fileText(sourcePath(relative));
  EXPECT_FALSE(text.empty()) << "missing fixture " << relative;
  Result<Resume> resume = decodeResume(text);
  EXPECT_TRUE(resume) << relative << ": " << resume.error().message();
  return resume ? *resume : Resume();
}

// The whole output of one rendering; the test fails when it does not
// succeed.
std::string render(Kind kind, const Config& config, const Resume& resume) {
  std::ostringstream out;
  Status status;
  switch (kind) {
    case Kind::Typst:
      status = toTypst(out, false, config, resume);
      break;
    case Kind::References:
      status = toTypst(out, true, config, resume);
      break;
    case Kind::Html:
      status = toHtml(out, config, resume);
      break;
    case Kind::Markdown:
      status = toMarkdown(out, config, resume);
      break;
    case Kind::Lout:
      status = toLout(out, false, config, resume);
      break;
    case Kind::LoutReferences:
      status = toLout(out, true, config, resume);
      break;
  }
  EXPECT_TRUE(status) << status.error().message();
  return out.str();
}

struct Fixture {
  std::string name;  // as the goldens are named
  std::string path;  // below the source tree
};

const Fixture kSample{"sample", "tests/testdata/jsonresume/sample.resume.json"};
const Fixture kFull{"full", "tests/testdata/modern_full.json"};
const Fixture kEmpty{"empty", "tests/testdata/modern_empty.json"};

struct GoldenCase {
  Fixture fixture;
  Variant variant;
  std::string lang;
  Kind kind;

  std::string golden() const {
    return "tests/golden/modern/" + fixture.name + "_" + variantName(variant) +
           "_" + lang + extension(kind);
  }
};

std::vector<GoldenCase> goldenCases() {
  std::vector<GoldenCase> cases;
  for (const Fixture& fixture : {kSample, kFull}) {
    for (std::string_view lang : languageCodes()) {
      for (Kind kind : {Kind::Typst, Kind::Html, Kind::Markdown, Kind::Lout}) {
        cases.push_back({fixture, Variant::Dates, std::string(lang), kind});
      }
    }
  }
  for (Variant variant :
       {Variant::Defaults, Variant::NoDates, Variant::Limited}) {
    for (Kind kind : {Kind::Typst, Kind::Html, Kind::Markdown, Kind::Lout}) {
      cases.push_back({kFull, variant, "en", kind});
    }
  }
  for (Kind kind : {Kind::Typst, Kind::Html, Kind::Markdown, Kind::Lout,
                    Kind::LoutReferences}) {
    cases.push_back({kEmpty, Variant::Dates, "en", kind});
  }
  cases.push_back({kSample, Variant::Dates, "en", Kind::LoutReferences});
  cases.push_back({kFull, Variant::Dates, "de", Kind::LoutReferences});
  cases.push_back({kSample, Variant::Dates, "en", Kind::References});
  cases.push_back({kFull, Variant::Dates, "en", Kind::References});
  cases.push_back({kFull, Variant::Dates, "de", Kind::References});
  return cases;
}

TEST(ModernStyleTest, MatchesGoldenFiles) {
  const bool update = std::getenv("VITAE_UPDATE_GOLDENS") != nullptr;
  for (const GoldenCase& c : goldenCases()) {
    SCOPED_TRACE(c.golden());
    std::string got =
        render(c.kind, configFor(c.variant, c.lang), fixture(c.fixture.path));
    if (update) {
      std::filesystem::create_directories(
          std::filesystem::path(sourcePath(c.golden())).parent_path());
      std::ofstream(sourcePath(c.golden()), std::ios::binary) << got;
      continue;
    }
    std::string want = fileText(sourcePath(c.golden()));
    ASSERT_FALSE(want.empty()) << "missing golden";
    EXPECT_TRUE(got == want) << firstDifference(got, want);
  }
}

// The parse errors and element tree that html5lib makes of `page`.
std::string htmlTree(const std::string& page) {
  ProgramRun run = runProgramOnText(
      {"/usr/bin/python3", sourcePath("tests/styles/html_outline.py")}, page);
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}

// A résumé whose every field is empty, in every language and switch
// setting, prints no heading, no entry and no separator: the Typst résumé
// ends with an empty contact call, the HTML page holds an empty header and
// main, the Markdown résumé holds nothing, the references page no heading.
TEST(ModernStyleTest, EmptyFieldsPrintNothing) {
  const Resume empty = fixture(kEmpty.path);
  for (std::string_view lang : languageCodes()) {
    for (Variant variant :
         {Variant::Dates, Variant::Defaults, Variant::Limited}) {
      SCOPED_TRACE(std::string(lang) + " " + variantName(variant));
      Config config = configFor(variant, lang);
      config.IncludeReferences = true;
      std::string typst = render(Kind::Typst, config, empty);
      std::size_t contact = typst.rfind("\n#contact(");
      ASSERT_NE(contact, std::string::npos);
      EXPECT_EQ(typst.substr(contact), "\n#contact(\n)\n");
      std::string references = render(Kind::References, config, empty);
      contact = references.rfind("\n#contact(");
      ASSERT_NE(contact, std::string::npos);
      EXPECT_EQ(references.substr(contact), "\n#contact(\n)\n");

      std::string tree = htmlTree(render(Kind::Html, config, empty));
      std::size_t body = tree.find("\n  body");
      ASSERT_NE(body, std::string::npos) << tree;
      EXPECT_EQ(tree.substr(body), "\n  body\n    header\n    main\n");

      std::string markdown = render(Kind::Markdown, config, empty);
      EXPECT_EQ(markdown.find_first_not_of(" \n"), std::string::npos)
          << markdown;
    }
  }
}

TEST(ModernStyleTest, HtmlParsesCleanlyAndRequestsNothing) {
  for (const GoldenCase& c : goldenCases()) {
    if (c.kind != Kind::Html) continue;
    SCOPED_TRACE(c.golden());
    std::string page =
        render(c.kind, configFor(c.variant, c.lang), fixture(c.fixture.path));
    std::string tree = htmlTree(page);
    EXPECT_EQ(tree.find("error "), std::string::npos) << tree;
    EXPECT_EQ(tree.rfind("html lang=\"" + c.lang + "\"", 0), 0u) << tree;
    // Nothing that a browser would fetch: no scripts, stylesheets, frames,
    // images or fonts, and no address in the stylesheet.
    for (std::string_view fetching :
         {"<script", "<link", "<img", "<iframe", "<object", "<embed", "<source",
          "<video", "<audio", "url(", "@import", "srcset"}) {
      EXPECT_EQ(page.find(fetching), std::string::npos) << fetching;
    }
  }
}

// The HTML page of the full fixture is built of semantic elements: the
// header holds the name and contact list, each section its heading and
// articles, dates stand in <time> with their machine-readable form.
TEST(ModernStyleTest, HtmlMarksUpTheDocument) {
  std::string page =
      render(Kind::Html, configFor(Variant::Dates, "en"), fixture(kFull.path));
  std::string tree = htmlTree(page);
  for (std::string_view want : {
           "    header\n      h1 \"Ana Beltrán\"\n"
           "      p class=\"label\" \"Site Reliability Engineer\"\n"
           "      ul class=\"contact\"\n",
           "        li\n          a href=\"mailto:ana@example.org\" "
           "\"ana@example.org\"\n",
           "        li\n          a href=\"tel:+34600123456\" "
           "\"+34 600 123 456\"\n",
           "        li \"Blog\"\n",
           "      section id=\"experience\"\n        h2 \"Experience\"\n"
           "        article class=\"employer\"\n",
           "              time datetime=\"2022-03\" \"Mar 2022\"\n",
           "            p class=\"when\" \"– Present · 2 yrs 4 mos\"\n",
           "      section id=\"references\"\n        h2 \"References\"\n"
           "        blockquote\n",
       }) {
    EXPECT_NE(tree.find(want), std::string::npos) << want << "\n" << tree;
  }
  // A script address from the data links nowhere.
  EXPECT_EQ(page.find("javascript:"), std::string::npos);
}

// The text of each line of `outline` that follows a line equal to `marker`
// (after blanks), for the heading texts of an outline.
std::vector<std::string> textsAfter(const std::string& outline,
                                    const std::string& marker) {
  std::vector<std::string> texts;
  std::istringstream lines(outline);
  bool take = false;
  for (std::string line; std::getline(lines, line);) {
    std::string bare = line.substr(line.find_first_not_of(' '));
    if (take) texts.push_back(bare);
    take = bare == marker;
  }
  return texts;
}

// Every section of the full fixture comes under its heading in the
// résumé's language and in order, as cmark reads the Markdown and html5lib
// the HTML page.
TEST(ModernStyleTest, SectionsComeUnderTheirHeadingsInEachLanguage) {
  const std::string_view keys[] = {
      "Summary", "Experience",   "Military",     "Volunteer", "Education",
      "Awards",  "Certificates", "Publications", "Projects",  "Achievements",
      "Skills",  "Languages",    "Interests",    "References"};
  const Resume full = fixture(kFull.path);
  for (std::string_view lang : languageCodes()) {
    SCOPED_TRACE(lang);
    std::vector<std::string> markdown_want, html_want;
    for (std::string_view key : keys) {
      const std::string& word = wordsFor(lang)->terms.find(key)->second;
      markdown_want.push_back("text \"" + word + "\"");
      html_want.push_back("h2 \"" + word + "\"");
    }
    Config config = configFor(Variant::Dates, lang);
    ProgramRun markdown = runProgramOnText(
        {"/usr/bin/python3", sourcePath("tests/styles/md_outline.py")},
        render(Kind::Markdown, config, full));
    ASSERT_EQ(markdown.status, 0) << markdown.err;
    EXPECT_EQ(textsAfter(markdown.out, "heading level=2"), markdown_want);

    std::vector<std::string> h2;
    std::istringstream lines(htmlTree(render(Kind::Html, config, full)));
    for (std::string line; std::getline(lines, line);) {
      std::string bare = line.substr(line.find_first_not_of(' '));
      if (bare.rfind("h2 ", 0) == 0) h2.push_back(bare);
    }
    EXPECT_EQ(h2, html_want);
  }
}

// --- Typesetting with tools/typst. ---

std::string typstTool() { return sourcePath("tools/typst/bin/typst"); }

bool typstInstalled() {
  return ::access(typstTool().c_str(), X_OK) == 0 &&
         std::filesystem::is_directory(
             sourcePath("tools/typst/node_modules/@myriaddreamin/"
                        "typst-ts-node-compiler"));
}

// Typesets `source` into dir/name.pdf; the test fails on any diagnostic,
// warnings included. Returns the PDF's path.
std::string typeset(const TestDir& dir, const std::string& name,
                    const std::string& source) {
  std::string typ = dir.path() + "/" + name + ".typ";
  std::string pdf = dir.path() + "/" + name + ".pdf";
  dir.writeFile(name + ".typ", source);
  ProgramRun run = runProgram({typstTool(), "compile", typ, pdf});
  EXPECT_EQ(run.status, 0) << name << ": " << run.err;
  EXPECT_EQ(run.err, "") << name;
  return pdf;
}

// The "Page size" line of pdfinfo for the PDF's first page.
std::string pageSize(const std::string& pdf) {
  ProgramRun run = runProgram({"/usr/bin/pdfinfo", pdf});
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Page size:", 0) == 0) return line;
  }
  return "";
}

int pageCount(const std::string& pdf) {
  ProgramRun run = runProgram({"/usr/bin/pdfinfo", pdf});
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Pages:", 0) == 0) return std::stoi(line.substr(6));
  }
  return 0;
}

// The text of `pdf` (or of its page `page`) in reading order, one line per
// line of text, without empty lines.
std::vector<std::string> pdfLines(const std::string& pdf, int page = 0) {
  std::vector<std::string> argv = {"/usr/bin/pdftotext"};
  if (page > 0) {
    argv.insert(argv.end(),
                {"-f", std::to_string(page), "-l", std::to_string(page)});
  }
  argv.insert(argv.end(), {pdf, "-"});
  ProgramRun run = runProgram(argv);
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> lines;
  std::istringstream in(run.out);
  for (std::string line; std::getline(in, line);) {
    if (line.find_first_not_of(" \f") != std::string::npos) {
      lines.push_back(line.substr(line.find_first_not_of(" \f")));
    }
  }
  return lines;
}

TEST(ModernStyleTest, TypesetsWithoutWarningsOnLetterAndA4) {
  if (!typstInstalled()) GTEST_SKIP() << "tools/typst is not installed";
  TestDir dir;
  ASSERT_FALSE(dir.path().empty());
  struct Job {
    Fixture fixture;
    Variant variant;
    std::string lang;
    Kind kind;
  };
  std::vector<Job> jobs;
  for (std::string_view lang : languageCodes()) {
    jobs.push_back({kFull, Variant::Dates, std::string(lang), Kind::Typst});
  }
  jobs.push_back({kFull, Variant::Limited, "en", Kind::Typst});
  jobs.push_back({kSample, Variant::Dates, "en", Kind::Typst});
  jobs.push_back({kSample, Variant::Defaults, "fr", Kind::Typst});
  jobs.push_back({kEmpty, Variant::Dates, "es", Kind::Typst});
  jobs.push_back({kFull, Variant::Dates, "de", Kind::References});
  jobs.push_back({kEmpty, Variant::Dates, "en", Kind::References});
  for (const Job& job : jobs) {
    for (std::string_view paper : paperSizes()) {
      std::string name = job.fixture.name + "_" + variantName(job.variant) +
                         "_" + job.lang + extension(job.kind) + "_" +
                         std::string(paper);
      SCOPED_TRACE(name);
      std::string pdf =
          typeset(dir, name,
                  render(job.kind, configFor(job.variant, job.lang, paper),
                         fixture(job.fixture.path)));
      EXPECT_EQ(pageSize(pdf),
                paper == "a4" ? "Page size:       595.276 x 841.89 pts (A4)"
                              : "Page size:       612 x 792 pts (letter)");
    }
  }
}

// The JSON Resume sample, as the command line makes it (dates shown),
// holds one page at either paper size, in every language.
TEST(ModernStyleTest, TheSampleFitsOnePageOnLetterAndA4) {
  if (!typstInstalled()) GTEST_SKIP() << "tools/typst is not installed";
  TestDir dir;
  ASSERT_FALSE(dir.path().empty());
  for (std::string_view lang : languageCodes()) {
    for (std::string_view paper : paperSizes()) {
      std::string name = "sample_" + std::string(lang) + "_" +
                         std::string(paper);
      SCOPED_TRACE(name);
      std::string pdf =
          typeset(dir, name,
                  render(Kind::Typst, configFor(Variant::Defaults, lang, paper),
                         fixture(kSample.path)));
      EXPECT_EQ(pageCount(pdf), 1);
    }
  }
}

// By default every entry shows its dates beside its length of service;
// -hide-dates leaves the lengths alone.
TEST(ModernStyleTest, DatesShowUnlessHidden) {
  struct Case {
    std::vector<std::string> options;
    std::string want;
  };
  const Case cases[] = {
      {{"-t"}, "[Mar 2022 – Present · 2 yrs 4 mos]"},
      {{"-t", "-hide-dates"}, "[2 yrs 4 mos]"},
      {{"-m"}, "Madrid · Mar 2022 – Present · 2 yrs 4 mos\n"},
      {{"-m", "-hide-dates"}, "Madrid · 2 yrs 4 mos\n"},
      // A year alone where the file gives only the year.
      {{"-t"}, "[2013 – 2015 · 2 yrs]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    std::vector<std::string> options = c.options;
    options.insert(options.end(),
                   {"-style", "modern", "-today", "2024-06-15"});
    std::string out = renderOk(options, sourcePath(kFull.path));
    EXPECT_NE(out.find(c.want), std::string::npos) << out;
  }
}

// A LinkedIn profile fills basics.linkedin too; the contact block lists
// it once, labelled by its network, in every kind.
TEST(ModernStyleTest, LinkedInIsListedOnce) {
  TestDir dir;
  ASSERT_FALSE(dir.path().empty());
  dir.writeFile("in.json", R"({"basics": {"name": "Søren Ågård",
      "profiles": [{"network": "linkedin", "username": "soren-agard",
                    "url": "https://www.linkedin.com/in/soren-agard"}]}})");
  for (std::string kind : {"-t", "-m", "-H"}) {
    SCOPED_TRACE(kind);
    std::string out =
        renderOk({kind, "-style", "modern"}, dir.path() + "/in.json");
    EXPECT_NE(out.find("linkedin: soren-agard"), std::string::npos) << out;
    std::size_t shown = 0;
    for (std::size_t at = out.find("soren-agard"); at != std::string::npos;
         at = out.find("soren-agard", at + 1)) {
      ++shown;
    }
    // The link's target and its text.
    EXPECT_EQ(shown, 2u) << out;
  }
}

// The Lout résumé and references page, typeset by the real Lout in every
// language at both paper sizes, report nothing; the JSON Resume sample
// holds one page, and its text reads in order.
TEST(ModernStyleTest, LoutTypesetsCleanlyAndTheSampleFitsOnePage) {
  if (!typesettersInstalled()) return;
  for (std::string_view paper : paperSizes()) {
    for (std::string_view lang : languageCodes()) {
      for (const Fixture& f : {kSample, kFull, kEmpty}) {
        for (Kind kind : {Kind::Lout, Kind::LoutReferences}) {
          SCOPED_TRACE(f.name + " " + std::string(lang) + " " +
                       std::string(paper) + extension(kind));
          Typeset result =
              typeset(Reader::Lout, render(kind, configFor(Variant::Defaults,
                                                           lang, paper),
                                           fixture(f.path)));
          ASSERT_TRUE(result.ok) << result.diagnostics;
          if (f.name == "sample") {
            EXPECT_EQ(countOf(result.text, "\f"), 1) << result.text;
          }
        }
      }
    }
  }
  Typeset sample =
      typeset(Reader::Lout, render(Kind::Lout, configFor(Variant::Defaults, "en"),
                                   fixture(kSample.path)));
  std::size_t at = 0;
  for (std::string_view want :
       {"Richard Hendriks", "Programmer",
        "richard.hendriks@mail.com · (912) 555-4321 · "
        "http://richardhendricks.example.com · Twitter: neutralthoughts · "
        "SoundCloud: dandymusicnl · San Francisco, California, US",
        "Profile", "Experience",
        "CEO/President · Pied Piper · Palo Alto, CA Dec 2013 – Dec 2014 · "
        "1 yr 1 mo",
        "Awesome compression company", "Volunteering", "Education",
        "Awards", "Publications", "Projects", "Skills",
        "Web Development (Master): HTML, CSS, Javascript", "Languages",
        "English (Native speaker)", "Interests",
        "Wildlife (Ferrets, Unicorns)"}) {
    std::string text = sample.text;
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::size_t found = text.find(want, at);
    ASSERT_NE(found, std::string::npos) << want << " after " << at << " in\n"
                                        << sample.text;
    at = found + want.size();
  }
}

// What an applicant tracking system reads: the text of the PDF in
// reading order, the contact details as written (not upper-cased, the
// address unbroken), then the sections in their order.
TEST(ModernStyleTest, PdfTextFollowsTheReadingOrder) {
  if (!typstInstalled()) GTEST_SKIP() << "tools/typst is not installed";
  TestDir dir;
  ASSERT_FALSE(dir.path().empty());
  std::string pdf = typeset(dir, "full",
                            render(Kind::Typst, configFor(Variant::Dates, "en"),
                                   fixture(kFull.path)));
  std::string text;
  for (const std::string& line : pdfLines(pdf)) text += line + "\n";
  const std::string_view order[] = {
      "Ana Beltrán",
      "Site Reliability Engineer",
      "ana@example.org · +34 600 123 456 · ana.example.org · GitHub: abeltran",
      "Madrid, Madrid, ES",
      "PROFILE",
      "Keeps payment systems up",
      "EXPERIENCE",
      "Pagos Rápidos",
      "Card payments for 4,000 shops.",
      "Lead SRE · Madrid Mar 2022 – Present · 2 yrs 4 mos",
      "Leads the on-call rotation.",
      "Cut paging by half",
      "Operator · Old Telecom · Sevilla 2013 – 2015 · 2 yrs",
      "Further experience",
      "MILITARY SERVICE",
      "VOLUNTEERING",
      "EDUCATION",
      "Score: 8.1 · Courses: Networks, Signals, 101",
      "AWARDS",
      "CERTIFICATES",
      "PUBLICATIONS",
      "PROJECTS",
      "ACHIEVEMENTS",
      "SKILLS",
      "Kubernetes (Expert): operators, Helm",
      "LANGUAGES",
      "INTERESTS",
      "REFERENCES",
      "Ana is the calmest person in an incident.",
  };
  std::size_t at = 0;
  for (std::string_view want : order) {
    std::size_t found = text.find(want, at);
    ASSERT_NE(found, std::string::npos)
        << "\"" << want << "\" missing after offset " << at << " in:\n"
        << text;
    at = found + want.size();
  }
}

// Upper-cases ASCII and the Latin-1 letters (two-byte UTF-8 sequences
// after C3), which is all the headings hold.
std::string upperLatin(std::string_view text) {
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 'a' + 'A');
    if (c == 0xC3 && i + 1 < out.size()) {
      unsigned char next = static_cast<unsigned char>(out[i + 1]);
      if (next >= 0xA0 && next <= 0xBE && next != 0xB7) {
        out[i + 1] = static_cast<char>(next - 0x20);
      }
      ++i;
    }
  }
  return out;
}

// A résumé long enough for several pages: many employers and positions,
// then the other sections, so that page breaks fall in many places.
std::string longResume() {
  std::string json = R"({"basics": {"name": "Long Résumé", "email": "a@b.c"},)";
  json += R"("work": [)";
  for (int i = 0; i < 36; ++i) {
    if (i > 0) json += ",";
    json += R"({"name": "Employer )" + std::to_string(i / 3) +
            R"(", "position": "Role )" + std::to_string(i) +
            R"(", "location": "Town", "startDate": ")" +
            std::to_string(2023 - i) + R"(-01", "endDate": ")" +
            std::to_string(2023 - i) + R"(-12", "summary": "A summary line )" +
            std::string(i % 4 * 20, 'x') +
            R"(", "highlights": ["One result", "Another result that runs )" +
            R"(long enough to wrap onto a second line of the column"]})";
  }
  json += R"(], "education": [)";
  for (int i = 0; i < 6; ++i) {
    if (i > 0) json += ",";
    json += R"({"institution": "School )" + std::to_string(i) +
            R"(", "area": "Area", "studyType": "Degree"})";
  }
  json += R"(], "skills": [)";
  for (int i = 0; i < 12; ++i) {
    if (i > 0) json += ",";
    json += R"({"name": "Skill )" + std::to_string(i) +
            R"(", "keywords": ["a", "b"]})";
  }
  json += R"(], "languages": [{"language": "English"}],)";
  json += R"("interests": ["Chess"]})";
  return json;
}

// No page ends with a section heading or with the head of an entry: both
// stay with the lines that follow them.
TEST(ModernStyleTest, NoPageEndsWithAHeadingOrAnEntryHead) {
  if (!typstInstalled()) GTEST_SKIP() << "tools/typst is not installed";
  TestDir dir;
  ASSERT_FALSE(dir.path().empty());
  Result<Resume> resume = decodeResume(longResume());
  ASSERT_TRUE(resume) << resume.error().message();
  int pages_seen = 0;
  for (std::string_view lang : {"en", "de"}) {
    std::vector<std::string> headings;
    for (const auto& [key, word] : wordsFor(lang)->terms) {
      headings.push_back(upperLatin(word));
    }
    for (std::string_view paper : paperSizes()) {
      for (Variant variant : {Variant::Dates, Variant::Defaults}) {
        std::string name = std::string(lang) + "_" + std::string(paper) + "_" +
                           variantName(variant);
        SCOPED_TRACE(name);
        std::string pdf = typeset(
            dir, name,
            render(Kind::Typst, configFor(variant, lang, paper), *resume));
        int pages = pageCount(pdf);
        ASSERT_GE(pages, 3);
        for (int page = 1; page < pages; ++page) {
          std::vector<std::string> lines = pdfLines(pdf, page);
          ASSERT_GE(lines.size(), 2u);
          // The last line is the page number ("1 / 3", which pdftotext
          // may give without the blanks).
          std::string number = lines.back();
          std::erase(number, ' ');
          EXPECT_EQ(number, std::to_string(page) + "/" + std::to_string(pages));
          const std::string& last = lines[lines.size() - 2];
          SCOPED_TRACE("page " + std::to_string(page) + " ends with " + last);
          for (const std::string& heading : headings) {
            EXPECT_NE(last, heading);
          }
          EXPECT_NE(last.rfind("Role ", 0), 0u);
          EXPECT_NE(last.rfind("Employer ", 0), 0u);
          EXPECT_NE(last.rfind("Degree, Area", 0), 0u);
          ++pages_seen;
        }
      }
    }
  }
  EXPECT_GE(pages_seen, 8);
}

// The options reach the style from the command line.
TEST(ModernStyleTest, CommandLineChoosesPaperAndLanguage) {
  std::string out = renderOk({"-t", "-style", "modern", "-paper", "a4", "-lang",
                              "fr", "-today", "2024-06-15"},
                             sourcePath(kFull.path));
  EXPECT_NE(out.find("  paper: \"a4\",\n"), std::string::npos);
  EXPECT_NE(out.find("lang: \"fr\""), std::string::npos);
  EXPECT_NE(out.find("== Expérience professionnelle\n"), std::string::npos);
  EXPECT_NE(out.find("#entry([Lead SRE], [mars 2022 – aujourd’hui · 2 ans 4 mois], [], [Madrid])"),
            std::string::npos);

  ProgramRun bad = runVitae({"-t", "-style", "modern", "-lang", "it"},
                            sourcePath(kFull.path));
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err.rfind("invalid value \"it\" for flag -lang: want en, de, "
                          "fr or es\nUsage of ",
                          0),
            0u)
      << bad.err;
}

// The committed examples are what the program makes of examples/resume.json
// today (scripts/make-examples.sh writes them with these options).
TEST(ModernStyleTest, ExamplesAreCurrent) {
  const std::vector<std::string> modern = {"-style", "modern", "-today",
                                           "2026-12-01"};
  struct Case {
    std::vector<std::string> options;
    std::string file;
  };
  const Case cases[] = {
      {{"-t"}, "examples/resume-modern.typ"},
      {{"-t=false"}, "examples/resume-modern.lout"},
      {{"-r"}, "examples/references-modern.lout"},
      {{"-H"}, "examples/resume-modern.html"},
      {{"-m"}, "examples/resume-modern.md"},
      {{"-t", "-r", "-style", "modern", "-today", "2026-12-01"},
       "examples/references-modern.typ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> options = c.options;
    if (c.options.size() == 1) {
      options.insert(options.end(), modern.begin(), modern.end());
    }
    std::string want = fileText(sourcePath(c.file));
    ASSERT_FALSE(want.empty());
    std::string got = renderOk(options, sourcePath("examples/resume.json"));
    EXPECT_TRUE(got == want) << firstDifference(got, want);
  }
}

}  // namespace
}  // namespace vitae
