// Each case runs in a child process of its own, since the signals it sends
// end or change the process that receives them.
#include "cli/interrupts.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "support/test_dir.h"
#include "support/test_text.h"

namespace vitae {
namespace {

// Runs `body` in a child and tells how the child ended: "exit 0",
// "signal: Terminated".
std::string inChild(const std::function<int()>& body) {
  pid_t pid = fork();
  // _exit() ends the child without the exit handlers and without the destructors of the caller's
  // objects, so the child does not clean up the TestDir that the parent still uses.
  if (pid == 0) _exit(body());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return "not run";
  if (WIFSIGNALED(status)) {
    return std::string("signal: ") + strsignal(WTERMSIG(status));
  }
  return "exit " + std::to_string(WEXITSTATUS(status));
}

bool exists(const std::string& path) {
  // lstat() looks at a link itself, so a link whose target is missing still counts as existing.
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

TEST(InterruptsTest, AnEndingSignalRemovesTheNamedFilesAndFoldersFirst) {
  TestDir dir;
  std::string folder = dir.path() + "/work";
  std::string file = folder + "/cv.typ";
  std::string kept = dir.writeFile("kept", "x");
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    // The folder is made anew for each signal, which succeeds only if the round before has removed
    // it.
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    dir.writeFile("work/cv.typ", "text");
    std::string end = inChild([&] {
      // The folder is named before the file inside it, as a program would create them. A folder
      // must be empty before it can be removed, so the file has to go first.
      RemovedOnInterrupt removed_folder(folder);
      RemovedOnInterrupt removed_file(file);
      // The signal should end the child here. If it did not, the return below would show as "exit
      // 0".
      raise(signal);
      return 0;
    });
    EXPECT_EQ(end, std::string("signal: ") + strsignal(signal));
    EXPECT_FALSE(exists(folder));
    EXPECT_TRUE(exists(kept));
  }
}

TEST(InterruptsTest, WhatIsNoLongerNamedStays) {
  TestDir dir;
  std::string file = dir.writeFile("cv.typ", "text");
  // The inner block ends the object's life before the signal arrives, which withdraws the name;
  // the signal still ends the process.
  std::string end = inChild([&] {
    { RemovedOnInterrupt removed(file); }
    raise(SIGTERM);
    return 0;
  });
  EXPECT_EQ(end, "signal: Terminated");
  EXPECT_EQ(fileText(file), "text");
}

TEST(InterruptsTest, AnIgnoredSignalStaysIgnored) {
  TestDir dir;
  std::string file = dir.writeFile("cv.typ", "text");
  std::string end = inChild([&] {
    // A process may be started with a signal ignored, as nohup does with SIGHUP. Naming a file
    // must not replace that setting, or the raise() below would end the child before it returns 3.
    signal(SIGHUP, SIG_IGN);
    RemovedOnInterrupt removed(file);
    raise(SIGHUP);
    return 3;
  });
  EXPECT_EQ(end, "exit 3");
  EXPECT_EQ(fileText(file), "text");
}

TEST(InterruptsTest, HeldSignalsActWhenReleased) {
  TestDir dir;
  std::string file = dir.writeFile("cv.typ", "text");
  // A child process cannot set the parent's variables, so it leaves a link at this path as proof
  // that it ran on past raise() while the file was still there.
  std::string seen = dir.path() + "/seen";
  std::string end = inChild([&] {
    RemovedOnInterrupt removed(file);
    {
      // The signal raised in this block stays pending until held is destroyed at its end, so the
      // return after the block is not reached.
      InterruptsHeld held;
      raise(SIGINT);
      // Still here, with the file, until the signals are released.
      if (access(file.c_str(), F_OK) == 0) symlink("x", seen.c_str());
    }
    return 0;
  });
  EXPECT_EQ(end, "signal: Interrupt");
  EXPECT_TRUE(exists(seen));
  EXPECT_FALSE(exists(file));
}

TEST(InterruptsTest, ACatcherTakesThePlaceOfRemovalAndANestedOneKeepsItsNote) {
  TestDir dir;
  std::string file = dir.writeFile("cv.typ", "text");
  // The exit status tells which check failed: 1 for the outer catcher, 2 for the inner one. The
  // inner catcher is made after the signal and must still report it, so creating one may not clear
  // the note.
  std::string end = inChild([&] {
    InterruptCatcher outer;
    RemovedOnInterrupt removed(file);  // the catcher's owner cleans up
    raise(SIGTERM);
    if (!outer.interrupted()) return 1;
    InterruptCatcher inner;
    if (!inner.interrupted()) return 2;
    return 0;
  });
  EXPECT_EQ(end, "exit 0");
  EXPECT_EQ(fileText(file), "text");
}

}  // namespace
}  // namespace vitae
