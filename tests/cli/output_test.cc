// Where a one-shot run's output goes, tried on the built program: standard
// output that cannot be written, -o FILE, and -o FILE.pdf through the
// typesetters (real ones, and fakes put first on PATH).
#include "cli/output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "support/test_dir.h"
#include "support/test_text.h"
#include "system/process.h"

namespace vitae {
namespace {

// Whether `pid` names a live process (a zombie is not).
bool isRunning(pid_t pid) {
  // The state letter follows the command name, which stands in parentheses, so a zombie shows as
  // ") Z ". An empty text means the process has gone altogether.
  std::string stat = fileText("/proc/" + std::to_string(pid) + "/stat");
  return !stat.empty() && stat.find(") Z ") == std::string::npos;
}

// The status is kept in words because a run may end by a signal as well as by an exit code, and
// the tests must tell these apart.
struct RunResult {
  std::string status;  // "ok", "exit status 2", "signal: broken pipe"
  std::string out;
  std::string err;
};

// Runs the program with a TMPDIR of its own and a PATH that begins with the test's tools folder. A
// script written there with the name of a typesetter replaces the real one; without it the search
// goes on to the project's tools and then to the caller's PATH.
class OutputTest : public testing::Test {
 protected:
  OutputTest()
      : tmpdir_("TMPDIR", temp_.path()),
        path_(tools_.path() + ":" + VITAE_SOURCE_DIR + "/tools/typst/bin:" +
              VITAE_SOURCE_DIR + "/tools/lout/bin:" + std::getenv("PATH")) {}

  // Runs vitae with `args`; its standard output goes to `stdout_fd` when
  // that is given.
  RunResult vitae(std::vector<std::string> args, int stdout_fd = -1) {
    ProcessOptions options;
    options.stdout_fd = stdout_fd;
    ProcessOutput run = runProcess(VITAE_BINARY, args, options);
    return {run.status ? "ok" : run.status.error().message(), run.out, run.err};
  }

  std::string example() const {
    return std::string(VITAE_SOURCE_DIR) + "/examples/resume.json";
  }
  std::string inWork(const std::string& name) const {
    return work_.path() + "/" + name;
  }

  // The folders must be declared before the two environment members, whose initial values are
  // built from their paths. Members are destroyed in reverse order, so the folders also outlive
  // the settings that name them.
  TestDir work_;   // where the outputs go
  TestDir temp_;   // the program's TMPDIR, empty after every run
  TestDir tools_;  // fake typesetters, first on PATH
  ScopedEnv tmpdir_;
  ScopedPath path_;
};

TEST_F(OutputTest, AFailedWriteToStandardOutputIsAFailedRun) {
  for (std::vector<std::string> args :
       {std::vector<std::string>{"-t"}, {"-m"}, {}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    args.push_back(example());
    // Linux's /dev/full accepts an open but fails each write with "no space left on device", which
    // imitates a full disk.
    int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    RunResult run = vitae(args, full);
    close(full);
    EXPECT_EQ(run.status, "exit status 2");
    EXPECT_EQ(run.err, "panic: writing output: no space left on device\n");
  }
}

TEST_F(OutputTest, AReaderThatHasGoneEndsTheRunByBrokenPipeAsBefore) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  // With the only read end closed before the program starts, its first write to the pipe raises
  // SIGPIPE. The status must show death by that signal and not a panic about output.
  close(fds[0]);
  RunResult run = vitae({"-t", example()}, fds[1]);
  close(fds[1]);
  EXPECT_EQ(run.status, "signal: broken pipe");
  EXPECT_EQ(run.err, "");
}

TEST_F(OutputTest, EachKindGoesToTheNamedFileInsteadOfStandardOutput) {
  struct Case {
    std::vector<std::string> args;
    std::string file;
  };
  const Case cases[] = {
      {{"-m"}, "cv.md"}, {{"-H"}, "cv.html"},        {{"-t"}, "cv.typ"},
      {{}, "cv.lout"},   {{"-t", "-r"}, "refs.typ"}, {{"-r"}, "refs"},
  };
  // Runs the same options twice, with and without -o, and requires the same bytes. The kind comes
  // from the options and not from the file's name: "refs" has no ending at all.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> to_stdout = c.args, to_file = c.args;
    to_stdout.push_back(example());
    to_file.insert(to_file.end(), {"-o", inWork(c.file), example()});
    RunResult want = vitae(to_stdout);
    RunResult got = vitae(to_file);
    ASSERT_EQ(want.status, "ok") << want.err;
    EXPECT_EQ(got.status, "ok") << got.err;
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(fileText(inWork(c.file)), want.out);
    // The listing also shows that no helper file is left beside the output.
    EXPECT_EQ(work_.listing(), c.file);
    // Removed so that the next case's listing holds its own file alone.
    std::remove(inWork(c.file).c_str());
  }
}

TEST_F(OutputTest, AFailedRunLeavesTheNamedFileAsItWas) {
  // An earlier output with known content, so that any truncation or replacement by a failing run
  // shows.
  work_.writeFile("cv.typ", "old\n");
  std::string bad_json = work_.writeFile("bad.json", "{\"basics\": 3}");
  std::string bad_date = work_.writeFile(
      "bad_date.json",
      R"({"work": [{"company": "Acme", "startDate": "2021-13-01"}]})");
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string err_start;
  };
  // The failures come from different stages: decoding, reading the input, opening the output, and
  // choosing a typesetter. Markdown with a .pdf name is refused, since no typesetter takes it.
  const Case cases[] = {
      {"undecodable input",
       {"-t", "-o", inWork("cv.typ"), bad_json},
       "panic: unmarshalling: "},
      {"unreadable date",
       {"-t", "-o", inWork("cv.typ"), bad_date},
       "panic: unmarshalling: work[0].startDate: 2021-13-01: month out of "
       "range\n"},
      {"missing input",
       {"-t", "-o", inWork("cv.typ"), inWork("none.json")},
       "panic: reading file: open " + inWork("none.json") +
           ": no such file or directory\n"},
      {"missing folder",
       {"-t", "-o", inWork("none/cv.typ"), example()},
       "panic: writing output: open " + inWork("none/cv.typ") +
           ": no such file or directory\n"},
      {"markdown cannot be typeset",
       {"-m", "-o", inWork("cv.pdf"), example()},
       "panic: writing output: " + inWork("cv.pdf") +
           ": only Lout and Typst output can be typeset into a PDF\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult run = vitae(c.args);
    EXPECT_EQ(run.status, "exit status 2");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind(c.err_start, 0), 0u) << run.err;
    EXPECT_EQ(fileText(inWork("cv.typ")), "old\n");
    // The listing must hold only the three files made above: no cv.pdf, no none folder and no
    // partial output.
    EXPECT_EQ(work_.listing(), "bad.json bad_date.json cv.typ");
    EXPECT_EQ(temp_.listing(), "");
  }
}

TEST_F(OutputTest, APdfNameIsTypesetByTheTypesetterOfTheKind) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string program;
  };
  const Case cases[] = {
      {"typst", {"-t"}, "typst"},
      {"two-column typst", {"-t", "-style", "twocol"}, "typst"},
      {"lout", {}, "lout"},
      {"lout references", {"-r"}, "lout"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A missing typesetter fails the test but lets the other cases run, so one missing tool does
    // not hide the results for the other.
    if (!lookPath(c.program)) {
      ADD_FAILURE() << c.program << " is not installed (scripts/setup.sh)";
      continue;
    }
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", inWork("cv.pdf"), example()});
    RunResult run = vitae(args);
    EXPECT_EQ(run.status, "ok") << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(fileText(inWork("cv.pdf")).substr(0, 5), "%PDF-");
    // The signature alone would also fit an empty page. Reading the text back shows that the
    // résumé's content reached the PDF.
    ProcessOutput text =
        runProcess("pdftotext", {inWork("cv.pdf"), "-"}, StderrMode::Capture);
    std::string lower = text.out;
    // Lower case on both sides, so a style that prints the name in capitals passes too.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(ch));
    EXPECT_NE(lower.find("whitfield"), std::string::npos) << text.out;
    // The typeset source and its by-products must be gone, both beside the PDF and in TMPDIR.
    EXPECT_EQ(work_.listing(), "cv.pdf");
    EXPECT_EQ(temp_.listing(), "");
    std::remove(inWork("cv.pdf").c_str());
  }
}

// The expected message joins the error with its place: the Typst fake prints the error first and
// "cv.typ:2:8" on the line below, and the two become "cv.typ:2:8: error: ...". The warning before
// it is passed over, and the quoted résumé line with the person's name must not appear. For Lout
// the place "3,7" is turned into "3:7".
TEST_F(OutputTest, AFailingTypesetterIsReportedByItsFirstDiagnostic) {
  // The fakes name the source file they were given, as the real ones do.
  tools_.writeScript(
      "typst",
      "printf 'warning: w\\nerror: unknown variable: bar\\n"
      "  \\342\\224\\214\\342\\224\\200 %s:2:8\\n  \\342\\224\\202\\n"
      "2 \\342\\224\\202 Dana Whitfield #bar\\n' "
      "\"$(basename \"$2\")\" >&2; exit 1\n");
  tools_.writeScript("lout",
                     "printf 'lout file \"%s\":\\n     3,7: unmatched {\\n' "
                     "\"$2\" >&2; exit 1\n");
  struct Case {
    std::vector<std::string> args;
    std::string file;
    std::string want_err;
  };
  // The source takes the output's name with the ending of its kind, so messages speak of cv.typ or
  // cv.lout. Ann.PDF shows that the .pdf ending is recognised in capitals too.
  const Case cases[] = {
      {{"-t"},
       "cv.pdf",
       "panic: typesetting " + inWork("cv.pdf") +
           ": typst: cv.typ:2:8: error: unknown variable: bar\n"},
      {{},
       "cv.pdf",
       "panic: typesetting " + inWork("cv.pdf") +
           ": lout: cv.lout:3:7: unmatched {\n"},
      {{"-t"},
       "Ann.PDF",
       "panic: typesetting " + inWork("Ann.PDF") +
           ": typst: Ann.typ:2:8: error: unknown variable: bar\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want_err);
    work_.writeFile(c.file, "old\n");
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", inWork(c.file), example()});
    RunResult run = vitae(args);
    EXPECT_EQ(run.status, "exit status 2");
    EXPECT_EQ(run.err, c.want_err);
    // The typesetter failed, so the older PDF must survive unchanged.
    EXPECT_EQ(fileText(inWork(c.file)), "old\n");
    EXPECT_EQ(work_.listing(), c.file);
    EXPECT_EQ(temp_.listing(), "");
    std::remove(inWork(c.file).c_str());
  }
}

TEST_F(OutputTest, AnInterruptEndsTheTypesetterAndRemovesTheFiles) {
  // The fake tells who started it, then hangs until it is killed.
  std::string started = tools_.path() + "/started";
  // Writes the process numbers of the program ($PPID) and of the script itself ($$). The file is
  // written under another name and then renamed, so the loop below sees either nothing or both
  // numbers. The sleep far outlasts the test's own waits.
  tools_.writeScript("typst", "echo $PPID $$ > " + started + ".part; mv " +
                                  started + ".part " + started +
                                  "; sleep 300\n");
  // The run blocks until the program ends, so it goes on another thread while this one waits for
  // the typesetter and sends the signal.
  std::future<RunResult> running = std::async(std::launch::async, [this] {
    return vitae({"-t", "-o", inWork("cv.pdf"), example()});
  });
  std::string pids;
  // Looks up to 2000 times, 5 ms apart, so it gives up after about ten seconds.
  for (int i = 0; i < 2000 && pids.empty(); ++i) {
    pids = fileText(started);
    if (pids.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(pids.empty()) << "the typesetter never started";
  std::istringstream ids(pids);
  pid_t program = 0, typesetter = 0;
  ids >> program >> typesetter;
  // The signal goes to the program alone, not to the typesetter, which the program has to end
  // itself.
  ASSERT_EQ(kill(program, SIGTERM), 0);
  ASSERT_EQ(running.wait_for(std::chrono::seconds(20)),
            std::future_status::ready);
  RunResult run = running.get();
  // An ordinary exit status, not "signal: terminated": the program handles the signal, reports the
  // cancelled run and removes its files before it ends.
  EXPECT_EQ(run.status, "exit status 2");
  EXPECT_EQ(run.err,
            "panic: typesetting " + inWork("cv.pdf") + ": typst: cancelled\n");
  EXPECT_EQ(work_.listing(), "");
  EXPECT_EQ(temp_.listing(), "");
  EXPECT_FALSE(isRunning(typesetter)) << "the typesetter still runs";
}

}  // namespace
}  // namespace vitae
