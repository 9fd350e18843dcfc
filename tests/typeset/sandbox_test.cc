/*
 * Checks which folder a program counts as installed in, what a shell confined by Sandbox can
 * reach, and which command comes back when nothing confines. The confined checks run short /bin/sh
 * scripts through the argument list Sandbox builds and compare standard output, so a denial has to
 * show up as printed text. They are skipped on a machine that cannot confine.
 */
#include "typeset/sandbox.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "support/test_dir.h"
#include "support/test_text.h"
#include "system/process.h"

namespace vitae {
namespace {

TEST(SandboxTest, AProgramIsInstalledInItsFolderOrAboveItsBinFolder) {
  TestDir dir;
  std::string bin = dir.path() + "/opt/bin";
  ASSERT_EQ(::system(("mkdir -p " + bin).c_str()), 0);
  std::string tool = dir.writeScript("opt/bin/tool", "");
  std::string fake = dir.writeScript("fake", "");
  ASSERT_EQ(::symlink(tool.c_str(), (dir.path() + "/link").c_str()), 0);
  struct Case {
    std::string program;
    std::string want;
  };
  // A program's own folder is the answer unless that folder is named bin, when its parent is:
  // /opt/bin/tool gives /opt, while fake, lying directly in the test folder, gives that folder.
  const Case cases[] = {
      {tool, dir.path() + "/opt"},
      {fake, dir.path()},
      {dir.path() + "/link", dir.path() + "/opt"},  // where the link leads
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    Result<std::string> installation = installationOf(c.program);
    ASSERT_TRUE(installation) << installation.error().message();
    EXPECT_EQ(*installation, c.want);
  }
  EXPECT_FALSE(installationOf(dir.path() + "/none"));
}

// Runs `script` with /bin/sh confined to `folder`; returns what it printed
// on standard output.
std::string runConfined(const Sandbox& sandbox, const std::string& folder,
                        const std::string& script) {
  std::vector<std::string> argv =
      sandbox.command("/bin/sh", {"-c", script}, folder);
  ProcessOptions options;
  options.time_limit = std::chrono::seconds(20);
  // The first element is the program to start and the rest are its arguments. The exit status is
  // dropped, so a failed run shows only as output that differs from what a case wants.
  ProcessOutput run = runProcess(
      argv[0], std::vector<std::string>(argv.begin() + 1, argv.end()), options);
  return run.out;
}

TEST(SandboxTest, AConfinedCommandSeesOnlyItsFolderAndTheSystem) {
  const Sandbox& sandbox = Sandbox::machine();
  if (!sandbox.confines()) GTEST_SKIP() << "this machine cannot confine";
  ScopedEnv secret("VITAE_TEST_SECRET", "from the environment");
  TestDir outside;
  outside.writeFile("secret", "outside");
  TestDir work;
  work.writeFile("mine", "inside");
  ASSERT_EQ(::symlink((outside.path() + "/secret").c_str(),
                      (work.path() + "/link").c_str()),
            0);
  struct Case {
    std::string script;
    std::string want;
  };
  // Scripts send errors to standard output or echo a word of their own, since nothing else is
  // compared. The /tmp case counts entries not named exactly like the work folder, so 0 means no
  // neighbour is visible.
  const Case cases[] = {
      {"cat mine", "inside"},
      {"pwd", work.path() + "\n"},
      {"cat link 2>&1", "cat: link: No such file or directory\n"},
      {"cat " + outside.path() + "/secret 2>&1",
       "cat: " + outside.path() + "/secret: No such file or directory\n"},
      {"test -e /etc/passwd || echo no passwd", "no passwd\n"},
      {"test -e /home || echo no home", "no home\n"},
      {"ls -A /tmp | grep -c -v -x " +
           work.path().substr(work.path().rfind('/') + 1),
       "0\n"},
      {"echo x > new && cat new", "x\n"},
      {"echo x > /usr/x 2>/dev/null || echo read-only", "read-only\n"},
      {"ls /sys/class/net 2>/dev/null | wc -l", "0\n"},
      {"echo $HOME ${VITAE_TEST_SECRET:-unset}", work.path() + " unset\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(runConfined(sandbox, work.path(), c.script), c.want);
  }
}

TEST(SandboxTest, WithoutConfinementTheCommandIsTheProgramItself) {
  EXPECT_FALSE(Sandbox::none().confines());
  std::vector<std::string> want{"/bin/echo", "a", "b"};
  // The folder need not exist, because the command is only built here and not run.
  EXPECT_EQ(Sandbox::none().command("/bin/echo", {"a", "b"}, "/nowhere"), want);
}

}  // namespace
}  // namespace vitae
