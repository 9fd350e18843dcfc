// Runs `vitae -watch` as a user would, edits the résumé the ways editors do,
// and checks each build's line and the file it keeps.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/program_run.h"
#include "support/test_dir.h"

// The tests drive a live process: WatchRun starts it with its standard error sent to a log file, a
// test changes a file, and awaitBuild polls that log until the expected number of build lines is
// there. The numbers count from the start of the run, so each change is waited for before the next
// is made. interrupt() then ends the process and gives its status, after which the folders can be
// checked for leftovers. The last test needs no watcher, as its command lines are refused at once.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The name is pasted in unescaped, and `extra` must bring its own leading comma:
// resumeNamed("Ann", R"(, "k": 1)") gives {"basics": {"name": "Ann"}, "k": 1}.
std::string resumeNamed(const std::string& name, const std::string& extra = "") {
  return R"({"basics": {"name": ")" + name + R"("})" + extra + "}";
}

// Whether `done` holds within ten seconds, looking every 20 ms.
bool eventually(const std::function<bool()>& done) {
  // The steady clock keeps the limit at ten seconds even if the system time is set meanwhile.
  auto until = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(20ms);
  }
  // One last look, for a condition that came true during the final sleep.
  return done();
}

// A newline at the end adds no empty line: "a\nb\n" gives a and b, and empty text gives nothing. A
// last line without its newline still counts.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> all;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    all.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return all;
}

// Matches do not overlap, as the search resumes after each one. `part` must not be empty, or the
// position would never move on.
std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + part.size())) {
    ++n;
  }
  return n;
}

// vitae -watch running in a scratch folder, its standard error in a file of
// that folder and its temporary files in another.
class WatchRun {
 public:
  // The résumé is always resume.json in `dir`, and the caller writes it before constructing this.
  // The options go between -watch and that path.
  WatchRun(const vitae::TestDir& dir, std::vector<std::string> options)
      : log_(dir.path() + "/log"), tmp_(dir.path() + "/tmp") {
    fs::create_directory(tmp_);
    std::vector<std::string> argv{VITAE_BINARY, "-watch"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(dir.path() + "/resume.json");
    // These pointers lead into the strings of argv, so argv must not change from here until the
    // spawn; env and env_texts are tied in the same way. Both arrays need the null at the end.
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    std::vector<std::string> env_texts{"TMPDIR=" + tmp_};
    for (char** e = environ; *e != nullptr; ++e) {
      // An inherited TMPDIR is left out, so the child sees a single value. rfind from position 0
      // tests for a prefix.
      if (std::string(*e).rfind("TMPDIR=", 0) != 0) env_texts.push_back(*e);
    }
    std::vector<char*> env;
    for (std::string& e : env_texts) env.push_back(e.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, log_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int spawned = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(),
                              env.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number directly. This is an EXPECT because the fatal ASSERT
    // macros cannot be used in a constructor.
    EXPECT_EQ(spawned, 0);
  }

  // Covers tests that stop before interrupt(), or whose interrupt() timed out. Tests declare the
  // TestDir first, so the process is killed and reaped before that folder's own destructor runs.
  ~WatchRun() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  std::string log() const { return vitae::fileText(log_); }
  // Counts successes and failures alike. Other lines, such as the one about a missing résumé, do
  // not count, so they must not be reckoned into the number given to awaitBuild.
  std::size_t buildLines() const {
    std::size_t n = 0;
    for (const std::string& line : lines(log())) {
      if (line.find(" built ") != std::string::npos ||
          line.find(" failed in ") != std::string::npos) {
        ++n;
      }
    }
    return n;
  }
  // The last build's line, once there are `n` of them.
  std::string awaitBuild(std::size_t n) const {
    // Uses >= because a further build may be logged between two looks; the line returned is then
    // the newest, not the nth. On a timeout the failure is recorded and the test goes on, with an
    // empty string if nothing was built.
    EXPECT_TRUE(eventually([&] { return buildLines() >= n; }))
        << "waiting for build " << n << "; log:\n"
        << log();
    std::string last;
    for (const std::string& line : lines(log())) {
      if (line.find(" built ") != std::string::npos ||
          line.find(" failed in ") != std::string::npos) {
        last = line;
      }
    }
    return last;
  }

  // Sends SIGINT and returns the exit status, or -1 when it did not exit.
  int interrupt() {
    ::kill(pid_, SIGINT);
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the process runs and its pid once it has ended, which
    // also reaps it.
    bool exited = eventually(
        [&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; });
    if (!exited) return -1;
    // The pid is no longer ours once reaped and may be given to another process, so the destructor
    // must not signal it.
    pid_ = -1;
    // Death by the signal itself gives -1 too, so a 0 shows that the program caught SIGINT and
    // left in order.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  const std::string& tmp() const { return tmp_; }

 private:
  // The log and the tmp folder lie beside the résumé, so the program's own writing changes the
  // watched folder and must not set off builds.
  std::string log_;
  std::string tmp_;
  pid_t pid_ = -1;
};

// Writes a file as an editor that saves by renaming a new file over it.
void replaceByRename(const vitae::TestDir& dir, const std::string& name,
                     const std::string& text) {
  // The scratch file, .resume.json.swp for resume.json, is in the same folder so that the rename
  // is a single step: the old text is there until the whole new text replaces it.
  std::string fresh = dir.writeFile("." + name + ".swp", text);
  fs::rename(fresh, dir.path() + "/" + name);
}

TEST(WatchTest, BuildsAgainAfterEachKindOfSaveAndKeepsTheLastGoodFile) {
  vitae::TestDir dir;
  dir.writeFile("resume.json", resumeNamed("Ann Aalto"));
  std::string out = dir.path() + "/out.md";
  WatchRun run(dir, {"-m", "-o", out});

  std::string first = run.awaitBuild(1);
  EXPECT_NE(first.find(" built " + out + " in "), std::string::npos) << first;
  EXPECT_NE(vitae::fileText(out).find("Ann Aalto"), std::string::npos);

  // Written in place: one save, one build.
  dir.writeFile("resume.json", resumeNamed("Bo Berg"));
  std::string second = run.awaitBuild(2);
  EXPECT_NE(second.find(" resume.json changed: built " + out), std::string::npos)
      << second;
  EXPECT_NE(vitae::fileText(out).find("Bo Berg"), std::string::npos);

  // A new file renamed over it; the editor's scratch name is not a change.
  replaceByRename(dir, "resume.json", resumeNamed("Cy Cole"));
  run.awaitBuild(3);
  EXPECT_NE(vitae::fileText(out).find("Cy Cole"), std::string::npos);

  // A save that breaks the JSON keeps the last good file and says why.
  dir.writeFile("resume.json", "{\"basics\": {\"name\": ");
  std::string broken = run.awaitBuild(4);
  EXPECT_NE(broken.find(" failed in "), std::string::npos) << broken;
  EXPECT_NE(broken.find(out + " kept as it was: unmarshalling: "),
            std::string::npos)
      << broken;
  EXPECT_NE(vitae::fileText(out).find("Cy Cole"), std::string::npos);

  // Deleted, then made again.
  fs::remove(dir.path() + "/resume.json");
  // The deletion has to be noticed before the file is made again, or the two could pass for one
  // change. It logs no build line, so the next build is the fifth.
  EXPECT_TRUE(eventually([&] {
    return run.log().find("resume.json is missing: waiting for it") !=
           std::string::npos;
  })) << run.log();
  dir.writeFile("resume.json", resumeNamed("Di Dahl"));
  std::string restored = run.awaitBuild(5);
  EXPECT_NE(restored.find(" built "), std::string::npos) << restored;
  EXPECT_NE(vitae::fileText(out).find("Di Dahl"), std::string::npos);

  // Gives a surplus build time to show up in the log before the count is taken.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(run.buildLines(), 5u) << "each save builds once:\n" << run.log();

  EXPECT_EQ(run.interrupt(), 0);
  EXPECT_EQ(dir.listing(), "log out.md resume.json tmp");
  EXPECT_TRUE(fs::is_empty(run.tmp()));
}

TEST(WatchTest, NotesOnTheInputArePrintedOncePerChange) {
  vitae::TestDir dir;
  std::string odd_key = R"(, "favouriteColour": "teal")";
  dir.writeFile("resume.json", resumeNamed("Ann", odd_key));
  WatchRun run(dir, {"-m", "-o", dir.path() + "/out.md"});
  run.awaitBuild(1);
  dir.writeFile("resume.json", resumeNamed("Ann Aalto", odd_key));
  run.awaitBuild(2);
  // Two builds have run with the same unknown key, but its note appears once: a changed name alone
  // does not repeat it.
  EXPECT_EQ(count(run.log(), "favouriteColour"), 1u) << run.log();
  dir.writeFile("resume.json",
                resumeNamed("Ann Aalto", R"(, "favouriteColor": "teal")"));
  run.awaitBuild(3);
  // The new key is not part of the old one, which has a "u" before the "r", so this counts only
  // the second note.
  EXPECT_EQ(count(run.log(), "favouriteColor"), 1u) << run.log();
  EXPECT_EQ(run.interrupt(), 0);
}

TEST(WatchTest, TypesetsAPdfAgainAndLeavesNoTemporaryFiles) {
  vitae::TestDir dir;
  dir.writeFile("resume.json", resumeNamed("Ann Aalto"));
  std::string out = dir.path() + "/cv.pdf";
  WatchRun run(dir, {"-t", "-o", out});
  std::string first = run.awaitBuild(1);
  ASSERT_NE(first.find(" built "), std::string::npos) << run.log();
  EXPECT_EQ(vitae::fileText(out).substr(0, 5), "%PDF-");
  // A PDF need not hold the name as plain text, so the file's time is what shows that it was
  // written again.
  auto before = fs::last_write_time(out);
  replaceByRename(dir, "resume.json", resumeNamed("Bo Berg"));
  std::string second = run.awaitBuild(2);
  EXPECT_NE(second.find(" built "), std::string::npos) << run.log();
  EXPECT_NE(fs::last_write_time(out), before);
  EXPECT_EQ(run.interrupt(), 0);
  EXPECT_TRUE(fs::is_empty(run.tmp()));
  EXPECT_EQ(dir.listing(), "cv.pdf log resume.json tmp");
}

TEST(WatchTest, AStyleFolderOfOnesOwnIsWatchedToo) {
  vitae::TestDir dir;
  dir.writeFile("resume.json", resumeNamed("Ann Aalto"));
  fs::create_directory(dir.path() + "/mine");
  dir.writeFile("mine/resume.md.tmpl", "# {{ .Basics.Name }}, first look\n");
  std::string out = dir.path() + "/out.md";
  WatchRun run(dir, {"-m", "-style", dir.path() + "/mine", "-o", out});
  ASSERT_NE(run.awaitBuild(1).find(" built "), std::string::npos) << run.log();
  EXPECT_EQ(vitae::fileText(out), "# Ann Aalto, first look\n");

  // An editor's save of a template, by a scratch file renamed over it.
  std::string fresh =
      dir.writeFile("mine/.resume.md.tmpl.swp", "# {{ .Basics.Name }}, second\n");
  fs::rename(fresh, dir.path() + "/mine/resume.md.tmpl");
  std::string second = run.awaitBuild(2);
  // A template's change is reported with its folder, and under the final name, not that of the
  // scratch file.
  EXPECT_NE(second.find("mine/resume.md.tmpl changed: built "),
            std::string::npos)
      << second;
  EXPECT_EQ(vitae::fileText(out), "# Ann Aalto, second\n");
  EXPECT_EQ(run.interrupt(), 0);
}

TEST(WatchTest, NeedsAFileToReadAndAFileToWrite) {
  vitae::TestDir dir;
  std::string resume = dir.writeFile("resume.json", resumeNamed("Ann"));
  struct Case {
    std::vector<std::string> argv;
    std::string message;
  };
  const Case cases[] = {
      {{VITAE_BINARY, "-watch", resume},
       "flag -watch needs -o FILE: the file to build again after each change"},
      {{VITAE_BINARY, "-watch", "-m", "-o", dir.path() + "/out.md"},
       "flag -watch needs a resume file to watch: standard input cannot be "
       "read again"},
  };
  for (const Case& c : cases) {
    // runProgram returns only when the program ends, so both mistakes must be refused before any
    // watching begins.
    vitae::ProgramRun r = vitae::runProgram(c.argv);
    EXPECT_EQ(r.status, 2);
    // Only the start of the error text is fixed; more may follow the message.
    EXPECT_EQ(r.err.rfind(c.message + "\n", 0), 0u) << r.err;
  }
  EXPECT_EQ(dir.listing(), "resume.json");
}

}  // namespace
