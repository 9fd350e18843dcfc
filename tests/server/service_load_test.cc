// The service under load and under misbehaving clients, on loopback only
// and with bounded work: many PDF posts at once, a few seconds of wrk, and
// faults in the middle of ordinary traffic.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "http_client.h"
#include "service_process.h"
#include "support/files.h"
#include "support/test_dir.h"
#include "system/process.h"

namespace vitae {
namespace {

std::vector<FormPart> resumeForm(const std::string& resume) {
  return {{"output", "Typst"},         {"headerfont", "Noto Sans"},
          {"bodyfont", "Noto Sans"},   {"limit", "on"},
          {"pagenumber", "on"},        {"summarize", "on"},
          {"limitdate", "2011-12-01"}, {"file", resume, true}};
}

TEST(ServiceLoadTest, SixtyFourConcurrentPdfPosts) {
  TestDir bin, tmp;
  ASSERT_TRUE(provideTypst(bin.path()));
  // All 64 come from one address, which by default may hold 64
  // connections: the readiness probe's, not yet noticed closed, would
  // otherwise push the last post over that cap.
  ServiceProcess service(ServiceOptions{bin.path() + ":/usr/bin:/bin",
                                        tmp.path(),
                                        {"-max-conns-per-client", "128"},
                                        ""});
  ASSERT_TRUE(service.ready()) << service.log();
  const std::string resume = fileText(sourcePath("examples/resume.json"));
  ASSERT_FALSE(resume.empty());

  constexpr int kPosts = 64;
  auto began = std::chrono::steady_clock::now();
  std::vector<std::future<HttpReply>> posts;
  for (int i = 0; i < kPosts; ++i) {
    posts.push_back(std::async(std::launch::async, [&] {
      return postForm(service.port(), "/render", resumeForm(resume));
    }));
  }
  int made = 0;
  for (int i = 0; i < kPosts; ++i) {
    SCOPED_TRACE(i);
    HttpReply reply = posts[i].get();
    ASSERT_TRUE(reply.ok) << reply.error;
    if (reply.status == 503) {
      // More posts than runs and queue places on a small machine.
      EXPECT_FALSE(reply.header("Retry-After").empty());
      continue;
    }
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("Content-Type"), "application/pdf");
    EXPECT_EQ(reply.header("Content-Disposition"),
              "attachment; filename=\"resume.pdf\"");
    EXPECT_EQ(reply.body.substr(0, 5), "%PDF-");
    ++made;
  }
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began)
          .count();
  // One run per processor and four waiting per run take in at least
  // five posts per processor.
  unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  EXPECT_GE(made, std::min<int>(kPosts, static_cast<int>(5 * processors)));
  EXPECT_EQ(tmp.listing(), "");
  long peak = peakMemoryKib(service.pid());
  RecordProperty("service_peak_rss_kib", std::to_string(peak));
  RecordProperty("pdfs_per_second", std::to_string(made / seconds));
  std::printf(
      "64 clients: %d PDFs in %.2f s (%.1f per second); service peak "
      "resident memory: %ld KiB\n",
      made, seconds, made / seconds, peak);
  service.stop();
  EXPECT_EQ(service.log(), "");
}

// The editor page previews as a person types: each preview is an ordinary
// render under the same gate, so a burst of them is made or turned away
// with Retry-After, and an ordinary post still gets its PDF afterwards.
TEST(ServiceLoadTest, PreviewsPassTheSameGate) {
  TestDir bin, tmp;
  ASSERT_TRUE(provideTypst(bin.path()));
  ServiceProcess service(ServiceOptions{
      bin.path() + ":/usr/bin:/bin",
      tmp.path(),
      {"-max-renders", "2", "-render-queue", "4", "-max-conns-per-client",
       "128"},
      ""});
  ASSERT_TRUE(service.ready()) << service.log();
  const std::string resume = fileText(sourcePath("examples/resume.json"));
  std::vector<FormPart> preview = resumeForm(resume);
  preview.insert(preview.begin(), {"preview", "svg"});

  constexpr int kPreviews = 32;
  std::vector<std::future<HttpReply>> posts;
  for (int i = 0; i < kPreviews; ++i) {
    posts.push_back(std::async(std::launch::async, [&] {
      return postForm(service.port(), "/render", preview);
    }));
  }
  int made = 0, turned_away = 0;
  for (auto& post : posts) {
    HttpReply reply = post.get();
    ASSERT_TRUE(reply.ok) << reply.error;
    if (reply.status == 503) {
      EXPECT_FALSE(reply.header("Retry-After").empty());
      ++turned_away;
      continue;
    }
    ASSERT_EQ(reply.status, 200) << reply.body;
    if (!realTypst().empty()) {
      EXPECT_EQ(reply.header("Content-Type"), "image/svg+xml");
      EXPECT_EQ(reply.body.substr(0, 4), "<svg");
    }
    ++made;
  }
  std::printf("%d previews made, %d turned away\n", made, turned_away);
  // Two running and four waiting take in at least six.
  EXPECT_GE(made, 6);
  EXPECT_EQ(made + turned_away, kPreviews);
  HttpReply pdf = postForm(service.port(), "/render", resumeForm(resume));
  EXPECT_EQ(pdf.status, 200);
  EXPECT_EQ(pdf.body.substr(0, 5), "%PDF-");
  EXPECT_EQ(tmp.listing(), "");
  service.stop();
}

TEST(ServiceLoadTest, OutputsUnderWrk) {
  if (!lookPath("wrk")) GTEST_SKIP() << "wrk is not installed";
  TestDir bin, tmp;
  bin.writeScript("typst", "echo 'Noto Sans'\n");
  ServiceProcess service(
      ServiceOptions{bin.path() + ":/usr/bin:/bin", tmp.path(), {}, ""});
  ASSERT_TRUE(service.ready()) << service.log();
  HttpReply before = sendRequest(service.port(), "GET", "/outputs");
  ASSERT_EQ(before.status, 200);
  ASSERT_EQ(before.body.rfind("<option value=\"Typst\">Typst (PDF)</option>", 0),
            0u)
      << before.body;
  ProcessOutput wrk = runProcess(
      "wrk",
      {"-t4", "-c32", "-d3s",
       "http://127.0.0.1:" + std::to_string(service.port()) + "/outputs"},
      StderrMode::Capture);
  ASSERT_TRUE(wrk.status) << wrk.status.error().message() << wrk.err;
  std::smatch m;
  ASSERT_TRUE(
      std::regex_search(wrk.out, m, std::regex(R"(Requests/sec:\s+([0-9.]+))")))
      << wrk.out;
  double rate = std::stod(m[1].str());
  RecordProperty("outputs_requests_per_second", m[1].str());
  std::printf("GET /outputs: %.0f requests per second\n%s", rate,
              wrk.out.c_str());
  EXPECT_GT(rate, 0.0);
  EXPECT_EQ(wrk.out.find("Non-2xx"), std::string::npos) << wrk.out;
  EXPECT_EQ(wrk.out.find("Socket errors"), std::string::npos) << wrk.out;
  HttpReply after = sendRequest(service.port(), "GET", "/outputs");
  EXPECT_EQ(after.status, 200);
  EXPECT_EQ(after.body, before.body);
  service.stop();
  EXPECT_EQ(service.log(), "");
}

TEST(ServiceLoadTest, KeepsServingThroughFaultyClients) {
  TestDir bin, tmp;
  bin.writeScript(
      "typst",
      "[ \"$1\" = fonts ] && { echo 'Noto Sans'; exit 0; }\n"
      "case \"$(cat \"$2\")\" in *Fail*) echo boom >&2; exit 1;; esac\n"
      "{ printf '%%PDF-1.7 fake\\n'; cat \"$2\"; } > \"$3\"\n");
  // Some sixty connections of one address at once: the per-client cap is
  // shown elsewhere and stays out of the way here.
  ServiceProcess service(ServiceOptions{bin.path() + ":/usr/bin:/bin",
                                        tmp.path(),
                                        {"-max-conns-per-client", "128"},
                                        ""});
  ASSERT_TRUE(service.ready()) << service.log();
  const std::string good = R"({"basics": {"name": "Ada"}})";
  const std::string failing = R"({"basics": {"name": "Fail"}})";
  const std::string type =
      "multipart/form-data; boundary=" + std::string(kBoundary);
  const int port = service.port();

  // Clients that leave mid-upload, a half-sent upload that stays open, and
  // idle connections, all while the ordinary requests below run.
  std::vector<int> held;
  std::string head =
      "POST /render HTTP/1.1\r\nHost: x\r\nContent-Type: " + type +
      "\r\nContent-Length: 5000000\r\n\r\n" +
      multipartBody({{"file", std::string(100000, 'x'), true}})
          .substr(0, 50000);
  for (int i = 0; i < 8; ++i) sendAndLeave(port, head);
  int half_open = openIdleConnection(port);
  ASSERT_GE(half_open, 0);
  ASSERT_GT(write(half_open, head.data(), head.size()), 0);
  for (int i = 0; i < 8; ++i) held.push_back(openIdleConnection(port));

  struct Kind {
    std::function<HttpReply()> send;
    int status;
  };
  const Kind kinds[] = {
      {[&] { return postForm(port, "/render", resumeForm(good)); }, 200},
      {[&] { return postForm(port, "/render", resumeForm(failing)); }, 500},
      {[&] { return postForm(port, "/render", resumeForm("")); }, 400},
      {[&] { return postForm(port, "/render", resumeForm("{")); }, 400},
      {[&] {
         return sendRequest(port, "POST", "/render", {{"Content-Type", type}},
                            "--" + std::string(kBoundary) + "\r\nbroken");
       },
       400},
      {[&] { return sendRequest(port, "GET", "/render"); }, 405},
      {[&] { return sendRequest(port, "GET", "/outputs"); }, 200},
  };
  std::vector<std::future<HttpReply>> replies;
  std::vector<int> wanted;
  for (int round = 0; round < 6; ++round) {
    for (const Kind& kind : kinds) {
      replies.push_back(std::async(std::launch::async, kind.send));
      wanted.push_back(kind.status);
    }
  }
  for (size_t i = 0; i < replies.size(); ++i) {
    SCOPED_TRACE(i);
    HttpReply reply = replies[i].get();
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.status, wanted[i]);
  }
  close(half_open);
  for (int fd : held) close(fd);
  HttpReply last = postForm(port, "/render", resumeForm(good));
  EXPECT_EQ(last.status, 200);
  EXPECT_EQ(tmp.listing(), "");
  service.stop();
  // Six rounds of three logged failures (the empty upload and the GET log
  // nothing),
  // and the library's word on each client that left mid-request.
  std::vector<std::string> log = messagesOf(service.log());
  std::map<std::string, int> counts;
  for (const std::string& line : log) {
    counts[std::regex_replace(line, std::regex(":.*"), "")]++;
  }
  // The typesetter's message is not logged: it may quote the résumé.
  EXPECT_EQ(counts.count("typst command responded"), 0u);
  EXPECT_EQ(counts["error running typst"], 6);
  EXPECT_EQ(counts["error unmarshalling"], 6);
  EXPECT_EQ(counts["error getting form file"], 6);
}

}  // namespace
}  // namespace vitae
