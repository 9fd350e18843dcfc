// The project's typst command (tools/typst): bin/typst, the client, and the
// resident compiler behind it. Every test gets a private runtime folder, so
// that it starts and ends a daemon of its own; the compiles in one process
// (lib/direct.js) serve as the reference the client's answers must match.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "support/test_dir.h"
#include "system/process.h"

namespace vitae {
namespace {

const std::string kTool = std::string(VITAE_SOURCE_DIR) + "/tools/typst";
const std::string kClient = kTool + "/bin/typst";
const std::string kDirect = kTool + "/lib/direct.js";

bool installed() {
  return access(kClient.c_str(), X_OK) == 0 &&
         access((kTool + "/node_modules").c_str(), F_OK) == 0;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The names in a folder, sorted and joined by blanks; "" when it is missing.
std::string namesIn(const std::string& folder) {
  std::set<std::string> names;
  std::error_code ignored;
  for (const auto& entry :
       std::filesystem::directory_iterator(folder, ignored)) {
    names.insert(entry.path().filename().string());
  }
  std::string joined;
  for (const std::string& name : names)
    joined += (joined.empty() ? "" : " ") + name;
  return joined;
}

struct Answer {
  bool ok;
  std::string out, err, status;
};

Answer run(const std::string& program, const std::vector<std::string>& args) {
  ProcessOutput output = runProcess(program, args, StderrMode::Capture);
  return Answer{
      static_cast<bool>(output.status), output.out, output.err,
      static_cast<bool>(output.status) ? "" : output.status.error().message()};
}

Answer client(const std::vector<std::string>& args) {
  return run(kClient, args);
}

Answer direct(const std::vector<std::string>& args) {
  std::vector<std::string> all{kDirect};
  all.insert(all.end(), args.begin(), args.end());
  return run("node", all);
}

// The text of a PDF as poppler reads it (scripts/setup.sh installs it).
std::string pdfText(const std::string& pdf) {
  ProcessOutput text = runProcess("pdftotext", {pdf, "-"}, StderrMode::Discard);
  return text.status ? text.out : "";
}

// A private runtime folder; the daemon started in it is ended with the test.
class TypstToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!installed()) GTEST_SKIP() << "tools/typst is not installed";
    ASSERT_EQ(chmod(runtime_.path().c_str(), 0700), 0);
  }
  void TearDown() override {
    for (pid_t pid : daemons()) {
      if (servesHere(pid)) kill(pid, SIGTERM);
    }
  }

  // Whether process `pid` is a daemon of this folder, by its command line,
  // which names the folder's socket. A daemon that was killed leaves its
  // root links behind, and under load its process id soon names another
  // process: another test's daemon, say, which a blind kill would end.
  bool servesHere(pid_t pid) const {
    std::string command =
        readFile("/proc/" + std::to_string(pid) + "/cmdline");
    return command.find(folder() + "/typst-") != std::string::npos;
  }

  std::string folder() const { return runtime_.path() + "/vitae-typst"; }

  // The process ids of the daemons that have served in the folder, from
  // the root links their threads keep there ("root-<pid>-<thread>").
  std::set<pid_t> daemons() const {
    std::set<pid_t> pids;
    std::istringstream names(namesIn(folder()));
    std::string name;
    while (names >> name) {
      if (name.rfind("root-", 0) == 0) {
        pids.insert(static_cast<pid_t>(std::stol(name.substr(5))));
      }
    }
    return pids;
  }

  TestDir runtime_, work_;
  ScopedEnv xdg_{"XDG_RUNTIME_DIR", runtime_.path()};
};

TEST_F(TypstToolTest, CompileMakesThePdfOfTheSource) {
  std::string source = work_.writeFile("doc.typ", "Hello from *Vitae*.\n");
  std::string pdf = work_.path() + "/doc.pdf";
  Answer compiled = client({"compile", source, pdf});
  ASSERT_TRUE(compiled.ok) << compiled.status << compiled.err;
  EXPECT_EQ(compiled.out, "");
  EXPECT_EQ(compiled.err, "");
  std::string bytes = readFile(pdf);
  EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
  std::string text = pdfText(pdf);
  EXPECT_NE(text.find("Hello from Vitae."), std::string::npos) << text;
  EXPECT_EQ(work_.listing(), "doc.pdf doc.typ");
  EXPECT_EQ(daemons().size(), 1u) << "the compile went past the daemon";

  // As under CI: no standard input at all, not even an empty one.
  std::remove(pdf.c_str());
  Answer closed = run("/bin/sh", {"-c", "exec \"$0\" compile \"$1\" \"$2\" <&-",
                                  kClient, source, pdf});
  ASSERT_TRUE(closed.ok) << closed.status << closed.err;
  EXPECT_EQ(readFile(pdf).substr(0, 5), "%PDF-");
}

// The daemon a client starts keeps none of the client's descriptors: a
// caller that reads a pipe until its end is not held up until the daemon
// ends.
TEST_F(TypstToolTest, TheDaemonHoldsNoDescriptorOfItsCaller) {
  std::string source = work_.writeFile("doc.typ", "Pipes\n");
  ProcessOptions options;
  options.time_limit = std::chrono::seconds(30);
  // Descriptor 3 is a second copy of the pipe our standard output reads.
  ProcessOutput output =
      runProcess("/bin/sh",
                 {"-c", "exec \"$0\" compile \"$1\" \"$2\" 3>&1", kClient,
                  source, source + ".pdf"},
                 options);
  EXPECT_TRUE(output.status) << output.status.error().message();
  EXPECT_EQ(daemons().size(), 1u);
}

// The same file name in two folders, one after the other on one daemon:
// each compile reads its own folder, nothing is served from the last one.
TEST_F(TypstToolTest, EachCompileReadsItsOwnFolder) {
  TestDir first, second;
  for (const TestDir* dir : {&first, &second}) {
    const std::string word = dir == &first ? "Alpha" : "Beta";
    dir->writeFile("word.txt", word);
    dir->writeFile("main.typ",
                   "#read(\"word.txt\") and #read(\"/word.txt\")\n");
  }
  for (int round = 0; round < 2; ++round) {
    for (const TestDir* dir : {&first, &second}) {
      const std::string word = dir == &first ? "Alpha" : "Beta";
      SCOPED_TRACE(word + " round " + std::to_string(round));
      Answer compiled = client(
          {"compile", dir->path() + "/main.typ", dir->path() + "/main.pdf"});
      ASSERT_TRUE(compiled.ok) << compiled.err;
      std::string text = pdfText(dir->path() + "/main.pdf");
      EXPECT_NE(text.find(word + " and " + word), std::string::npos) << text;
    }
  }
}

// Failures answer with typst's status and diagnostics, exactly as the
// compile in one process does, and leave no output behind.
TEST_F(TypstToolTest, FailuresAnswerAsTheCompilerDoes) {
  TestDir outer;
  outer.writeFile("secret.txt", "TOPSECRET");
  const std::string inner = outer.path() + "/inner";
  ASSERT_EQ(mkdir(inner.c_str(), 0700), 0);
  struct Case {
    std::string name, source, expected_err;
  };
  const std::vector<Case> cases = {
      {"unclosed delimiter", "#let x = (\n",
       "error: unclosed delimiter\n"
       "  ┌─ doc.typ:1:10\n"
       "  │\n"
       "1 │ #let x = (\n"
       "  │          ^\n\n"},
      {"absolute path outside the folder", "#read(\"/secret.txt\")\n",
       "error: file not found (searched at " + inner +
           "/secret.txt)\n"
           "  ┌─ doc.typ:1:7\n"
           "  │\n"
           "1 │ #read(\"/secret.txt\")\n"
           "  │       ^^^^^^^^^^^^^\n\n"},
      {"parent folder", "#read(\"../secret.txt\")\n",
       "error: failed to load file (access denied), hints: cannot read file "
       "outside of project root, you can adjust the project root with the "
       "--root argument\n"
       "  ┌─ doc.typ:1:7\n"
       "  │\n"
       "1 │ #read(\"../secret.txt\")\n"
       "  │       ^^^^^^^^^^^^^^^\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(inner + "/doc.typ") << c.source;
    const std::string pdf = inner + "/doc.pdf";
    Answer by_client = client({"compile", inner + "/doc.typ", pdf});
    Answer by_direct = direct({"compile", inner + "/doc.typ", pdf});
    EXPECT_EQ(by_client.status, "exit status 1");
    EXPECT_EQ(by_client.err, c.expected_err);
    EXPECT_EQ(by_direct.status, by_client.status);
    EXPECT_EQ(by_direct.err, by_client.err);
    EXPECT_FALSE(exists(pdf));
  }
  struct Usage {
    std::vector<std::string> args;
    std::string status, err;
  };
  const std::string missing = work_.path() + "/missing.typ";
  const std::string usage =
      "usage: typst compile SRC [OUT]\n       typst fonts\n       typst "
      "--version\n";
  for (const Usage& u : std::vector<Usage>{
           {{"compile", missing},
            "exit status 1",
            "error: input file not found (searched at " + missing + ")\n"},
           {{}, "exit status 2", usage},
           {{"compile"}, "exit status 2", usage},
           {{"render", "x"}, "exit status 2", usage},
       }) {
    SCOPED_TRACE(u.err);
    Answer by_client = client(u.args);
    EXPECT_EQ(by_client.status, u.status);
    EXPECT_EQ(by_client.err, u.err);
    EXPECT_EQ(by_client.out, "");
  }
}

// The client's answers match the compile in one process byte for byte:
// the PDF (its date fixed by SOURCE_DATE_EPOCH), the font list, the
// version; and a relative source is taken from the caller's folder.
TEST_F(TypstToolTest, AnswersMatchTheCompileInOneProcess) {
  std::string resume = readFile(std::string(VITAE_SOURCE_DIR) +
                                "/tests/golden/default/rich_limited.typ");
  ASSERT_FALSE(resume.empty());
  work_.writeFile("cv.typ", resume);
  ScopedEnv epoch("SOURCE_DATE_EPOCH", "1000000000");
  // From inside the folder, with the PDF's name left to the command.
  Answer by_client =
      run("/bin/sh", {"-c", "cd \"$1\" && exec \"$2\" compile cv.typ", "sh",
                      work_.path(), kClient});
  ASSERT_TRUE(by_client.ok) << by_client.err;
  std::string from_client = readFile(work_.path() + "/cv.pdf");
  Answer by_direct =
      direct({"compile", work_.path() + "/cv.typ", work_.path() + "/ref.pdf"});
  ASSERT_TRUE(by_direct.ok) << by_direct.err;
  EXPECT_EQ(from_client, readFile(work_.path() + "/ref.pdf"));
  EXPECT_NE(from_client.find("<xmp:CreateDate>2001-09-09T01:46:40"),
            std::string::npos);

  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"fonts"}, {"--version"}}) {
    SCOPED_TRACE(args[0]);
    Answer a = client(args), b = direct(args);
    ASSERT_TRUE(a.ok) << a.err;
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.err, "");
  }
  EXPECT_NE(client({"fonts"}).out.find("\nNoto Sans\n"), std::string::npos);
}

// Many clients on an empty runtime folder at once: one of them starts the
// daemon, the others wait for it, all get their PDF.
TEST_F(TypstToolTest, ClientsStartingTogetherShareOneDaemon) {
  constexpr int kClients = 12;
  std::vector<std::future<Answer>> runs;
  for (int i = 0; i < kClients; ++i) {
    std::string source = work_.writeFile("doc" + std::to_string(i) + ".typ",
                                         "Page " + std::to_string(i) + "\n");
    runs.push_back(std::async(std::launch::async, [source] {
      return client({"compile", source, source + ".pdf"});
    }));
  }
  for (int i = 0; i < kClients; ++i) {
    SCOPED_TRACE(i);
    Answer compiled = runs[i].get();
    EXPECT_TRUE(compiled.ok) << compiled.status << compiled.err;
    std::string pdf = work_.path() + "/doc" + std::to_string(i) + ".typ.pdf";
    EXPECT_EQ(readFile(pdf).substr(0, 5), "%PDF-");
  }
  EXPECT_EQ(daemons().size(), 1u);
  // Each compiling thread keeps one root link: at most four of them.
  std::istringstream names(namesIn(folder()));
  int threads = 0;
  for (std::string name; names >> name;) threads += name.rfind("root-", 0) == 0;
  EXPECT_GE(threads, 1);
  EXPECT_LE(threads, 4);
}

TEST_F(TypstToolTest, ADaemonThatDiedIsStartedAgain) {
  std::string source = work_.writeFile("doc.typ", "Again\n");
  ASSERT_TRUE(client({"compile", source, source + ".pdf"}).ok);
  std::set<pid_t> before = daemons();
  ASSERT_EQ(before.size(), 1u);
  pid_t first = *before.begin();
  ASSERT_EQ(kill(first, SIGKILL), 0);
  while (kill(first, 0) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(exists(folder()));
  std::remove((source + ".pdf").c_str());
  Answer compiled = client({"compile", source, source + ".pdf"});
  EXPECT_TRUE(compiled.ok) << compiled.err;
  EXPECT_EQ(readFile(source + ".pdf").substr(0, 5), "%PDF-");
  // The new daemon removed what the killed one left behind.
  std::set<pid_t> after = daemons();
  EXPECT_EQ(after.size(), 1u);
  EXPECT_EQ(after.count(first), 0u);
}

// A daemon stopped by SIGSTOP is noticed within a second or so: the command
// says the compiler failed (status 70, not the document's 1) and ends the
// stopped daemon, and the next command is served by a fresh one.
TEST_F(TypstToolTest, AStoppedDaemonIsReplaced) {
  std::string source = work_.writeFile("doc.typ", "Stopped\n");
  ASSERT_TRUE(client({"compile", source, source + ".pdf"}).ok);
  std::set<pid_t> before = daemons();
  ASSERT_EQ(before.size(), 1u);
  pid_t stopped = *before.begin();
  ASSERT_EQ(kill(stopped, SIGSTOP), 0);
  std::remove((source + ".pdf").c_str());
  Answer failed = client({"compile", source, source + ".pdf"});
  EXPECT_EQ(failed.status, "exit status 70");
  EXPECT_EQ(failed.err,
            "error: the resident typst compiler stopped answering; it has "
            "been replaced, and the command may be tried again\n");
  EXPECT_FALSE(exists(source + ".pdf"));
  Answer again = client({"compile", source, source + ".pdf"});
  ASSERT_TRUE(again.ok) << again.status << again.err;
  EXPECT_EQ(readFile(source + ".pdf").substr(0, 5), "%PDF-");
  std::set<pid_t> after = daemons();
  EXPECT_EQ(after.size(), 1u);
  EXPECT_EQ(after.count(stopped), 0u);
}

// The compiling processes of the daemon in the runtime folder, from their
// root folders ("root-<daemon>-<process>").
std::set<pid_t> compilingProcesses(const std::string& folder) {
  std::set<pid_t> pids;
  std::istringstream names(namesIn(folder));
  for (std::string name; names >> name;) {
    size_t dash = name.rfind('-');
    if (name.rfind("root-", 0) == 0 && dash > 5) {
      pids.insert(static_cast<pid_t>(std::stol(name.substr(dash + 1))));
    }
  }
  return pids;
}

// The state letter of process `pid` ('R' running, 'S' sleeping, ...), or
// '?' when it cannot be read.
char processState(pid_t pid) {
  std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  size_t end = stat.rfind(')');
  return end == std::string::npos || end + 2 >= stat.size() ? '?'
                                                            : stat[end + 2];
}

// A compile past its memory limit is ended and says so; a compile beside
// it, in another process, is not touched, and the daemon serves on.
TEST_F(TypstToolTest, ACompilePastItsMemoryLimitIsEndedAlone) {
  std::string runaway =
      work_.writeFile("runaway.typ", "#{let a = range(100000000); a.len()}\n");
  std::string small = work_.writeFile("small.typ", "Beside it\n");
  ASSERT_TRUE(client({"compile", small, small + ".pdf"}).ok);
  std::set<pid_t> first = daemons();
  ScopedEnv memory("VITAE_TYPST_MEMORY", std::to_string(256 << 20));
  auto ended = std::async(std::launch::async, [&] {
    return client({"compile", runaway, runaway + ".pdf"});
  });
  Answer beside = client({"compile", small, small + ".pdf"});
  Answer failed = ended.get();
  EXPECT_TRUE(beside.ok) << beside.err;
  EXPECT_EQ(failed.status, "exit status 1");
  EXPECT_EQ(failed.err,
            "error: the document needs more memory than the limit of 256 "
            "MiB; its compile was ended\n");
  EXPECT_FALSE(exists(runaway + ".pdf"));
  EXPECT_TRUE(client({"compile", small, small + ".pdf"}).ok);
  EXPECT_EQ(daemons(), first);  // the same daemon serves on
}

// A compiling process stopped in the middle of a compile is replaced; the
// compile is answered as the compiler's failure (70), not the document's.
TEST_F(TypstToolTest, AStoppedCompilingProcessIsReplaced) {
  std::string slow = work_.writeFile(
      "slow.typ", "#for i in range(100000) { for j in range(100000) { } }\n");
  std::string small = work_.writeFile("small.typ", "After it\n");
  ASSERT_TRUE(client({"compile", small, small + ".pdf"}).ok);
  std::set<pid_t> before = compilingProcesses(folder());
  auto stopped = std::async(std::launch::async, [&] {
    return client({"compile", slow, slow + ".pdf"});
  });
  // Once a process computes, the compile has begun: all are stopped.
  bool computing = false;
  for (int i = 0; i < 1000 && !computing; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (pid_t pid : compilingProcesses(folder())) {
      computing = computing || processState(pid) == 'R';
    }
  }
  ASSERT_TRUE(computing);
  for (pid_t pid : compilingProcesses(folder())) kill(pid, SIGSTOP);
  Answer failed = stopped.get();
  EXPECT_EQ(failed.status, "exit status 70");
  EXPECT_EQ(failed.err,
            "error: the compiler stopped answering; it has been replaced\n");
  Answer after = client({"compile", small, small + ".pdf"});
  EXPECT_TRUE(after.ok) << after.err;
  EXPECT_EQ(daemons().size(), 1u);
  for (pid_t pid : before)
    EXPECT_EQ(compilingProcesses(folder()).count(pid), 0u);
}

// A compiling process dies with its daemon, however the daemon dies: its
// memory limit died with the daemon's watch.
TEST_F(TypstToolTest, ACompilingProcessEndsWithItsDaemon) {
  std::string warm = work_.writeFile("warm.typ", "Warm\n");
  ASSERT_TRUE(client({"compile", warm, warm + ".pdf"}).ok);
  std::string hanging = work_.writeFile(
      "hang.typ", "#for i in range(100000) { for j in range(100000) { } }\n");
  std::atomic<bool> give_up{false};
  auto compile = std::async(std::launch::async, [&] {
    ProcessOptions options;
    options.time_limit = std::chrono::seconds(60);
    options.cancelled = [&] { return give_up.load(); };
    return runProcess(kClient, {"compile", hanging, hanging + ".pdf"}, options);
  });
  pid_t computing = -1;
  for (int i = 0; i < 1000 && computing < 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (pid_t pid : compilingProcesses(folder())) {
      if (processState(pid) == 'R') computing = pid;
    }
  }
  ASSERT_GT(computing, 0);
  pid_t daemon = *daemons().begin();
  ASSERT_EQ(kill(daemon, SIGKILL), 0);
  char state = processState(computing);
  for (int i = 0; i < 1000 && state != 'Z' && state != '?'; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    state = processState(computing);
  }
  EXPECT_TRUE(state == 'Z' || state == '?') << state;
  give_up = true;
  compile.get();
}

// A compile reads the regular files of its folder: a link placed there
// names nothing, whatever it points at, and files above the folder are out
// of reach by any path.
TEST_F(TypstToolTest, LinksAndPathsReadNothingOutsideTheFolder) {
  TestDir outside;
  std::string secret = outside.writeFile("secret.txt", "Hidden words");
  std::string picture = outside.writeFile(
      "dot.svg",
      "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>");
  ASSERT_EQ(symlink(secret.c_str(), (work_.path() + "/link.txt").c_str()), 0);
  ASSERT_EQ(symlink(picture.c_str(), (work_.path() + "/link.svg").c_str()), 0);
  ASSERT_EQ(symlink(outside.path().c_str(), (work_.path() + "/dir").c_str()),
            0);
  std::string sibling = outside.path().substr(outside.path().rfind('/') + 1);
  work_.writeFile("own.txt", "Own words");
  struct Case {
    std::string markup;
    bool ok;
  };
  const Case cases[] = {
      {"#read(\"own.txt\")", true},
      {"#read(\"link.txt\")", false},
      {"#image(\"link.svg\")", false},
      {"#read(\"dir/secret.txt\")", false},
      {"#read(\"" + secret + "\")", false},
      {"#read(\"../" + sibling + "/secret.txt\")", false},
      {"#read(\"/etc/passwd\")", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markup);
    std::string source = work_.writeFile("doc.typ", c.markup + "\n");
    std::remove((source + ".pdf").c_str());
    Answer compiled = client({"compile", source, source + ".pdf"});
    EXPECT_EQ(compiled.ok, c.ok) << compiled.err;
    EXPECT_EQ(compiled.err.find("Hidden"), std::string::npos);
    if (c.ok) {
      EXPECT_NE(pdfText(source + ".pdf").find("Own words"), std::string::npos);
    } else {
      EXPECT_FALSE(exists(source + ".pdf"));
    }
  }
}

// The names of the root links in the runtime folder, one per compiling
// thread.
std::set<std::string> rootLinks(const std::string& folder) {
  std::set<std::string> links;
  std::istringstream names(namesIn(folder));
  for (std::string name; names >> name;) {
    if (name.rfind("root-", 0) == 0) links.insert(name);
  }
  return links;
}

// A thread is replaced after a hundred compiles (its compiler's memory only
// grows); the compiles around the change are all answered, each with its own
// document.
TEST_F(TypstToolTest, ThreadsAreReplacedWithoutLosingACompile) {
  constexpr int kCompiles = 130;
  std::set<std::string> first_links;
  for (int i = 0; i < kCompiles; ++i) {
    SCOPED_TRACE(i);
    std::string name = "doc" + std::to_string(i) + ".typ";
    std::string source =
        work_.writeFile(name, "Document number " + std::to_string(i) + "\n");
    Answer compiled = client({"compile", source, source + ".pdf"});
    ASSERT_TRUE(compiled.ok) << compiled.status << compiled.err;
    if (i == 0) first_links = rootLinks(folder());
    if (i % 16 == 0 || i > 95) {
      EXPECT_NE(pdfText(source + ".pdf")
                    .find("Document number " + std::to_string(i) + "\n"),
                std::string::npos);
    }
  }
  // The old thread ends once its replacement has loaded its fonts.
  std::set<std::string> last_links = rootLinks(folder());
  for (int i = 0; i < 1000 && last_links.size() != first_links.size(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    last_links = rootLinks(folder());
  }
  EXPECT_EQ(last_links.size(), first_links.size());
  EXPECT_NE(last_links, first_links);
  EXPECT_EQ(daemons().size(), 1u);
}

// The daemon's socket in the runtime folder; "" when there is none.
std::string socketIn(const std::string& folder) {
  std::istringstream names(namesIn(folder));
  for (std::string name; names >> name;) {
    if (name.size() > 5 && name.substr(name.size() - 5) == ".sock") {
      return folder + "/" + name;
    }
  }
  return "";
}

// Starts `argv` as a child in a session of its own (as bin/typst starts the
// daemon), its standard streams on /dev/null; the child's process id.
pid_t startDetached(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// Started on the socket bin/typst uses, with a quiet period of three
// seconds, a daemon serves the client and then ends by itself, taking its
// socket with it.
TEST_F(TypstToolTest, AnIdleDaemonEnds) {
  std::string source = work_.writeFile("doc.typ", "Idle\n");
  ASSERT_TRUE(client({"compile", source, source + ".pdf"}).ok);
  std::set<pid_t> first = daemons();
  ASSERT_EQ(first.size(), 1u);
  std::string socket;
  std::istringstream names(namesIn(folder()));
  for (std::string name; names >> name;) {
    if (name.size() > 5 && name.substr(name.size() - 5) == ".sock") {
      socket = folder() + "/" + name;
    }
  }
  ASSERT_FALSE(socket.empty()) << namesIn(folder());
  pid_t old = *first.begin();
  ASSERT_EQ(kill(old, SIGKILL), 0);
  while (kill(old, 0) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_t idle = startDetached({"node", kTool + "/lib/daemon.js", socket, "3"});
  ASSERT_GT(idle, 0);
  // Its process id file names it once it listens.
  const std::string mine = std::to_string(idle) + "\n";
  for (int i = 0; i < 2000 && readFile(socket + ".pid") != mine; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(readFile(socket + ".pid"), mine);
  ASSERT_TRUE(client({"compile", source, source + ".pdf"}).ok);
  std::set<pid_t> serving = daemons();
  serving.erase(old);
  EXPECT_EQ(serving, std::set<pid_t>{idle});
  int status = 0;
  pid_t ended = 0;
  for (int i = 0; i < 2000 && ended == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ended = waitpid(idle, &status, WNOHANG);
  }
  ASSERT_EQ(ended, idle) << "the daemon is still running";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_FALSE(exists(socket));
  EXPECT_FALSE(exists(socket + ".pid"));
}

// With two compiling processes, a client with many documents waiting gets
// one of them while another client waits: the other's document comes
// before a third of the first client's, which would otherwise start first.
TEST_F(TypstToolTest, NoClientTakesMoreThanItsShareWhileOthersWait) {
  std::string warm = work_.writeFile("warm.typ", "Warm\n");
  ASSERT_TRUE(client({"compile", warm, warm + ".pdf"}).ok);
  std::string socket = socketIn(folder());
  ASSERT_FALSE(socket.empty());
  pid_t old = *daemons().begin();
  ASSERT_EQ(kill(old, SIGKILL), 0);
  pid_t daemon =
      startDetached({"node", kTool + "/lib/daemon.js", socket, "60", "2"});
  ASSERT_GT(daemon, 0);
  const std::string mine = std::to_string(daemon) + "\n";
  for (int i = 0; i < 2000 && readFile(socket + ".pid") != mine; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(readFile(socket + ".pid"), mine);
  auto compileFor = [](std::string who, std::string source) {
    return std::async(std::launch::async, [who, source] {
      return run("/usr/bin/env", {"VITAE_TYPST_CLIENT=" + who, kClient,
                                  "compile", source, source + ".pdf"});
    });
  };
  std::vector<std::future<Answer>> many;
  for (int i = 0; i < 4; ++i) {
    std::string slow = work_.writeFile(
        "slow" + std::to_string(i) + ".typ",
        "#for i in range(7000) { for j in range(7000) { } }\nSlow\n");
    many.push_back(compileFor("many", slow));
  }
  // Let all four reach the daemon, two compiling and two waiting, before
  // the other client comes.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::string quick = work_.writeFile("quick.typ", "Quick\n");
  Answer other = compileFor("other", quick).get();
  EXPECT_TRUE(other.ok) << other.err;
  // Fairly, it came when one or two of the four were done; otherwise, only
  // after a third.
  int done = 0;
  for (auto& compile : many) {
    done +=
        compile.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }
  EXPECT_LE(done, 2);
  for (auto& compile : many) EXPECT_TRUE(compile.get().ok);
  kill(daemon, SIGTERM);
  waitpid(daemon, nullptr, 0);
}

// A runtime folder that others can enter is not used for a socket; the
// command still works, in a process of its own.
TEST_F(TypstToolTest, APublicRuntimeFolderIsNotUsed) {
  ASSERT_EQ(mkdir(folder().c_str(), 0755), 0);
  ASSERT_EQ(chmod(folder().c_str(), 0755), 0);
  std::string source = work_.writeFile("doc.typ", "Alone\n");
  Answer compiled = client({"compile", source, source + ".pdf"});
  EXPECT_TRUE(compiled.ok) << compiled.err;
  EXPECT_EQ(readFile(source + ".pdf").substr(0, 5), "%PDF-");
  EXPECT_EQ(namesIn(folder()), "");
  // Compiling in a process of its own, it is confined to the folder too
  // (where bubblewrap can confine): a link there names nothing.
  TestDir outside;
  std::string secret = outside.writeFile("secret.txt", "Hidden words");
  ASSERT_EQ(symlink(secret.c_str(), (work_.path() + "/link.txt").c_str()), 0);
  std::string reading = work_.writeFile("reading.typ", "#read(\"link.txt\")\n");
  Answer read = client({"compile", reading, reading + ".pdf"});
  if (access("/usr/bin/bwrap", X_OK) == 0) {
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.err.find("Hidden"), std::string::npos);
    EXPECT_FALSE(exists(reading + ".pdf"));
  }
}

// Without node on the search path neither a daemon nor a compile in one
// process can run: the command says so and fails.
TEST_F(TypstToolTest, WithoutNodeTheCommandFails) {
  std::string source = work_.writeFile("doc.typ", "No node\n");
  ScopedPath path("/nonexistent");
  Answer compiled = client({"compile", source, source + ".pdf"});
  EXPECT_EQ(compiled.status, "exit status 1");
  EXPECT_EQ(compiled.err,
            "error: cannot run node: No such file or directory\n");
  EXPECT_FALSE(exists(source + ".pdf"));
  EXPECT_TRUE(daemons().empty());
}

}  // namespace
}  // namespace vitae
