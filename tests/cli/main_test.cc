// Runs the built program as a user would and checks its output streams and
// exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "output/style_catalog.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using vitae::fileText;

// What one run left behind. A status of -1 means that there was no normal exit, which cannot be
// mistaken for the 0, 1 and 2 that the tests expect.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Single quotes make the shell take an argument literally, so paths, spaces and JSON need no other
// care. A quote inside is closed, escaped and reopened: a'b becomes 'a'\''b'.
std::string shellQuote(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

// Gives each test a folder of its own. run() keeps its files stdin, stdout and stderr there and
// overwrites them each time, so a test should not use these names for its own files.
class MainTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process number and the test's name keep tests that run at the same time out of each
    // other's folders.
    dir_ = fs::temp_directory_path() /
           ("vitae_main_test_" + std::to_string(::getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes `text` to a file of the test's folder and returns its path.
  std::string file(const std::string& name, const std::string& text) {
    fs::path path = dir_ / name;
    // The stream is a temporary that is destroyed at the end of this statement, so the text is
    // written out and the file closed before its path is handed on.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  // Runs vitae with `args`, feeding `input` on standard input: a file, or
  // with `piped` a pipe.
  Outcome run(const std::vector<std::string>& args,
              const std::string& input = "", bool piped = false) {
    std::string command = shellQuote(VITAE_BINARY);
    for (const std::string& arg : args) command += " " + shellQuote(arg);
    // Standard input is a file even when no input is given. A run that reads it then meets the end
    // at once and does not wait for a terminal.
    std::string input_file = shellQuote(file("stdin", input));
    if (piped) {
      // The program stays last in the pipeline, so the redirections added below apply to it and
      // the shell's status is the program's own.
      command = "cat " + input_file + " | " + command;
    } else {
      command += " <" + input_file;
    }
    command += " >" + shellQuote((dir_ / "stdout").string());
    command += " 2>" + shellQuote((dir_ / "stderr").string());
    int raw = std::system(command.c_str());
    Outcome result;
    // std::system() returns a raw wait status, which has to be decoded before it can be compared
    // with an exit status.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = fileText(dir_ / "stdout");
    result.err = fileText(dir_ / "stderr");
    return result;
  }

  std::string example() const {
    return std::string(VITAE_SOURCE_DIR) + "/examples/resume.json";
  }

  fs::path dir_;
};

TEST_F(MainTest, HelpPrintsUsageAndDoesNothingElse) {
  // The second list also asks for a server on :1 and names a file that does not exist. Help has to
  // win over both, still with status 0.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"-h"}, {"-t", "-h", "-b", ":1", "nofile"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    Outcome r = run(args);
    EXPECT_EQ(r.status, 0);
    // The usage lines go to standard output and name the program by the path it was started with;
    // the option listing goes to standard error.
    EXPECT_EQ(r.out, std::string("USAGE: ") + VITAE_BINARY +
                         " <options> <resume.json>\n"
                         "  If the file argument is missing, the resume will "
                         "be read from stdin.\n"
                         "  If run in server mode, any file argument is "
                         "ignored.\n");
    // rfind() from position 0 can match only at the very start, so a result of 0 means that the
    // text begins this way. The same test for a prefix is used further down.
    EXPECT_EQ(r.err.rfind("  -H\tGenerate html instead of Lout\n", 0), 0u);
    EXPECT_NE(r.err.find("  -years-only\n    \tShow only years in dates "
                         "(default true)\n"),
              std::string::npos);
  }
}

TEST_F(MainTest, OptionErrorsAndHelpRequestsOfTheParser) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err_start;
  };
  // -help is left to the option parser, which prints its own listing on standard error, unlike -h
  // with its usage on standard output. Parsing stops at --help, so the -x after it is not reported
  // and the status stays 0.
  const Case cases[] = {
      {{"-help"}, 0, "Usage of "},
      {{"--help", "-x"}, 0, "Usage of "},
      {{"-x"}, 2, "flag provided but not defined: -x\nUsage of "},
      {{"-t=maybe"},
       2,
       "invalid boolean value \"maybe\" for -t: parse error\n"},
      {{"-style"}, 2, "flag needs an argument: -style\nUsage of "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Outcome r = run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(c.err_start, 0), 0u) << r.err;
  }
}

TEST_F(MainTest, InvalidStyleNamesFailAtStartUp) {
  // These names are refused for their form, before it matters whether such a style exists. This
  // failure has status 1 and its message on standard output, where the other failures tested here
  // end with 2 and write to standard error.
  for (std::string style : {"/default", "default/", "a/../b", "..", ""}) {
    SCOPED_TRACE(style);
    Outcome r = run({"-style", style, example()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "unable to locate style " + style + ": sub " + style +
                         ": invalid name\n");
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(MainTest, MissingStylesAndPairsFailInOneLineNamingWhatExists) {
  const std::string styles =
      ": the styles are default, modern, twocol and twocolcomp\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // "Modern" is near enough to a style for a guess, and "." has a valid form but names no style.
  // For a kind that the style lacks, the advice depends on what was typed: "add -t" without a kind
  // switch, "use -t instead of -m" with one.
  const Case cases[] = {
      {{"-style", "nosuch", "-t"}, "no style \"nosuch\"" + styles},
      {{"-style", "nosuch"}, "no style \"nosuch\"" + styles},
      {{"-style", "Modern", "-t"},
       "no style \"Modern\" (did you mean \"modern\"?)" + styles},
      {{"-style", "."}, "no style \".\"" + styles},
      {{"-style", "twocol"}, "style \"twocol\" has Typst output only: add -t\n"},
      {{"-style", "twocol", "-r"},
       "style \"twocol\" has Typst references only: add -t\n"},
      {{"-style", "twocolcomp", "-m"},
       "style \"twocolcomp\" has Typst output only: use -t instead of -m\n"},
      {{"-style", "twocolcomp", "-H"},
       "style \"twocolcomp\" has Typst output only: use -t instead of -H\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> args = c.args;
    // The file goes last because an option after the file name is no longer read as one.
    args.push_back(example());
    Outcome r = run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "panic: " + c.err);
  }
}

TEST_F(MainTest, HelpListsTheStylesWithTheirKinds) {
  Outcome r = run({"-h"});
  EXPECT_EQ(r.status, 0);
  std::string::size_type listing = r.err.find("Styles (-style NAME):\n");
  ASSERT_NE(listing, std::string::npos) << r.err;
  // The comparison runs to the end of the output, so the styles must be the last thing that help
  // prints. The line for modern is built with describeKinds(), so its wording is not fixed here;
  // the other three are spelled out.
  EXPECT_EQ(r.err.substr(listing),
            "Styles (-style NAME):\n"
            "  default     résumé in Typst (-t), Lout, HTML (-H), Markdown "
            "(-m); references (-r) in Typst (-t), Lout; honours -paper\n"
            "  modern      " +
                vitae::describeKinds(
                    *vitae::StyleCatalog::builtIn().find("modern")) +
                "\n"
                "  twocol      résumé in Typst (-t); references (-r) in Typst "
                "(-t); honours -paper\n"
                "  twocolcomp  résumé in Typst (-t); references (-r) in Typst "
                "(-t); honours -paper\n");
}

TEST_F(MainTest, InputFailuresCarryTheirPrefix) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string err_start;
  };
  // Empty input and a number in place of the basics object both fail in decoding. A missing file
  // fails on opening, while "/" can be opened but not read, which is why their messages say "open"
  // and "read".
  const Case cases[] = {
      {{}, "", "panic: unmarshalling: "},
      {{}, "{\"basics\": 3}", "panic: unmarshalling: "},
      {{"no-such-file.json"},
       "{}",
       "panic: reading file: open no-such-file.json: no such file or "
       "directory\n"},
      {{"/"}, "{}", "panic: reading file: read /: is a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args) + c.input);
    Outcome r = run(c.args, c.input);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(c.err_start, 0), 0u) << r.err;
  }
}

TEST_F(MainTest, ReadsStandardInputWithoutAFileArgument) {
  Outcome from_file = run({"-m", example()});
  Outcome from_stdin = run({"-m"}, fileText(example()));
  EXPECT_EQ(from_file.status, 0) << from_file.err;
  EXPECT_EQ(from_stdin.status, 0) << from_stdin.err;
  // Two empty outputs would also be equal, so this makes sure that there is something to compare.
  EXPECT_NE(from_file.out, "");
  EXPECT_EQ(from_stdin.out, from_file.out);
}

// Large files, which are mapped rather than read, give what the same bytes
// give through a pipe: whether good, or cut short, or ending just where a
// page of memory does.
TEST_F(MainTest, LargeFilesReadAsThroughAPipe) {
  std::string work = R"({"company": "Acme", "position": "Engineer",
    "startDate": "2019-01-01", "highlights": ["José wrote C#"]})";
  // The same entry is repeated, with commas between, until the text has at least 200000 bytes; the
  // closing brackets then make it complete JSON.
  std::string large = R"({"basics": {"name": "Ann"}, "work": [)" + work;
  while (large.size() < 200000) large += ",\n" + work;
  large += "]}";
  // White space may follow a JSON value, so the padding changes nothing but the length: a text of
  // 200100 bytes leaves 3492 after whole blocks of 4096 and gets 604 spaces. A text that already
  // fits gets one more full block and still ends on an edge.
  std::string page_end = large + std::string(4096 - large.size() % 4096, ' ');
  // 196608 is 48 times 4096, so the cut text ends on a page edge too. It is shorter than the
  // 200000 bytes reached above, so the JSON is always left unfinished and the run has to fail with
  // status 2.
  std::string cut = large.substr(0, 196608);
  const std::pair<std::string, int> cases[] = {
      {large, 0}, {page_end, 0}, {cut, 2}};
  for (const auto& [input, status] : cases) {
    SCOPED_TRACE(input.size());
    std::string path = file("large.json", input);
    // The piped run sets the standard for the other two. One of those names the file and the other
    // gets a regular file as its standard input.
    Outcome piped = run({"-m"}, input, true);
    Outcome named = run({"-m", path});
    Outcome redirected = run({"-m"}, input);
    EXPECT_EQ(piped.status, status) << piped.err;
    // Either a résumé or an error must have been printed, or the comparisons below could hold
    // between empty texts.
    EXPECT_NE(piped.out + piped.err, "");
    for (const Outcome& mapped : {named, redirected}) {
      EXPECT_EQ(mapped.status, piped.status);
      EXPECT_EQ(mapped.out, piped.out);
      EXPECT_EQ(mapped.err, piped.err);
    }
  }
}

TEST_F(MainTest, TheFirstOutputOptionDecides) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> same_as;
  };
  // Markdown wins over HTML, and both win over Typst; -r changes nothing for a kind without a
  // references page. The last pair expects the references page to be the same for style twocol as
  // without -style.
  const Case cases[] = {
      {{"-m", "-t"}, {"-m"}}, {{"-H", "-t"}, {"-H"}},
      {{"-m", "-r"}, {"-m"}}, {{"-H", "-r"}, {"-H"}},
      {{"-m", "-H"}, {"-m"}}, {{"-t", "-r", "-style", "twocol"}, {"-t", "-r"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> args = c.args, same = c.same_as;
    args.push_back(example());
    same.push_back(example());
    Outcome got = run(args), want = run(same);
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, want.out);
  }
  // The references page differs from the résumé, and Typst from Lout.
  EXPECT_NE(run({"-t", "-r", example()}).out, run({"-t", example()}).out);
  EXPECT_NE(run({"-r", example()}).out, run({example()}).out);
  EXPECT_NE(run({"-t", example()}).out, run({example()}).out);
}

TEST_F(MainTest, AnOptionAfterTheFileIsNoOption) {
  Outcome r = run({example(), "-t"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The whole output is compared with that of a plain run, which is Lout: had -t been read, the
  // text would be Typst.
  EXPECT_EQ(r.out, run({example()}).out);
}

// A date that cannot be read ends the run while decoding, before anything
// is written, with the field's place in the document.
TEST_F(MainTest, AnUnreadableDateEndsTheRunBeforeAnyOutput) {
  struct Case {
    std::vector<std::string> args;
    std::string resume;
    std::string error;
  };
  // The cases spread over Lout, Typst, Markdown and the references page. Places count from zero,
  // so five empty entries put the bad date in work[5]. The day is checked against its month, which
  // is why September 31 is out of range.
  const Case cases[] = {
      {{},
       R"({"basics": {"name": "Ann"},
           "military": [{"company": "Navy", "startDate": "2021-02-30"}]})",
       "military[0].startDate: 2021-02-30: day out of range"},
      {{"-t"},
       R"({"basics": {"name": "Ann"},
           "work": [{}, {}, {}, {}, {}, {"company": "Acme",
                     "endDate": "2024-09-31"}]})",
       "work[5].endDate: 2024-09-31: day out of range"},
      {{"-m"},
       R"({"basics": {"name": "Ann"},
           "awards": [{"title": "Prize", "date": "March 2020"}]})",
       "awards[0].date: March 2020: wrong form; write YYYY-MM-DD, YYYY-MM, "
       "YYYY or present"},
      {{"-t", "-r"},
       R"({"projects": [{"startDate": "2021-13"}]})",
       "projects[0].startDate: 2021-13: month out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    std::vector<std::string> args = c.args;
    args.push_back(file("bad.json", c.resume));
    Outcome r = run(args);
    EXPECT_EQ(r.status, 2);
    // Nothing may reach standard output, so a reader of a pipe does not get the first half of a
    // résumé.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "panic: unmarshalling: " + c.error + "\n");
  }
}

// Every mistake a person is likely to make on the command line, with the
// whole of what the run says and its status. "$DIR" stands for the test's
// folder, "$USAGE" for the option listing, "$CV" for a small résumé.
TEST_F(MainTest, MistakesAreExplainedInALineOrTwo) {
  const std::string cv = file("cv.json", R"({"basics": {"name": "Ann"}})");
  // Both dates are valid and only their order is wrong, so this résumé is still written, with a
  // note. The one below has a date that cannot be read and is refused.
  const std::string backward = file("backward.json", R"({"work": [
      {"company": "Acme", "startDate": "2020-05", "endDate": "2019-01"}]})");
  const std::string words = file("words.json", R"({"work": [
      {"company": "Acme", "startDate": "March 2020"}]})");
  // The listing is taken from the program itself, so a new option does not touch the table below.
  // The check after it makes sure that the text really is the listing, since any other text would
  // be expected just as readily.
  const std::string usage = run({"-help"}).err;
  ASSERT_EQ(usage.rfind("Usage of ", 0), 0u);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
    // Rows that leave this out expect an empty standard output, which fits the refusals; the rows
    // with a mere note set it to true.
    bool writes = false;  // whether standard output gets the résumé
  };
  // Status 2 goes with a refusal and 0 with a note beside the résumé. When the ending given to -o
  // belongs to another kind, the message adds how to get that kind: cv.md without -m is answered
  // with "-m writes Markdown".
  const Case cases[] = {
      {{"-stlye", "modern", "$CV"},
       2,
       "flag provided but not defined: -stlye (did you mean -style?)\n"
       "$USAGE"},
      {{"--Style=modern", "$CV"},
       2,
       "flag provided but not defined: -Style (did you mean -style?)\n"
       "$USAGE"},
      {{"-typst", "$CV"},
       2,
       "flag provided but not defined: -typst (did you mean -t?)\n$USAGE"},
      {{"-x", "$CV"}, 2, "flag provided but not defined: -x\n$USAGE"},
      {{"-style"}, 2, "flag needs an argument: -style\n$USAGE"},
      {{"-t=maybe"},
       2,
       "invalid boolean value \"maybe\" for -t: parse error\n$USAGE"},
      {{"-paper", "a5", "$CV"},
       2,
       "invalid value \"a5\" for flag -paper: want letter or a4\n$USAGE"},
      {{"-today", "March 2020", "$CV"},
       2,
       "invalid value \"March 2020\" for flag -today: wrong form; write "
       "YYYY-MM-DD, YYYY-MM or YYYY\n$USAGE"},
      {{"-limit-history", "2014-13", "$CV"},
       2,
       "invalid value \"2014-13\" for flag -limit-history: month out of "
       "range\n$USAGE"},
      {{"-limit-history=2014/01/01", "$CV"},
       2,
       "invalid value \"2014/01/01\" for flag -limit-history: wrong form; "
       "write YYYY-MM-DD, YYYY-MM or YYYY\n$USAGE"},
      {{"$CV", "-t", "-style", "modern"},
       0,
       "note: -t and -style after the file name $CV are not options and are "
       "ignored; put options before the file name\n",
       true},
      {{"-m", "-t", "$CV"},
       0,
       "note: -m and -t both choose an output kind: writing Markdown\n",
       true},
      {{"-H", "-r", "$CV"},
       0,
       "note: HTML has no references page (-r): writing the résumé\n",
       true},
      {{"-o", "$DIR/cv.docx", "$CV"},
       2,
       "panic: writing output: $DIR/cv.docx: a Lout document goes in a .lout "
       "file, or a .pdf to typeset it\n"},
      {{"-o", "$DIR/cv.md", "$CV"},
       2,
       "panic: writing output: $DIR/cv.md: a Lout document goes in a .lout "
       "file, or a .pdf to typeset it; -m writes Markdown\n"},
      {{"-m", "-o", "$DIR/cv.HTML", "$CV"},
       2,
       "panic: writing output: $DIR/cv.HTML: a Markdown document goes in a "
       ".md file; -H writes HTML\n"},
      {{"-t", "-o", "$DIR/cv.lout", "$CV"},
       2,
       "panic: writing output: $DIR/cv.lout: a Typst document goes in a .typ "
       "file, or a .pdf to typeset it; Lout is written without -t\n"},
      {{"-H", "-o", "$DIR/cv.pdf", "$CV"},
       2,
       "panic: writing output: $DIR/cv.pdf: only Lout and Typst output can "
       "be typeset into a PDF\n"},
      {{"$DIR/words.json"},
       2,
       "panic: unmarshalling: work[0].startDate: March 2020: wrong form; "
       "write YYYY-MM-DD, YYYY-MM, YYYY or present\n"},
      {{"-t", "$DIR/backward.json"},
       0,
       "note: work[0].endDate 2019-01 is before its startDate 2020-05\n",
       true},
  };
  auto expand = [&](std::string text) {
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"$USAGE", usage},
          {"$CV", cv},
          {"$DIR", dir_.string()}}) {
      // The search goes on after the inserted text, so a replacement that contained its own
      // placeholder could not make the loop run forever.
      for (size_t at = text.find(from); at != std::string::npos;
           at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
      }
    }
    return text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> args;
    // Arguments are expanded here and later put in single quotes by run(), so the shell never sees
    // these placeholders as variables of its own.
    for (const std::string& arg : c.args) args.push_back(expand(arg));
    Outcome r = run(args);
    EXPECT_EQ(r.status, c.status);
    // Standard error is compared whole, so an extra note or a second message fails the case. For
    // standard output it matters only whether there is any.
    EXPECT_EQ(r.err, expand(c.err));
    EXPECT_EQ(!r.out.empty(), c.writes) << r.out;
  }
  // Refused names are not made.
  for (const char* name :
       {"cv.docx", "cv.md", "cv.HTML", "cv.lout", "cv.pdf"}) {
    EXPECT_FALSE(fs::exists(dir_ / name)) << name;
  }
  // A device is written into whatever its name.
  fs::create_symlink("/dev/null", dir_ / "null.docx");
  Outcome device = run({"-o", (dir_ / "null.docx").string(), cv});
  EXPECT_EQ(device.status, 0) << device.err;
  EXPECT_EQ(device.err, "");
}

TEST_F(MainTest, ServerModeIgnoresTheFileArgument) {
  // 256 is too large for a part of an IPv4 address, so the server cannot start listening and the
  // run ends at once; with a usable address it would go on serving and the test would hang.
  Outcome r = run({"-b", "256.0.0.1:80", "no-such-file.json"});
  EXPECT_EQ(r.status, 2);
  // The named file does not exist, so an attempt to read it would show in this message.
  EXPECT_EQ(r.err.find("reading file"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("panic: "), std::string::npos) << r.err;
}

}  // namespace
