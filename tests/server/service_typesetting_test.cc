// The service's typesetters against hostile résumés, with the real Lout and
// typst: mark-up that asks for files outside the request's folder reads
// nothing, and the log names the typesetter that failed without quoting the
// résumé. Each test is bounded to seconds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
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
    ASSERT_TRUE(reply.status == 200 || reply.status == 500) << reply.status;
    std::string text =
        reply.status == 200 ? pdfText(reply.body, scratch) : reply.body;
    EXPECT_EQ(text.find("Hidden"), std::string::npos) << text;
    EXPECT_EQ(text.find("root:"), std::string::npos) << text;
    EXPECT_EQ(tmp.listing(), "secret.ld secret.txt");
  }
  service.stop();
  EXPECT_EQ(service.log().find("Hidden"), std::string::npos);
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
  EXPECT_EQ(reply.status, 500);
  service.stop();
  // Its first line says typst is missing, which this test does not need.
  std::vector<std::string> log = service.logMessages();
  ASSERT_EQ(log.size(), 2u) << service.log();
  EXPECT_EQ(log[1].rfind("error running lout: lout: failed at res_", 0), 0u)
      << log[1];
  EXPECT_EQ(service.log().find("PrivateWordOfAda"), std::string::npos)
      << service.log();
}

}  // namespace
}  // namespace vitae
