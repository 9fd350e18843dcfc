// Résumés kept in the JSON Resume schema render unchanged in every kind and
// style, and what the run leaves unused is noted on standard error.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "output/kinds.h"
#include "output/styles.h"
#include "support/program_run.h"
#include "support/test_dir.h"
#include "support/yaml_text.h"
#include "system/process.h"

namespace vitae {
namespace {

// Runs the built program on résumés in the JSON Resume schema and checks its output, its status
// and its notes on standard error. The stored sample goes through chosen options, through each
// style and kind as both JSON and YAML, and through the real typesetters to a PDF. Small résumés
// written in the tests pin the exact wording of the notes. The path is relative to the source
// folder, so each use passes it through sourcePath().
const std::string kSample = "tests/testdata/jsonresume/sample.resume.json";

TEST(JsonResumeTest, SampleShowsEmployerWebsiteAndInterests) {
  struct Case {
    std::vector<std::string> options;
    bool interests;  // whether this output prints interests
  };
  const Case cases[] = {
      {{}, false},
      {{"-r"}, false},
      {{"-t"}, false},
      {{"-t", "-r"}, false},
      {{"-m"}, false},
      {{"-H"}, false},
      {{"-t", "-style", "twocol", "-include-interests"}, true},
      {{"-t", "-style", "twocolcomp", "-include-interests"}, true},
      {{"-t", "-r", "-style", "twocol"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    ProgramRun run = runVitae(c.options, sourcePath(kSample));
    ASSERT_EQ(run.status, 0) << run.err;
    // Notes about unused input are allowed here; anything else on standard error fails the case.
    EXPECT_EQ(withoutNotes(run.err), "");
    EXPECT_NE(run.out.find("richardhendricks.example.com"), std::string::npos);
    bool references =
        std::find(c.options.begin(), c.options.end(), "-r") != c.options.end();
    if (!references) {
      EXPECT_NE(run.out.find("Pied Piper"), std::string::npos);
    }
    // Compares two truth values, so interests that appear without being asked for fail as surely
    // as interests that are absent.
    EXPECT_EQ(run.out.find("Wildlife (Ferrets, Unicorns)") != std::string::npos,
              c.interests);
    // Go's formatter starts a printed map with these characters, so finding them would mean that a
    // whole object was written where one of its texts belongs.
    EXPECT_EQ(run.out.find("map["), std::string::npos);
  }
}

// The sample written as YAML by hand would be written (texts bare where
// YAML allows) renders byte for byte as the JSON does, in every kind and
// style, with the same notes.
TEST(JsonResumeTest, SampleInYamlRendersAsTheJson) {
  TestDir dir;
  // nlohmann::json keeps object keys sorted, so the YAML can list them in another order than the
  // sample does. Equal output therefore also shows that the order of keys does not matter here.
  std::string yaml = dir.writeFile(
      "sample.yaml",
      yamlFromJson(nlohmann::json::parse(fileText(sourcePath(kSample)))));
  Result<FileTree> styles = embeddedStyles().sub("styles");
  ASSERT_TRUE(styles);
  int compared = 0;
  for (const std::string& entry : styles->entries()) {
    // Keeps the top folders alone: "default/" has its first slash at the end and passes, while a
    // file, or a folder inside a style, does not.
    if (!entry.ends_with("/") || entry.find('/') != entry.size() - 1) continue;
    std::string style = entry.substr(0, entry.size() - 1);
    for (const OutputKind& kind : outputKinds()) {
      for (bool references : {false, true}) {
        // A kind without a references template falls back to its résumé template, so -r is tried
        // with that kind too.
        std::string stem(references && !kind.references_stem.empty()
                             ? kind.references_stem
                             : kind.resume_stem);
        // Not each style has a template for each kind; such pairs are skipped and not counted.
        if (!styles->readFile(style + "/" + stem + ".tmpl")) continue;
        // The fixed date keeps the two runs alike even if midnight falls between them.
        std::vector<std::string> options = {"-style", style, "-today",
                                            "2024-06-30"};
        if (!kind.flag.empty()) options.push_back("-" + std::string(kind.flag));
        if (references) options.push_back("-r");
        SCOPED_TRACE(testing::PrintToString(options));
        ProgramRun from_json = runVitae(options, sourcePath(kSample));
        ProgramRun from_yaml = runVitae(options, yaml);
        ASSERT_EQ(from_json.status, 0) << from_json.err;
        EXPECT_EQ(from_yaml.status, 0);
        EXPECT_EQ(from_yaml.out, from_json.out);
        EXPECT_EQ(from_yaml.err, from_json.err);
        ++compared;
      }
    }
  }
  // Without a lower limit the test would pass with nothing compared, for instance if the folder or
  // template names stopped matching the conditions above.
  EXPECT_GE(compared, 14);
}

TEST(JsonResumeTest, LinkedInProfileFillsLinkedIn) {
  std::string sample = fileText(sourcePath(kSample));
  const std::string anchor = "\"profiles\": [";
  std::size_t at = sample.find(anchor);
  ASSERT_NE(at, std::string::npos);
  // The new entry goes in front of the existing ones and brings its own comma, so the sample's
  // list must not be empty. It has a user name but no address, which leaves the program to build
  // the link from the name.
  sample.insert(at + anchor.size(),
                R"({"network": "LinkedIn", "username": "richardhendricks"},)");
  std::string out = renderTextOk({"-t", "-style", "twocol"}, sample);
  EXPECT_NE(out.find("#emoji.spiderweb linkedin.com/in/richardhendricks]"),
            std::string::npos)
      << out;
}

// A key that fills nothing and a section the style does not print are
// noted; standard output and the status are what they are without them.
TEST(JsonResumeTest, UnusedInputIsNotedOnStandardError) {
  const std::string plain = R"({"basics": {"name": "Ann"},
      "work": [{"name": "Acme", "startDate": "2020"}]})";
  // The same résumé as above plus input that goes unused. "$schema" and "meta" draw no note, an
  // empty list under an unknown key does, and "user" is named without a suggestion because none is
  // expected for it. Known sections that are not printed are listed with their number of entries.
  const std::string noted = R"({"basics": {"name": "Ann", "nmae": "A",
      "profiles": [{"network": "x", "user": "y"}]},
      "$schema": "s", "meta": {"version": "1"},
      "experience": [], "Wrok": [],
      "work": [{"name": "Acme", "startDate": "2020", "compnay": "B"}],
      "projects": [{"name": "p1"}, {"name": "p2"}, {"name": "p3"}],
      "certificates": [{"name": "c"}, {"name": "d"}]})";
  for (const std::vector<std::string>& options :
       std::vector<std::vector<std::string>>{{}, {"-t"}, {"-m"}}) {
    SCOPED_TRACE(testing::PrintToString(options));
    ProgramRun without = runVitaeOnText(options, plain);
    ProgramRun with = runVitaeOnText(options, noted);
    EXPECT_EQ(without.status, 0) << without.err;
    EXPECT_EQ(with.status, 0);
    EXPECT_EQ(with.out, without.out);
    EXPECT_EQ(without.err, "");
    EXPECT_EQ(with.err,
              "note: keys that fill nothing: basics.nmae (did you mean "
              "\"name\"?), basics.profiles[0].user, experience (did you mean "
              "\"work\"?), Wrok (did you mean \"work\"?), work[0].compnay (did "
              "you mean \"company\"?)\n"
              "note: certificates (2), projects (3) are not printed by style "
              "\"default\"\n");
  }
}

TEST(JsonResumeTest, AtMostTenKeysAreNamed) {
  std::string json = "{";
  for (int i = 0; i < 12; ++i) {
    json += "\"zz" + std::to_string(i) + "\": 1,";
  }
  // A known key closes the object, as JSON allows no comma after the last member. It is not
  // counted: of the 12 unknown keys, zz0 to zz9 are named and zz10 and zz11 become "2 more".
  json += "\"additional\": \"a\"}";
  ProgramRun run = runVitaeOnText({"-r"}, json);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err,
            "note: keys that fill nothing: zz0, zz1, zz2, zz3, zz4, zz5, zz6, "
            "zz7, zz8, zz9, and 2 more\n");
}

// The sample typesets with the real typesetters, Lout and Typst, and the
// PDF shows its employer.
TEST(JsonResumeTest, SampleTypesetsWithTheRealTypesetters) {
  TestDir work;
  // Puts the project's own typesetters ahead of installed ones, both for lookPath() below and for
  // the program when it starts them. The old PATH returns when the test ends.
  ScopedPath path(sourcePath("tools/typst/bin") + ":" +
                  sourcePath("tools/lout/bin") + ":" + std::getenv("PATH"));
  struct Case {
    std::vector<std::string> options;
    std::string program;
  };
  const Case cases[] = {
      {{}, "lout"},
      {{"-r"}, "lout"},
      {{"-t"}, "typst"},
      {{"-t", "-style", "twocol", "-include-interests"}, "typst"},
      {{"-t", "-style", "twocolcomp"}, "typst"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    if (!lookPath(c.program)) {
      // An absent typesetter fails the test instead of skipping it, and the remaining cases still
      // run.
      ADD_FAILURE() << c.program << " is not installed (scripts/setup.sh)";
      continue;
    }
    std::string pdf = work.path() + "/cv.pdf";
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-o", pdf, sourcePath(kSample)});
    ProcessOutput run = runProcess(VITAE_BINARY, args, ProcessOptions{});
    ASSERT_TRUE(run.status) << run.status.error().message() << run.err;
    EXPECT_EQ(withoutNotes(run.err), "");
    ProcessOutput text =
        runProcess("pdftotext", {pdf, "-"}, StderrMode::Capture);
    std::string flat = text.out;  // the styles print some names in capitals
    for (char& ch : flat) ch = static_cast<char>(std::tolower(ch));
    // This spelling does not occur in the website address, which has "hendricks", so the address
    // alone cannot satisfy the check.
    EXPECT_NE(flat.find("hendriks"), std::string::npos) << text.out;
    if (c.options != std::vector<std::string>{"-r"}) {
      EXPECT_NE(flat.find("pied piper"), std::string::npos) << text.out;
    }
    // Each case writes to the same path, so the file is removed to keep a later case from passing
    // on an earlier PDF.
    std::remove(pdf.c_str());
  }
}

}  // namespace
}  // namespace vitae
