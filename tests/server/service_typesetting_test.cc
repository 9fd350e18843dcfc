// The service's typesetters against hostile résumés, with the real Lout and
// typst: mark-up that asks for files outside the request's folder reads
// nothing, and the log names the typesetter that failed without quoting the
// résumé. Each test is bounded to seconds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "http_client.h"
#include "service_process.h"
#include "support/test_dir.h"
#include "system/process.h"
#include "typeset/sandbox.h"

namespace vitae {
namespace {

std::string realLoutFolder() {
  std::string bin = std::string(VITAE_SOURCE_DIR) + "/tools/lout/bin";
  return access((bin + "/lout").c_str(), X_OK) == 0 ? bin : "";
}

// A résumé whose name is `name`, as a JSON text.
std::string resumeNamed(const std::string& name) {
  std::string quoted;
  for (char c : name) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return R"({"basics": {"name": ")" + quoted +
         R"(", "label": "Analyst"}, "work": [{"company": "Engines Ltd",
         "position": "Analyst", "startDate": "2015-01-01"}]})";
}

std::vector<FormPart> markupForm(const std::string& output,
                                 const std::string& resume) {
  return {{"output", output}, {"markup", "on"}, {"file", resume, true}};
}

// The text of a PDF answer, as pdftotext reads it.
std::string pdfText(const std::string& pdf, const TestDir& scratch) {
  std::string path = scratch.writeFile("answer.pdf", pdf);
  return runProcess("pdftotext", {path, "-"}, StderrMode::Discard).out;
}

TEST(ServiceTypesettingTest, LoutMarkupReadsNothingOutsideTheRequestsFolder) {
  std::string lout = realLoutFolder();
  if (lout.empty()) GTEST_SKIP() << "tools/lout is not built";
  if (!Sandbox::machine().confines()) {
    GTEST_SKIP() << "this machine cannot confine";
  }
  TestDir tmp, scratch;
  // The service's temporary folder holds each request's folder.
  tmp.writeFile("secret.txt", "Hidden words\n");
  tmp.writeFile("secret.ld", "{ @Reference @Tag { x } @Title { Hidden } }\n");
  ServiceProcess service(
      ServiceOptions{lout + ":/usr/bin:/bin", tmp.path(), {}, ""});
  ASSERT_TRUE(service.ready()) << service.log();
  const std::string cases[] = {
      "@Include { \"/etc/passwd\" }",
      "@Include { \"" + tmp.path() + "/secret.txt\" }",
      "@Include { \"../secret.txt\" }",
      "@SysInclude { \"" + tmp.path() + "/secret.txt\" }",
      "@SysInclude { \"../../../../../../../.." + tmp.path() +
          "/secret.txt\" }",
      "@Database @Reference { \"" + tmp.path() + "/secret\" }",
  };
  for (const std::string& markup : cases) {
    SCOPED_TRACE(markup);
    HttpReply reply = postForm(service.port(), "/render",
                               markupForm("Lout", resumeNamed(markup)));
    // Refused mark-up is the résumé's mistake.
    ASSERT_TRUE(reply.status == 200 || reply.status == 422) << reply.status;
    std::string text =
        reply.status == 200 ? pdfText(reply.body, scratch) : reply.body;
    EXPECT_EQ(text.find("Hidden"), std::string::npos) << text;
    EXPECT_EQ(text.find("root:"), std::string::npos) << text;
    EXPECT_EQ(tmp.listing(), "secret.ld secret.txt");
  }
  service.stop();
  EXPECT_EQ(service.log().find("Hidden"), std::string::npos);
}

// On a machine where bubblewrap cannot make namespaces (a stand-in that
// fails as it does), Lout with mark-up is refused and said so; without
// mark-up Lout still typesets.
TEST(ServiceTypesettingTest, LoutMarkupIsRefusedWhereNothingCanConfineIt) {
  std::string lout = realLoutFolder();
  if (lout.empty()) GTEST_SKIP() << "tools/lout is not built";
  TestDir bin, tmp;
  bin.writeScript("bwrap",
                  "echo 'bwrap: No permissions to create new namespace' >&2\n"
                  "exit 1\n");
  ServiceProcess service(ServiceOptions{
      bin.path() + ":" + lout + ":/usr/bin:/bin", tmp.path(), {}, ""});
  ASSERT_TRUE(service.ready()) << service.log();
  const std::string resume = resumeNamed("Ada Lovelace");
  HttpReply refused =
      postForm(service.port(), "/render", markupForm("Lout", resume));
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body,
            "This service cannot typeset mark-up in fields with Lout: it "
            "cannot confine Lout on this machine. Turn \"Mark-up in "
            "fields\" off, or choose another output.\n");
  HttpReply plain = postForm(service.port(), "/render",
                             {{"output", "Lout"}, {"file", resume, true}});
  EXPECT_EQ(plain.status, 200) << plain.body;
  EXPECT_EQ(plain.body.substr(0, 5), "%PDF-");
  EXPECT_EQ(tmp.listing(), "");
}

TEST(ServiceTypesettingTest, ALoutFailureIsLoggedAsLoutWithoutTheResume) {
  std::string lout = realLoutFolder();
  if (lout.empty()) GTEST_SKIP() << "tools/lout is not built";
  TestDir tmp;
  ServiceProcess service(
      ServiceOptions{lout + ":/usr/bin:/bin", tmp.path(), {}, ""});
  ASSERT_TRUE(service.ready()) << service.log();
  // An unknown symbol: Lout's message names it, and so the résumé.
  HttpReply reply =
      postForm(service.port(), "/render",
               markupForm("Lout", resumeNamed("@PrivateWordOfAda { x } }")));
  EXPECT_EQ(reply.status, 422);
  service.stop();
  // Lines about typst, which this test does not need, may come first.
  std::vector<std::string> log = service.logMessages();
  ASSERT_FALSE(log.empty()) << service.log();
  EXPECT_EQ(log.back().rfind("error running lout: lout: failed at res_", 0),
            0u)
      << service.log();
  EXPECT_EQ(service.log().find("PrivateWordOfAda"), std::string::npos)
      << service.log();
}

// The real typst on PATH, with a runtime folder of the test's own, so that
// the resident compiler it starts is the test's; ended with the test.
struct RealTypstService {
  TestDir bin, tmp, runtime;
  ScopedEnv xdg{"XDG_RUNTIME_DIR", runtime.path()};
  std::unique_ptr<ServiceProcess> service;

  explicit RealTypstService(std::vector<std::string> args = {}) {
    chmod(runtime.path().c_str(), 0700);
    symlink(realTypst().c_str(), (bin.path() + "/typst").c_str());
    service = std::make_unique<ServiceProcess>(ServiceOptions{
        bin.path() + ":/usr/bin:/bin", tmp.path(), std::move(args), ""});
  }
  ~RealTypstService() {
    service->stop();
    pid_t pid = daemonPid();
    if (pid > 0) kill(pid, SIGKILL);
  }
  // The resident compiler's process id, from its id file; -1 when none.
  pid_t daemonPid() const {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(
             runtime.path() + "/vitae-typst", ignored)) {
      std::string name = entry.path().string();
      if (name.size() > 4 && name.substr(name.size() - 4) == ".pid") {
        std::ifstream file(name);
        long pid = -1;
        file >> pid;
        return static_cast<pid_t>(pid);
      }
    }
    return -1;
  }
};

std::vector<FormPart> typstForm(const std::string& resume) {
  return {{"output", "Typst"}, {"markup", "on"}, {"file", resume, true}};
}

TEST(ServiceTypesettingTest, AStoppedCompilerIsReplacedAndBlamedNotTheResume) {
  if (realTypst().empty()) GTEST_SKIP() << "tools/typst is not installed";
  RealTypstService setup;
  ASSERT_TRUE(setup.service->ready()) << setup.service->log();
  const std::string resume = resumeNamed("Ada Lovelace");
  HttpReply first =
      postForm(setup.service->port(), "/render", typstForm(resume));
  ASSERT_EQ(first.status, 200) << first.body;
  pid_t stopped = setup.daemonPid();
  ASSERT_GT(stopped, 0);
  ASSERT_EQ(kill(stopped, SIGSTOP), 0);
  HttpReply failed =
      postForm(setup.service->port(), "/render", typstForm(resume));
  EXPECT_EQ(failed.status, 503);
  EXPECT_EQ(failed.body,
            "The service's typesetter failed while making this document (a "
            "problem on the server's side, not in the résumé); it has been "
            "restarted. Please try again.\n");
  HttpReply again =
      postForm(setup.service->port(), "/render", typstForm(resume));
  EXPECT_EQ(again.status, 200) << again.body;
  EXPECT_NE(setup.daemonPid(), stopped);
}

// With the memory limit of the command line, a runaway compile is ended
// and answered so, while an ordinary post beside it is served.
TEST(ServiceTypesettingTest,
     ACompileOverTheMemoryLimitIsEndedWhileOthersSucceed) {
  if (realTypst().empty()) GTEST_SKIP() << "tools/typst is not installed";
  RealTypstService setup({"-typeset-memory", "256MiB"});
  ASSERT_TRUE(setup.service->ready()) << setup.service->log();
  auto runaway = std::async(std::launch::async, [&] {
    return postForm(
        setup.service->port(), "/render",
        typstForm(resumeNamed("#{let a = range(100000000); a.len()}")));
  });
  HttpReply ordinary = postForm(setup.service->port(), "/render",
                                typstForm(resumeNamed("Ada Lovelace")));
  HttpReply ended = runaway.get();
  EXPECT_EQ(ordinary.status, 200) << ordinary.body;
  EXPECT_EQ(ordinary.body.substr(0, 5), "%PDF-");
  // The résumé's own mark-up asked for the memory.
  EXPECT_EQ(ended.status, 422);
  EXPECT_EQ(ended.body,
            "Typesetting failed: error: the document needs more memory than "
            "the limit of 256 MiB; its compile was ended (\"Mark-up in "
            "fields\" is ticked, so the résumé's mark-up is typeset as "
            "written: check it, or untick the box.)\n");
  setup.service->stop();
  EXPECT_EQ(setup.service->log().find("range("), std::string::npos);
}

// Typst mark-up asking for files by any path reads only the request's own
// folder, which holds nothing but the document.
TEST(ServiceTypesettingTest, TypstMarkupReadsNothingOutsideTheRequestsFolder) {
  if (realTypst().empty()) GTEST_SKIP() << "tools/typst is not installed";
  RealTypstService setup;
  ASSERT_TRUE(setup.service->ready()) << setup.service->log();
  setup.tmp.writeFile("secret.txt", "Hidden words");
  setup.tmp.writeFile("secret.svg",
                      "<svg xmlns='http://www.w3.org/2000/svg' width='4' "
                      "height='4'/>");
  const std::string tmp = setup.tmp.path();
  const std::string cases[] = {
      "#read(\"" + tmp + "/secret.txt\")",
      "#read(\"../secret.txt\")",
      "#read(\"../../../../../../.." + tmp + "/secret.txt\")",
      "#read(\"/etc/passwd\")",
      "#image(\"../secret.svg\")",
      "#image(\"" + tmp + "/secret.svg\")",
  };
  for (const std::string& markup : cases) {
    SCOPED_TRACE(markup);
    HttpReply reply = postForm(setup.service->port(), "/render",
                               typstForm(resumeNamed(markup)));
    EXPECT_EQ(reply.status, 422);
    EXPECT_EQ(reply.body.find("Hidden"), std::string::npos);
    EXPECT_EQ(reply.body.find("root:"), std::string::npos);
    EXPECT_EQ(setup.tmp.listing(), "secret.svg secret.txt");
  }
}

// Four large documents that compute for long, then, while they run, eight
// ordinary ones: the large ones wait in line for all threads but one, and
// the ordinary ones are all served.
TEST(ServiceTypesettingTest, FourLargeDocumentsDoNotStopEightSmallOnes) {
  if (realTypst().empty()) GTEST_SKIP() << "tools/typst is not installed";
  RealTypstService setup({"-max-renders", "16", "-typeset-timeout", "15s"});
  ASSERT_TRUE(setup.service->ready()) << setup.service->log();
  std::string filler(300 << 10, 'x');
  for (size_t i = 80; i < filler.size(); i += 80) filler[i] = ' ';
  const std::string large = resumeNamed(
      "#for i in range(100000) { for j in range(100000) { } } " + filler);
  std::vector<std::future<HttpReply>> large_posts;
  for (int i = 0; i < 4; ++i) {
    large_posts.push_back(std::async(std::launch::async, [&] {
      return postForm(setup.service->port(), "/render", typstForm(large));
    }));
  }
  // Let them reach the compiler before the ordinary ones come.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  std::vector<std::future<HttpReply>> small_posts;
  for (int i = 0; i < 8; ++i) {
    small_posts.push_back(std::async(std::launch::async, [&] {
      return postForm(setup.service->port(), "/render",
                      typstForm(resumeNamed("Ada Lovelace")));
    }));
  }
  for (auto& post : small_posts) {
    HttpReply reply = post.get();
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.body.substr(0, 5), "%PDF-");
  }
  // They were served while the large ones still ran, not after them.
  for (auto& post : large_posts) {
    EXPECT_NE(post.wait_for(std::chrono::seconds(0)),
              std::future_status::ready);
  }
  for (auto& post : large_posts) {
    HttpReply reply = post.get();
    EXPECT_TRUE(reply.status == 200 || reply.status == 500) << reply.status;
  }
}

}  // namespace
}  // namespace vitae
