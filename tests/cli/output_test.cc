// Where a one-shot run's output goes, tried on the built program: standard
// output that cannot be written, -o FILE, and -o FILE.pdf through the
// typesetters (real ones, and fakes put first on PATH).
#include "cli/output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "support/program_run.h"
#include "support/test_dir.h"
#include "support/test_text.h"
#include "system/process.h"

namespace vitae {
namespace {

// Whether `pid` names a live process (a zombie is not).
bool isRunning(pid_t pid) {
  std::string stat = fileText("/proc/" + std::to_string(pid) + "/stat");
  // The state letter follows the name in parentheses, so a line such as "4711 (sleep) Z 1 ..."
  // holds ") Z " and counts as not running. An empty text, as for a process that is gone, counts
  // the same.
  return !stat.empty() && stat.find(") Z ") == std::string::npos;
}

// The text of the file `path` once it has some, waiting up to 20 s; the
// fake typesetters write their notes whole, by renaming.
std::string waitForText(const std::string& path) {
  std::string text;
  // 4000 rounds of 5 ms make the 20 s. An empty result means that the time ran out, so callers
  // have to check for it before they use the text.
  for (int i = 0; i < 4000 && text.empty(); ++i) {
    text = fileText(path);
    if (text.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return text;
}

// What one run of the program left behind. The status is runProcess's own wording of the failure,
// or "ok" when there was none.
struct RunResult {
  std::string status;  // "ok", "exit status 2", "signal: broken pipe"
  std::string out;
  std::string err;
};

// Gives each test its own empty folders and points TMPDIR and PATH at two of them. The tests
// compare whole folder listings, so a file that the program leaves behind in work_ or temp_ shows
// up as a failed comparison.
class OutputTest : public testing::Test {
 protected:
  OutputTest()
      : tmpdir_("TMPDIR", temp_.path()),
        path_(tools_.path() + ":" + VITAE_SOURCE_DIR + "/tools/typst/bin:" +
              VITAE_SOURCE_DIR + "/tools/lout/bin:" + std::getenv("PATH")) {}

  // Runs vitae with `args`; its standard output goes to `stdout_fd` when
  // that is given.
  RunResult vitae(std::vector<std::string> args, int stdout_fd = -1) {
    // Blocks until the run is over, so a test that has to act during the run calls this from a
    // second thread. The 60 s limit keeps a hung program from hanging the tests.
    ProcessOptions options;
    options.stdout_fd = stdout_fd;
    options.time_limit = std::chrono::seconds(60);
    ProcessOutput run = runProcess(VITAE_BINARY, args, options);
    return {run.status ? "ok" : run.status.error().message(), run.out, run.err};
  }

  std::string example() const {
    return std::string(VITAE_SOURCE_DIR) + "/examples/resume.json";
  }
  std::string inWork(const std::string& name) const {
    return work_.path() + "/" + name;
  }

  // Members are initialised in the order they are declared. The folders have to stay ahead of
  // tmpdir_ and path_, whose initialisers use their paths.
  TestDir work_;   // where the outputs go
  TestDir temp_;   // the program's TMPDIR, empty after every run
  TestDir tools_;  // fake typesetters, first on PATH
  ScopedEnv tmpdir_;
  ScopedPath path_;
};

// /dev/full can be opened like any file, but a write to it fails with "no space left on device".
// The failure therefore comes only once the program writes its text, and it still has to reach the
// exit status.
TEST_F(OutputTest, AFailedWriteToStandardOutputIsAFailedRun) {
  // The elements of a braced list are const, so each round takes a copy that it can add the input
  // file to.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"-t"}, {"-m"}, {}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    args.push_back(example());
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
  // With the only read end closed before the program starts, its first write already raises
  // SIGPIPE. The signal itself ends the run, which is why no message is expected on standard
  // error.
  close(fds[0]);
  RunResult run = vitae({"-t", example()}, fds[1]);
  close(fds[1]);
  EXPECT_EQ(run.status, "signal: broken pipe");
  EXPECT_EQ(run.err, "");
}

// Runs the program twice for each kind, first to standard output and then with -o. The first run's
// text is the expected content of the file, so this test holds no sample output of its own.
TEST_F(OutputTest, EachKindGoesToTheNamedFileInsteadOfStandardOutput) {
  struct Case {
    std::vector<std::string> args;
    std::string file;
  };
  // The options choose the kind, not the name: "refs" has no ending and still has to receive what
  // "-r" alone prints.
  const Case cases[] = {
      {{"-m"}, "cv.md"}, {{"-H"}, "cv.html"},        {{"-t"}, "cv.typ"},
      {{}, "cv.lout"},   {{"-t", "-r"}, "refs.typ"}, {{"-r"}, "refs"},
  };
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
    // The named file has to be the only entry, so a working file left beside it would fail here.
    // Removing the output afterwards keeps this true for the next case.
    EXPECT_EQ(work_.listing(), c.file);
    std::remove(inWork(c.file).c_str());
  }
}

// The cases fail at different stages: reading the input, decoding it, opening the output, and
// matching the kind to the PDF name. After each of them the old cv.typ, the folder listing and the
// empty TMPDIR are checked again.
TEST_F(OutputTest, AFailedRunLeavesTheNamedFileAsItWas) {
  work_.writeFile("cv.typ", "old\n");
  std::string bad_json = work_.writeFile("bad.json", "{\"basics\": 3}");
  std::string bad_date = work_.writeFile(
      "bad_date.json",
      R"({"work": [{"company": "Acme", "startDate": "2021-13-01"}]})");
  struct Case {
    std::string name;
    std::vector<std::string> args;
    // Compared as a prefix, so the first case can leave out the decoder's detail after
    // "unmarshalling: ".
    std::string err_start;
  };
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
    // rfind with position 0 can match only at the very start, so the result is 0 for a prefix and
    // npos otherwise.
    EXPECT_EQ(run.err.rfind(c.err_start, 0), 0u) << run.err;
    EXPECT_EQ(fileText(inWork("cv.typ")), "old\n");
    // Only the three files written at the top may be there. A cv.pdf from the refused Markdown
    // case would show up here, as would an unfinished working file.
    EXPECT_EQ(work_.listing(), "bad.json bad_date.json cv.typ");
    EXPECT_EQ(temp_.listing(), "");
  }
}

// Uses the real typesetters: this test puts nothing into tools_, so the search along PATH goes on
// to the folders behind it. The options pick the program, "-t" for typst and their absence for
// lout, while the .pdf ending asks for typesetting at all.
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
    if (!lookPath(c.program)) {
      // A missing typesetter fails the test instead of skipping it, and the loop goes on so that
      // the cases of the other one are still tried.
      ADD_FAILURE() << c.program << " is not installed (scripts/setup.sh)";
      continue;
    }
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", inWork("cv.pdf"), example()});
    RunResult run = vitae(args);
    EXPECT_EQ(run.status, "ok") << run.err;
    EXPECT_EQ(run.out, "");
    // A PDF file begins with these five bytes, so Typst or Lout source written under the .pdf name
    // would fail here.
    EXPECT_EQ(fileText(inWork("cv.pdf")).substr(0, 5), "%PDF-");
    ProcessOutput text =
        runProcess("pdftotext", {inWork("cv.pdf"), "-"}, StderrMode::Capture);
    // The text is lowered before the search, so a style that sets the name in capitals passes as
    // well.
    std::string lower = text.out;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(ch));
    EXPECT_NE(lower.find("whitfield"), std::string::npos) << text.out;
    EXPECT_EQ(work_.listing(), "cv.pdf");
    EXPECT_EQ(temp_.listing(), "");
    std::remove(inWork("cv.pdf").c_str());
  }
}

// Each fake prints a diagnostic in its typesetter's layout and exits with 1. The program has to
// turn either layout into one line of the form "file:line:column: message" and leave the old PDF
// in place.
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
  // From typst, the warning is passed over, and the error is joined with the place on the line
  // below it: "cv.typ:2:8: error: unknown variable: bar". From lout, the place "3,7" becomes "3:7"
  // and the file name comes from the heading line. "Ann.PDF" shows that the ending counts in
  // capitals too and that the source takes the stem of the output's name.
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
    // An older PDF is put there first, so the check after the run can tell a file left alone from
    // one that was emptied or removed.
    work_.writeFile(c.file, "old\n");
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", inWork(c.file), example()});
    RunResult run = vitae(args);
    EXPECT_EQ(run.status, "exit status 2");
    EXPECT_EQ(run.err, c.want_err);
    EXPECT_EQ(fileText(inWork(c.file)), "old\n");
    EXPECT_EQ(work_.listing(), c.file);
    EXPECT_EQ(temp_.listing(), "");
    std::remove(inWork(c.file).c_str());
  }
}

// Signals the program while its typesetter hangs. The run has to stop the typesetter, clear both
// folders and report the cancellation by an ordinary exit with status 2, rather than die of the
// signal.
TEST_F(OutputTest, AnInterruptEndsTheTypesetterAndRemovesTheFiles) {
  // The fake tells who started it, then hangs until it is killed.
  std::string started = tools_.path() + "/started";
  // $PPID is the process that started the script, here the program, and $$ is the script itself.
  // The line is written to a .part file and then renamed, so waitForText can't read only half of
  // it.
  tools_.writeScript("typst", "echo $PPID $$ > " + started + ".part; mv " +
                                  started + ".part " + started +
                                  "; sleep 300\n");
  // vitae() returns only when the run is over, so it runs in a thread of its own while this one
  // waits for the fake and sends the signal.
  std::future<RunResult> running = std::async(std::launch::async, [this] {
    return vitae({"-t", "-o", inWork("cv.pdf"), example()});
  });
  std::string pids = waitForText(started);
  ASSERT_FALSE(pids.empty()) << "the typesetter never started";
  std::istringstream ids(pids);
  pid_t program = 0, typesetter = 0;
  ids >> program >> typesetter;
  // The signal goes to the program alone. If the typesetter ends as well, the program has ended
  // it.
  ASSERT_EQ(kill(program, SIGTERM), 0);
  // The script would sleep for 300 s, so a result within 20 s can't come from its finishing by
  // itself. If this check fails, the destructor of the future still waits for the run, which the
  // time limit in vitae() bounds.
  ASSERT_EQ(running.wait_for(std::chrono::seconds(20)),
            std::future_status::ready);
  RunResult run = running.get();
  EXPECT_EQ(run.status, "exit status 2");
  EXPECT_EQ(run.err,
            "panic: typesetting " + inWork("cv.pdf") + ": typst: cancelled\n");
  EXPECT_EQ(work_.listing(), "");
  EXPECT_EQ(temp_.listing(), "");
  EXPECT_FALSE(isRunning(typesetter)) << "the typesetter still runs";
}

// A character device node in `dir` that acts as the system's /dev/null
// (1,3) or /dev/full (1,7); false when the process may not make one.
bool makeCharDevice(const std::string& path, unsigned minor) {
  return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0;
}

// Uses lstat, which doesn't follow a symbolic link, so a link is told apart from what it points
// to. A failed lstat gives "missing".
std::string fileKind(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return "missing";
  if (S_ISLNK(info.st_mode)) return "link";
  if (S_ISCHR(info.st_mode)) return "character device";
  if (S_ISBLK(info.st_mode)) return "block device";
  if (S_ISFIFO(info.st_mode)) return "fifo";
  if (S_ISREG(info.st_mode)) return "file";
  return "other";
}

TEST_F(OutputTest, ADeviceIsWrittenIntoAndStaysADevice) {
  std::string null_device = inWork("null");
  std::string full_device = inWork("full");
  // Making device nodes usually takes a privilege, so the test is skipped where mknod is refused.
  // The || stops at the first failure, which leaves errno as that call set it.
  if (!makeCharDevice(null_device, 3) || !makeCharDevice(full_device, 7)) {
    GTEST_SKIP() << "cannot make device nodes: " << std::strerror(errno);
  }
  ASSERT_EQ(symlink("null", inWork("null-link").c_str()), 0);
  ASSERT_EQ(symlink("full", inWork("full-link").c_str()), 0);
  // A device under a .pdf name, so that the typeset path is tried on a device as well as the plain
  // text path.
  ASSERT_EQ(mknod(inWork("null.pdf").c_str(), S_IFCHR | 0666, makedev(1, 3)),
            0);
  struct Case {
    std::vector<std::string> args;
    std::string name;
    std::string want_err;
  };
  // An empty want_err stands for a run that succeeds. For "full-link" the message has to name the
  // link as it was given, not the device behind it.
  const Case cases[] = {
      {{"-t"}, "null", ""},
      {{"-t"}, "null-link", ""},
      {{"-m"}, "full",
       "panic: writing output: write " + full_device +
           ": no space left on device\n"},
      {{"-m"}, "full-link",
       "panic: writing output: write " + inWork("full-link") +
           ": no space left on device\n"},
      {{"-t"}, "null.pdf", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", inWork(c.name), example()});
    RunResult run = vitae(args);
    EXPECT_EQ(run.status, c.want_err.empty() ? "ok" : "exit status 2");
    EXPECT_EQ(withoutNotes(run.err), c.want_err);
    // These checks follow every run, since replacing a device by renaming a file over it would
    // leave a regular file under its name. The listing also shows that both links are still there
    // and that no working file was left.
    EXPECT_EQ(fileKind(null_device), "character device");
    EXPECT_EQ(fileKind(full_device), "character device");
    EXPECT_EQ(fileKind(inWork("null.pdf")), "character device");
    EXPECT_EQ(work_.listing(), "full full-link null null-link null.pdf");
    EXPECT_EQ(temp_.listing(), "");
  }
}

TEST_F(OutputTest, ABlockDeviceOrASocketIsRefusedAndLeftAlone) {
  // A device number of the range kept for local use, which names no disk:
  // even a faulty write could reach nothing.
  if (mknod(inWork("disk").c_str(), S_IFBLK | 0600, makedev(240, 0)) != 0) {
    GTEST_SKIP() << "cannot make device nodes: " << std::strerror(errno);
  }
  RunResult run = vitae({"-t", "-o", inWork("disk"), example()});
  EXPECT_EQ(run.status, "exit status 2");
  EXPECT_EQ(run.err, "panic: writing output: open " + inWork("disk") +
                         ": a block device is never written over\n");
  // The node has to be neither replaced nor removed, and the refusal must not leave a working file
  // beside it.
  EXPECT_EQ(fileKind(inWork("disk")), "block device");
  EXPECT_EQ(work_.listing(), "disk");
}

// Opening a FIFO blocks until the other side opens it too, so reader and program have to run at
// the same time. The second round names the FIFO through a link, while the reader opens the FIFO
// itself in both.
TEST_F(OutputTest, AFifoIsWrittenIntoForItsReader) {
  std::string fifo = inWork("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(symlink("fifo", inWork("fifo-link").c_str()), 0);
  for (std::string name : {"fifo", "fifo-link"}) {
    SCOPED_TRACE(name);
    // A reader of its own, bounded in time, since it waits for a writer
    // that a faulty run would never be.
    std::future<ProcessOutput> read = std::async(std::launch::async, [&fifo] {
      ProcessOptions options;
      options.time_limit = std::chrono::seconds(20);
      return runProcess("cat", {fifo}, options);
    });
    RunResult run = vitae({"-t", "-o", inWork(name), example()});
    RunResult want = vitae({"-t", example()});
    EXPECT_EQ(run.status, "ok") << run.err;
    // cat ends when the last writer has closed the FIFO, so this returns the whole text. A run
    // that never opened the FIFO would show as a failed status once the 20 s are over.
    ProcessOutput got = read.get();
    EXPECT_EQ(statusText(got.status), "ok");
    EXPECT_EQ(got.out, want.out);
    EXPECT_EQ(fileKind(fifo), "fifo");
    EXPECT_EQ(work_.listing(), "fifo fifo-link");
  }
}

TEST_F(OutputTest, ALinkToAFileReplacesTheFileAndStays) {
  ASSERT_EQ(mkdir(inWork("real").c_str(), 0755), 0);
  work_.writeFile("real/cv.typ", "old\n");
  // A relative target is resolved from the folder that holds the link, so this one leads to
  // real/cv.typ inside work_.
  ASSERT_EQ(symlink("real/cv.typ", inWork("cv.typ").c_str()), 0);
  RunResult run = vitae({"-t", "-o", inWork("cv.typ"), example()});
  EXPECT_EQ(run.status, "ok") << run.err;
  // Renaming a new file over the given name would turn the link into a regular file and leave the
  // old text in real/cv.typ. This check and the next one catch the two halves of that.
  EXPECT_EQ(fileKind(inWork("cv.typ")), "link");
  EXPECT_EQ(fileText(inWork("real/cv.typ")), vitae({"-t", example()}).out);
  EXPECT_EQ(work_.listing(), "cv.typ real");
  EXPECT_EQ(
      std::filesystem::directory_iterator(inWork("real"))->path().filename(),
      "cv.typ");
}

TEST_F(OutputTest, AFileKeepsItsPermissionsAndHardLinks) {
  std::string want = vitae({"-t", example()}).out;
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string file;
  };
  const Case cases[] = {
      {"text", {"-t"}, "cv.typ"},
      {"pdf", {"-t"}, "cv.pdf"},
  };
  // The fake typesetter makes its PDF of the source.
  tools_.writeScript("typst", "cp \"$2\" \"$3\"\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = work_.writeFile(c.file, "old\n");
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    // A second name for the same file. If the program put a new file in its place, "other" would
    // keep the text "old" and the link count below would be 1 instead of 2.
    ASSERT_EQ(link(path.c_str(), inWork("other").c_str()), 0);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", path, example()});
    RunResult run = vitae(args);
    EXPECT_EQ(run.status, "ok") << run.err;
    EXPECT_EQ(fileText(path), want);
    EXPECT_EQ(fileText(inWork("other")), want);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions along with the set-user-ID,
    // set-group-ID and sticky bits, so an added bit would be noticed too.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_nlink, 2u);
    EXPECT_EQ(work_.listing(), c.file + " other");
    EXPECT_EQ(temp_.listing(), "");
    std::remove(path.c_str());
    std::remove(inWork("other").c_str());
  }
}

// A run of vitae started by the test, which can signal it: its standard
// input is a pipe the test writes, its output streams go to the file `log`.
class StartedVitae {
 public:
  StartedVitae(const std::vector<std::string>& args, const std::string& log) {
    int fds[2];
    // On failure the object stays unstarted, with pid_ at -1, and started() tells the caller. Both
    // ends are close-on-exec, so the program gets only the copy made below as its standard input
    // and doesn't hold the write end open itself.
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    input_ = fds[1];
    std::vector<std::string> argv = {VITAE_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    // The pointers lead into the strings of `argv`, which must not change or go away before
    // posix_spawn has returned.
    for (std::string& arg : argv) raw.push_back(arg.data());
    raw.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The actions run in the order they are added. Standard output has to be opened on the log
    // first, or standard error would become a copy of the test's own output.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (posix_spawn(&pid_, raw[0], &actions, nullptr, raw.data(), environ) !=
        0) {
      // After a failed spawn the content of pid_ is unspecified, so it is set back to the value
      // that means "not started".
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
  }
  ~StartedVitae() {
    if (input_ >= 0) close(input_);
    // A process that end() has already waited for must not be signalled, since its number may by
    // then belong to another one. One that still runs is killed and waited for, so a failed check
    // leaves no process behind.
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  bool started() const { return pid_ > 0; }
  // An ASSERT macro needs a function that returns void, and it leaves only this method: the test
  // itself goes on after a failure here.
  void write(std::string_view text) {
    ASSERT_EQ(::write(input_, text.data(), text.size()),
              static_cast<ssize_t>(text.size()));
  }
  void signal(int number) { ASSERT_EQ(kill(pid_, number), 0); }

  // How the run ended ("signal: interrupt"), or "still running" after 20 s.
  std::string end() {
    for (int i = 0; i < 4000; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        waited_ = true;
        if (WIFSIGNALED(status)) {
          return std::string("signal: ") + strsignal(WTERMSIG(status));
        }
        return "exit status " + std::to_string(WEXITSTATUS(status));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return "still running";
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  bool waited_ = false;
};

// Waits, for up to 20 s, until `dir` holds something.
bool waitForEntries(const TestDir& dir) {
  for (int i = 0; i < 4000; ++i) {
    if (!dir.listing().empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Interrupts a run that has opened its output but is still waiting for input. Unlike during
// typesetting, the run is expected to end by the signal itself, yet only after its working file is
// gone.
TEST_F(OutputTest, AnInterruptBeforeTypesettingLeavesNothing) {
  work_.writeFile("cv.typ", "old\n");
  struct Case {
    std::string name;
    std::string output;  // in work_
    int signal;
    // Points to work_ for a text output and to temp_ for a PDF. A change in that folder is the
    // sign that the output has been opened.
    const TestDir* scratch;  // where the run's own file shows first
    std::string want_end;
  };
  const Case cases[] = {
      {"Ctrl-C, new file", "new.typ", SIGINT, &work_, "signal: Interrupt"},
      {"SIGTERM, file there", "cv.typ", SIGTERM, &work_, "signal: Terminated"},
      {"SIGHUP, file there", "cv.typ", SIGHUP, &work_, "signal: Hangup"},
      {"Ctrl-C, pdf", "cv.pdf", SIGINT, &temp_, "signal: Interrupt"},
      {"SIGTERM, pdf", "cv.pdf", SIGTERM, &temp_, "signal: Terminated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The input comes in part and then waits, which holds the run where it
    // reads, after it has opened its output.
    StartedVitae run({"-t", "-o", inWork(c.output)}, tools_.path() + "/log");
    ASSERT_TRUE(run.started());
    run.write(R"({"basics": {"name": )");
    if (c.scratch == &work_) {
      // work_ holds cv.typ from the start, so waiting for any entry would end at once. The loop
      // waits for the listing to change instead.
      for (int i = 0; i < 4000 && work_.listing() == "cv.typ"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      ASSERT_NE(work_.listing(), "cv.typ") << "the output was never opened";
    } else {
      ASSERT_TRUE(waitForEntries(temp_)) << "the output was never opened";
    }
    run.signal(c.signal);
    EXPECT_EQ(run.end(), c.want_end);
    // The same listing is right for every case: the old file is still there, and neither new.typ,
    // cv.pdf nor a working file is.
    EXPECT_EQ(work_.listing(), "cv.typ");
    EXPECT_EQ(fileText(inWork("cv.typ")), "old\n");
    EXPECT_EQ(temp_.listing(), "");
  }
}

TEST_F(OutputTest, AnInterruptWhileThePdfWaitsForItsReaderLeavesNothing) {
  std::string started = tools_.path() + "/started";
  // The script writes its note only after the copy, so once the note can be read the PDF is
  // complete.
  tools_.writeScript("typst", "cp \"$2\" \"$3\"; echo $PPID > " + started +
                                  ".part; mv " + started + ".part " +
                                  started + "\n");
  // Nothing ever opens this FIFO for reading, so the run can't deliver the PDF and has to be ended
  // by the signal.
  ASSERT_EQ(mkfifo(inWork("cv.pdf").c_str(), 0600), 0);
  std::future<RunResult> running = std::async(std::launch::async, [this] {
    return vitae({"-t", "-o", inWork("cv.pdf"), example()});
  });
  std::string pid = waitForText(started);
  ASSERT_FALSE(pid.empty()) << "the typesetter never ran";
  // The typesetter has made the PDF, and the run waits for the FIFO's
  // reader, or is about to.
  ASSERT_EQ(kill(std::stoi(pid), SIGINT), 0);
  ASSERT_EQ(running.wait_for(std::chrono::seconds(20)),
            std::future_status::ready);
  RunResult run = running.get();
  EXPECT_EQ(run.status, "exit status 2");
  // The signal may come before the program has noticed that the typesetter is done, which gives
  // "cancelled", or while it waits for the reader, which gives "interrupted". Either is right, as
  // the note doesn't tell how far the program has got.
  EXPECT_TRUE(run.err == "panic: writing output: " + inWork("cv.pdf") +
                             ": interrupted\n" ||
              run.err == "panic: typesetting " + inWork("cv.pdf") +
                             ": typst: cancelled\n")
      << run.err;
  EXPECT_EQ(fileKind(inWork("cv.pdf")), "fifo");
  EXPECT_EQ(work_.listing(), "cv.pdf");
  EXPECT_EQ(temp_.listing(), "");
}

}  // namespace
}  // namespace vitae
