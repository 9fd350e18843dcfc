/*
 * Starts real shell commands through runProcess and compares the status text, the collected output
 * and the way the run ended with what is expected. PATH, the environment, the working folder and
 * open descriptors belong to the whole test process and pass on to children, so tests that change
 * them do so for a limited stretch. Where timing matters, the scripts create marker files or write
 * process ids, and the tests wait for these rather than guess how far a child has come. Process
 * ids written by the scripts go to endsSoon, which polls hasEnded through /proc to see that
 * nothing outlives a run.
 */
#include "system/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "support/test_dir.h"
#include "support/test_text.h"

namespace vitae {
namespace {

TEST(ProcessTest, ReportsHowAChildEnded) {
  TestDir dir;
  dir.writeFile("not-executable", "#!/bin/sh\n");
  struct Case {
    std::string name;
    std::string program;
    std::vector<std::string> args;
    std::string want_status;
    std::string want_out;
    std::string want_err;
  };
  // A bare name is looked up on PATH and fails with an "exec:" message, while a program with a
  // slash is started directly and fails with "fork/exec". In the last case "sh" becomes $0, so
  // "$@" holds just the three arguments after it, the empty one included.
  const Case cases[] = {
      {"success",
       "/bin/sh",
       {"-c", "printf out; printf err >&2"},
       "ok",
       "out",
       "err"},
      {"exit status",
       "/bin/sh",
       {"-c", "echo partial; exit 3"},
       "exit status 3",
       "partial\n",
       ""},
      {"signal",
       "/bin/sh",
       {"-c", "kill -TERM $$"},
       "signal: terminated",
       "",
       ""},
      {"missing on PATH",
       "vitae-no-such-command",
       {},
       "exec: \"vitae-no-such-command\": executable file not found in $PATH",
       "",
       ""},
      {"missing path",
       dir.path() + "/none",
       {},
       "fork/exec " + dir.path() + "/none: no such file or directory",
       "",
       ""},
      {"not executable",
       dir.path() + "/not-executable",
       {},
       "fork/exec " + dir.path() + "/not-executable: permission denied",
       "",
       ""},
      {"empty standard input",
       "/bin/sh",
       {"-c", "cat; echo done"},
       "ok",
       "done\n",
       ""},
      {"arguments stay whole",
       "/bin/sh",
       {"-c", "printf '[%s]' \"$@\"", "sh", "a b", "", "$HOME;"},
       "ok",
       "[a b][][$HOME;]",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessOutput run = runProcess(c.program, c.args, StderrMode::Capture);
    EXPECT_EQ(statusText(run.status), c.want_status);
    EXPECT_EQ(run.out, c.want_out);
    EXPECT_EQ(run.err, c.want_err);
  }
}

TEST(ProcessTest, DiscardsStandardErrorWhenAsked) {
  ProcessOutput run = runProcess("/bin/sh", {"-c", "echo out; echo err >&2"},
                                 StderrMode::Discard);
  // Discarding changes neither the status nor the standard output; the child's complaint is simply
  // absent from err.
  EXPECT_EQ(statusText(run.status), "ok");
  EXPECT_EQ(run.out, "out\n");
  EXPECT_EQ(run.err, "");
}

TEST(ProcessTest, CollectsLargeOutputOnBothStreams) {
  // More than a pipe holds on each stream at once: both must be drained.
  ProcessOutput run =
      runProcess("/bin/sh",
                 {"-c",
                  "i=0; while [ $i -lt 2000 ]; do "
                  "echo 0123456789012345678901234567890123456789012345678; "
                  "echo abcdefghijabcdefghijabcdefghijabcdefghijabcdefghi >&2; "
                  "i=$((i+1)); done"},
                 StderrMode::Capture);
  EXPECT_EQ(statusText(run.status), "ok");
  // Each line is 49 characters and a newline, so 2000 lines make 100000 bytes per stream, more
  // than the 65536 a Linux pipe holds by default. Reading one stream to its end before the other
  // would leave the child blocked on the full one.
  EXPECT_EQ(run.out.size(), 2000u * 50);
  EXPECT_EQ(run.err.size(), 2000u * 50);
}

TEST(ProcessTest, SearchesPathForAnExecutableFile) {
  TestDir dir;
  dir.writeFile("plain", "not executable\n");
  std::string tool = dir.writeScript("tool", "echo found\n");
  // A folder with mode 0755 has its execute bits set, so the search must also ask whether the
  // entry is a regular file, not just whether it may be executed.
  mkdir((dir.path() + "/dirtool").c_str(), 0755);
  // The missing folder comes first, so the search has to go on past an entry it cannot use.
  ScopedPath path("/nonexistent:" + dir.path());
  struct Case {
    std::string program;
    std::string want;
  };
  const Case cases[] = {
      {"tool", tool},
      {"plain", "exec: \"plain\": executable file not found in $PATH"},
      {"dirtool", "exec: \"dirtool\": executable file not found in $PATH"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    Result<std::string> found = lookPath(c.program);
    // A found path and an error message are compared as one string, so a case that succeeds where
    // it should fail shows up too.
    EXPECT_EQ(found ? *found : found.error().message(), c.want);
  }
  ProcessOutput run = runProcess("tool", {}, StderrMode::Capture);
  EXPECT_EQ(run.out, "found\n");
}

TEST(ProcessTest, RefusesAProgramFoundThroughARelativePathEntry) {
  TestDir dir;
  dir.writeScript("tool", "echo found\n");
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  // Declared outside the block because the result is checked after the "." entry and the changed
  // working folder are done with.
  ProcessOutput run;
  {
    ScopedPath path(".");
    run = runProcess("tool", {}, StderrMode::Capture);
  }
  ASSERT_EQ(chdir(old), 0);
  EXPECT_EQ(statusText(run.status),
            "exec: \"tool\": cannot run executable found relative to "
            "current directory");
  EXPECT_EQ(run.out, "");
}

TEST(ProcessTest, ChildKeepsOnlyItsThreeDescriptors) {
  // Descriptors opened without close-on-exec, as a library might.
  int null_fd = open("/dev/null", O_RDONLY);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ProcessOutput run =
      runProcess("/bin/sh", {"-c", "ls /proc/$$/fd"}, StderrMode::Capture);
  // Closed only after the run: the descriptors must be open here while the child starts, or there
  // would be nothing for it to inherit. In the script $$ is the shell that runProcess started, so
  // the listing shows that process's descriptors.
  close(null_fd);
  close(fds[0]);
  close(fds[1]);
  EXPECT_EQ(statusText(run.status), "ok");
  EXPECT_EQ(run.out, "0\n1\n2\n");
}

TEST(ProcessTest, QuickRunFinishesWhileAnotherChildStillRuns) {
  // The slow child blocks on a named pipe until the test opens it for
  // writing. If it had inherited the quick child's pipe, the quick run
  // could not see the end of its output while the slow one lives.
  TestDir dir;
  std::string fifo = dir.path() + "/gate";
  std::string started = dir.path() + "/started";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<bool> slow_done{false};
  std::thread slow([&] {
    runProcess("/bin/sh", {"-c", "touch " + started + "; cat " + fifo},
               StderrMode::Capture);
    slow_done = true;
  });
  // The quick runs start only once the slow child is known to be running; otherwise they could
  // finish before it exists and prove nothing.
  while (access(started.c_str(), F_OK) != 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::vector<std::future<ProcessOutput>> quick;
  // Eight runs start from threads of their own, so that children are also created at the same
  // moment as each other.
  for (int i = 0; i < 8; ++i) {
    quick.push_back(std::async(std::launch::async, [i] {
      return runProcess("/bin/sh", {"-c", "echo quick " + std::to_string(i)},
                        StderrMode::Capture);
    }));
  }
  std::vector<std::string> results;
  for (std::future<ProcessOutput>& run : quick) {
    // A generous bound only so that a fault fails instead of hanging.
    if (run.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      // Holds the place of the unfinished run, so that results[i] still belongs to run i in the
      // checks below.
      results.push_back("still running");
      continue;
    }
    ProcessOutput output = run.get();
    results.push_back(statusText(output.status) + " " + output.out);
  }
  // Read before the gate opens, since the slow run may end at any time after that.
  bool slow_done_early = slow_done;
  // Opening for writing waits until cat has the pipe open for reading; closing then gives cat its
  // end of file, so the slow run ends and the join returns.
  int gate = open(fifo.c_str(), O_WRONLY);
  close(gate);
  slow.join();
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(results[i], "ok quick " + std::to_string(i) + "\n");
  }
  EXPECT_FALSE(slow_done_early);
  EXPECT_TRUE(slow_done);
}

// Whether the process `pid` has ended. An ended process may linger as a
// zombie until the init process reaps it.
bool hasEnded(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string line;
  // No readable stat line means the process is gone altogether, already reaped.
  if (!std::getline(stat, line)) return true;
  // The command name stands in parentheses and may itself contain blanks or a parenthesis, so the
  // last one is sought. In "12 (sleep) Z 1" the state letter lies two characters after it.
  size_t paren = line.rfind(')');
  return paren != std::string::npos && line.substr(paren + 2, 1) == "Z";
}

// Waits a bounded time for `pid` to end; false if it still runs after that.
bool endsSoon(const std::string& pid) {
  // 500 rounds of 10 ms give about five seconds, far less than the 300 seconds the grandchildren
  // sleep, so they cannot pass by ending on their own.
  for (int i = 0; i < 500; ++i) {
    if (hasEnded(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(ProcessTest, AKilledRunTakesItsWholeProcessGroupAndKeepsTheOutput) {
  TestDir dir;
  std::string pid_file = dir.path() + "/grandchild";
  std::string started = dir.path() + "/started";
  // The child starts a grandchild that would outlive it, then hangs.
  std::string script = "sleep 300 & echo $! > " + pid_file +
                       "; echo partial; echo complaint >&2; touch " + started +
                       "; wait";
  struct Case {
    std::string name;
    std::chrono::milliseconds time_limit;
    bool cancel;
    std::string want_status;
    ProcessEnd want_end;
  };
  // Whole seconds are written as "1s", other limits in milliseconds. The zero in the cancellation
  // case stands for no time limit, and the other limits leave the shell time to write its output
  // first.
  const Case cases[] = {
      {"time limit", std::chrono::milliseconds(900), false,
       "timed out after 900ms", ProcessEnd::TimedOut},
      {"time limit in seconds", std::chrono::seconds(1), false,
       "timed out after 1s", ProcessEnd::TimedOut},
      {"cancellation", std::chrono::milliseconds(0), true, "cancelled",
       ProcessEnd::Cancelled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A marker left by the previous case would make the cancellation true at once, before this
    // script has written anything.
    unlink(started.c_str());
    ProcessOptions options;
    options.time_limit = c.time_limit;
    if (c.cancel) {
      // The script touches the marker after both echoes, so by the time this turns true the output
      // to be kept has been written.
      options.cancelled = [&] { return access(started.c_str(), F_OK) == 0; };
    }
    ProcessOutput run = runProcess("/bin/sh", {"-c", script}, options);
    EXPECT_EQ(statusText(run.status), c.want_status);
    EXPECT_EQ(run.end, c.want_end);
    EXPECT_EQ(run.out, "partial\n");
    EXPECT_EQ(run.err, "complaint\n");
    std::string grandchild = fileText(pid_file);
    // Guards the pop_back below, which needs a character to remove; it strips the newline that
    // echo put after the process id.
    ASSERT_FALSE(grandchild.empty());
    grandchild.pop_back();
    EXPECT_TRUE(endsSoon(grandchild)) << "pid " << grandchild;
  }
}

TEST(ProcessTest, LeftoversOfAFinishedChildAreEnded) {
  // The grandchild lets go of the pipes, so the run ends with the child.
  ProcessOutput run =
      runProcess("/bin/sh", {"-c", "sleep 300 >/dev/null 2>&1 & echo $!"},
                 ProcessOptions{});
  // The status is the shell's own, unaffected by the ending of the sleep it left behind.
  EXPECT_EQ(statusText(run.status), "ok");
  EXPECT_EQ(run.end, ProcessEnd::Exited);
  ASSERT_FALSE(run.out.empty());
  run.out.pop_back();
  EXPECT_TRUE(endsSoon(run.out)) << "pid " << run.out;
}

TEST(ProcessTest, QuickChildFinishesWithinItsLimits) {
  TestDir dir;
  std::string out_path = dir.path() + "/out";
  int out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(out_fd, 0);
  ProcessOptions options;
  // With a descriptor given, standard output goes straight to the file and run.out stays empty,
  // while standard error is still collected.
  options.stdout_fd = out_fd;
  options.working_dir = dir.path();
  options.time_limit = std::chrono::seconds(20);
  // Counts the calls to show that the cancellation is asked about even in a run this short;
  // answering false lets the child end by itself.
  int asked = 0;
  options.cancelled = [&asked] {
    ++asked;
    return false;
  };
  ProcessOutput run =
      runProcess("/bin/sh", {"-c", "pwd; echo err >&2; exit 4"}, options);
  close(out_fd);
  EXPECT_EQ(statusText(run.status), "exit status 4");
  EXPECT_EQ(run.end, ProcessEnd::Exited);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "err\n");
  // The script's pwd proves that the child started in working_dir.
  EXPECT_EQ(fileText(out_path), dir.path() + "\n");
  EXPECT_GT(asked, 0);
}

TEST(ProcessTest, AChildGetsTheEnvironmentAndMemoryLimitItIsGiven) {
  ScopedEnv ours("VITAE_TEST_KEPT", "ours");
  ScopedEnv replaced("VITAE_TEST_REPLACED", "ours");
  struct Case {
    std::string name;
    std::vector<std::string> environment;
    size_t memory_limit;
    std::string script;
    std::string want;
  };
  // Given entries are added to the inherited environment and win over a variable of the same name.
  // The memory limit is in bytes, with 0 for none, while ulimit -v prints KiB: 64 << 20 is
  // 67108864 bytes, or 65536 KiB. The "no limit" case expects that the test process runs without
  // such a limit itself, as a child would inherit it.
  const Case cases[] = {
      {"ours kept", {}, 0, "echo $VITAE_TEST_KEPT", "ours\n"},
      {"added and replaced",
       {"VITAE_TEST_ADDED=given", "VITAE_TEST_REPLACED=given"},
       0,
       "echo $VITAE_TEST_ADDED $VITAE_TEST_REPLACED $VITAE_TEST_KEPT",
       "given given ours\n"},
      {"no limit", {}, 0, "ulimit -v", "unlimited\n"},
      {"address space and no core",
       {},
       size_t{64} << 20,
       "ulimit -v; ulimit -c",
       "65536\n0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessOptions options;
    options.environment = c.environment;
    options.memory_limit = c.memory_limit;
    ProcessOutput run = runProcess("/bin/sh", {"-c", c.script}, options);
    EXPECT_EQ(statusText(run.status), "ok");
    EXPECT_EQ(run.out, c.want);
  }
}

}  // namespace
}  // namespace vitae
