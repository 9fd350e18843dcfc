// The service's limits, each shown against the real program on loopback:
// a flood of idle connections, a typst run past its time limit or whose
// client has gone, a gigabyte announced as an upload, 65 posts at once, and
// SIGTERM in the middle of work. Each test is bounded to seconds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>
#include <thread>

#include "http_client.h"
#include "service_process.h"
#include "support/test_dir.h"

namespace vitae {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const char kResume[] =
    R"({"basics": {"name": "Ada Lovelace"},
        "work": [{"company": "Engines Ltd", "position": "Analyst",
                  "startDate": "2015-01-01", "endDate": "current"}]})";

// The output and limit fields come with the file, whose last member marks it as an upload.
std::vector<FormPart> resumeForm(const std::string& resume = kResume) {
  return {{"output", "Typst"}, {"limit", "on"}, {"file", resume, true}};
}

// A typst stand-in: "fonts" lists one font, "compile" runs `compile`.
std::string fakeTypst(std::string_view compile) {
  // The service also runs typst to list fonts, so that call must answer and exit before the
  // compile part, which would otherwise hang or write to a missing argument.
  return "[ \"$1\" = fonts ] && { echo 'Noto Sans'; exit 0; }\n" +
         std::string(compile) + "\n";
}

// $2 is the input and $3 the output. The doubled %% is printf's escape, so the file starts with
// "%PDF-", which the tests look for.
const char kQuickCompile[] =
    "{ printf '%%PDF-1.7 fake\\n'; cat \"$2\"; } > \"$3\"";

// Whether `pid` has ended (gone, or a zombie nobody has reaped yet).
bool hasEnded(pid_t pid) {
  // The state letter follows the command name, which stands in parentheses and may itself hold a
  // ")". Searching from the right finds the true end: in "12 (a) b) Z 1" the last ")" is followed
  // by a space and then Z, two places on.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  size_t paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() &&
         text[paren + 2] == 'Z';
}

// A file that does not exist yet yields an empty list, which lets waitForPids poll before the
// script has written anything.
std::vector<pid_t> pidsIn(const std::string& path) {
  std::ifstream in(path);
  std::vector<pid_t> pids;
  pid_t pid;
  while (in >> pid) pids.push_back(pid);
  return pids;
}

// Waits up to `bound` for `path` to name `count` processes.
std::vector<pid_t> waitForPids(const std::string& path, size_t count,
                               std::chrono::milliseconds bound = 10s) {
  // Running out of time is not reported; the caller gets whatever is there and must check the size
  // itself.
  auto deadline = Clock::now() + bound;
  while (pidsIn(path).size() < count && Clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  return pidsIn(path);
}

bool allEndWithin(const std::vector<pid_t>& pids,
                  std::chrono::milliseconds bound) {
  // An empty list counts as ended at once, so the tests assert the number of pids before calling
  // this.
  auto deadline = Clock::now() + bound;
  for (;;) {
    bool all = true;
    for (pid_t pid : pids) all = all && hasEnded(pid);
    if (all) return true;
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
}

// The value of the metric `name`, asked for from the address `source`.
std::string metric(int port, const std::string& name,
                   std::string_view source = "127.0.0.1") {
  std::string body =
      sendRawFrom(
          source, port,
          "GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
          .body;
  std::smatch m;
  // The newline on both sides makes the name match a whole line, so comment lines and longer names
  // that contain it are passed over. No match gives "", which differs from a metric that is "0".
  if (!std::regex_search(body, m, std::regex("\n" + name + " ([0-9.]+)\n"))) {
    return "";
  }
  return m[1].str();
}

// A typst whose compile starts a helper and waits: both write their
// process ids to "pids" beside the script, so that a test can see them
// end.
const char kHangingCompile[] =
    "d=$(dirname \"$0\"); sleep 300 & echo $! >> \"$d/pids\"; "
    "echo $$ >> \"$d/pids\"; wait";

TEST(ServiceLimitsTest, IdleFloodFromOneClientLocksNoOtherOut) {
  constexpr int kIdle = 1100;
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_max < kIdle + 200) {
    GTEST_SKIP() << "needs " << kIdle + 200 << " descriptors";
  }
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  TestDir bin, tmp;
  bin.writeScript("typst", fakeTypst(kQuickCompile));
  ServiceProcess service(ServiceOptions{bin.path() + ":/usr/bin:/bin",
                                        tmp.path(),
                                        {"-max-conns-per-client", "64"},
                                        ""});
  ASSERT_TRUE(service.ready()) << service.log();
  // The readiness probe's connection, from the flood's address, must have
  // been noticed closed first, or the flood gets one place less.
  auto settled = Clock::now() + 10s;
  while (metric(service.port(), "vitae_connections_open", "127.0.0.2") != "1" &&
         Clock::now() < settled) {
  }
  std::vector<int> idle;
  for (int i = 0; i < kIdle; ++i) {
    int fd = openIdleConnectionFrom("127.0.0.1", service.port());
    ASSERT_GE(fd, 0) << i;
    idle.push_back(fd);
  }
  // Another client gets its PDF at once.
  auto began = Clock::now();
  std::string raw =
      "POST /render HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
      "Content-Type: multipart/form-data; boundary=" +
      std::string(kBoundary) + "\r\nContent-Length: ";
  std::string body = multipartBody(resumeForm());
  HttpReply reply =
      sendRawFrom("127.0.0.2", service.port(),
                  raw + std::to_string(body.size()) + "\r\n\r\n" + body);
  auto took = Clock::now() - began;
  ASSERT_TRUE(reply.ok) << reply.error;
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body.substr(0, 5), "%PDF-");
  EXPECT_LT(took, 5s);
  // The flood holds no more than its share: the connections past it were
  // answered 503 and closed.
  // (The count may lag a moment behind connections that have just closed.)
  std::string open;
  auto deadline = Clock::now() + 5s;
  do {
    open = metric(service.port(), "vitae_connections_open", "127.0.0.2");
  } while (open != "65" && Clock::now() < deadline);
  EXPECT_EQ(open, "65");  // the 64 of the flood and this question
  char buffer[512];
  ssize_t n = recv(idle.back(), buffer, sizeof buffer, 0);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buffer, 12), "HTTP/1.1 503");
  for (int fd : idle) close(fd);
  service.stop();
  EXPECT_EQ(service.log(), "");
}

TEST(ServiceLimitsTest, TypstPastItsLimitIsKilledAndAnswered) {
  TestDir bin, tmp;
  bin.writeScript("typst", fakeTypst(kHangingCompile));
  ServiceProcess service(ServiceOptions{bin.path() + ":/usr/bin:/bin",
                                        tmp.path(),
                                        {"-typeset-timeout", "1s"},
                                        ""});
  ASSERT_TRUE(service.ready()) << service.log();
  auto began = Clock::now();
  HttpReply reply = postForm(service.port(), "/render", resumeForm());
  auto took = Clock::now() - began;
  ASSERT_TRUE(reply.ok) << reply.error;
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.body,
            "Typesetting took longer than 1 s and was stopped. The résumé may "
            "hold a construct that never ends.\n");
  EXPECT_LT(took, 5s);
  // The script records its helper's pid and then its own. Both must end: killing only the shell
  // would leave the sleep of 300 s running.
  std::vector<pid_t> pids = pidsIn(bin.path() + "/pids");
  ASSERT_EQ(pids.size(), 2u);
  EXPECT_TRUE(allEndWithin(pids, 2s)) << "typst or its helper still runs";
  // The killed run must also leave nothing behind in the service's temporary folder.
  EXPECT_EQ(tmp.listing(), "");
  // A timeout counts in both metrics, as a timeout and as a failure.
  EXPECT_EQ(metric(service.port(), "vitae_typeset_timeouts_total"), "1");
  EXPECT_EQ(metric(service.port(), "vitae_typeset_failures_total"), "1");
  service.stop();
  EXPECT_EQ(service.logMessages(),
            std::vector<std::string>{"error running typst: typst: timed out "
                                     "after 1s"});
}

TEST(ServiceLimitsTest, HangingDocumentsDoNotTieUpTheRealTypst) {
  std::string typst = realTypst();
  if (typst.empty()) GTEST_SKIP() << "tools/typst is not installed";
  TestDir bin, tmp;
  // The link puts the real program under the name "typst" in the folder that comes first in the
  // service's PATH.
  ASSERT_EQ(symlink(typst.c_str(), (bin.path() + "/typst").c_str()), 0);
  ServiceProcess service(ServiceOptions{bin.path() + ":/usr/bin:/bin",
                                        tmp.path(),
                                        {"-typeset-timeout", "3s"},
                                        ""});
  ASSERT_TRUE(service.ready()) << service.log();
  // With mark-up in fields on, this name is Typst code that computes for
  // hours. More of them than typst keeps compilers for.
  const std::string hanging =
      R"({"basics": {"name": "#for i in range(100000) { for j in )"
      R"(range(100000) { } }"}})";
  std::vector<std::future<HttpReply>> posts;
  for (int i = 0; i < 5; ++i) {
    posts.push_back(std::async(std::launch::async, [&] {
      std::vector<FormPart> form = resumeForm(hanging);
      // Without this field the name would not be run as code, and the post would not hang.
      form.insert(form.begin(), {"markup", "on"});
      return postForm(service.port(), "/render", form);
    }));
  }
  for (auto& post : posts) {
    HttpReply reply = post.get();
    EXPECT_EQ(reply.status, 500);
    // rfind with position 0 tests only for a prefix, so the rest of the message is left open.
    EXPECT_EQ(reply.body.rfind("Typesetting took longer than 3 s", 0), 0u)
        << reply.body;
  }
  // The compiles were abandoned with their clients: an ordinary résumé is
  // typeset at once.
  HttpReply next = postForm(service.port(), "/render", resumeForm());
  EXPECT_EQ(next.status, 200) << next.body;
  EXPECT_EQ(next.body.substr(0, 5), "%PDF-");
  EXPECT_EQ(tmp.listing(), "");
}

TEST(ServiceLimitsTest, TypstEndsWhenItsClientGoesAway) {
  TestDir bin, tmp;
  bin.writeScript("typst", fakeTypst(kHangingCompile));
  ServiceProcess service(
      ServiceOptions{bin.path() + ":/usr/bin:/bin", tmp.path(), {}, ""});
  ASSERT_TRUE(service.ready()) << service.log();
  std::string body = multipartBody(resumeForm());
  // A bare socket is used because postForm waits for the reply, and here the test has to hang up
  // in the middle of the run.
  int fd = openIdleConnection(service.port());
  std::string raw =
      "POST /render HTTP/1.1\r\nHost: x\r\nContent-Type: "
      "multipart/form-data; boundary=" +
      std::string(kBoundary) +
      "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  ASSERT_EQ(send(fd, raw.data(), raw.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(raw.size()));
  // Both pids must be there before the close; otherwise the client might go before typst has
  // started, and the test would show nothing.
  std::vector<pid_t> pids = waitForPids(bin.path() + "/pids", 2);
  ASSERT_EQ(pids.size(), 2u);
  close(fd);
  EXPECT_TRUE(allEndWithin(pids, 3s)) << "typst outlived its client";
  auto deadline = Clock::now() + 5s;
  // The folder may be cleared a moment after the processes end, so it is polled and not checked
  // once.
  while (!tmp.listing().empty() && Clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(tmp.listing(), "");
  service.stop();
}

TEST(ServiceLimitsTest, AGigabyteUploadIsRefusedBeforeItIsRead) {
  TestDir bin, tmp;
  bin.writeScript("typst", fakeTypst(kQuickCompile));
  ServiceProcess service(
      ServiceOptions{bin.path() + ":/usr/bin:/bin", tmp.path(), {}, ""});
  ASSERT_TRUE(service.ready()) << service.log();
  ASSERT_EQ(postForm(service.port(), "/render", resumeForm()).status, 200);
  long before = peakMemoryKib(service.pid());
  // The headers announce a gigabyte, and none of it is sent before the
  // answer: a service that read the body first would wait for it, and end
  // with a 408 when it does not come.
  std::string head =
      "POST /render HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; "
      "boundary=" +
      std::string(kBoundary) + "\r\nContent-Length: 1073741824\r\n\r\n";
  int fd = openIdleConnection(service.port());
  ASSERT_GE(fd, 0);
  HttpReply reply = requestOn(fd, head);
  ASSERT_TRUE(reply.ok) << reply.error;
  EXPECT_EQ(reply.status, 413);
  EXPECT_EQ(reply.body,
            "The upload is too large: this service takes at most 5 MiB per "
            "request.\n");
  // Then 64 KiB of it follow, no more, as from a client that sends on
  // without reading an early answer.
  std::string start =
      multipartBody({{"file", std::string(70000, 'x'), true}}).substr(0, 65536);
  EXPECT_EQ(send(fd, start.data(), start.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(start.size()));
  close(fd);
  // The refused gigabyte cost nothing.
  long after_refusal = peakMemoryKib(service.pid());
  EXPECT_LT(after_refusal - before, 2 * 1024);
  // Just below the cap is taken (and is no JSON): held once, then decoded.
  std::string almost(5 * 1024 * 1024 - 4096, ' ');
  HttpReply large = postForm(service.port(), "/render", resumeForm(almost));
  EXPECT_EQ(large.status, 400);
  long after = peakMemoryKib(service.pid());
  RecordProperty("peak_growth_kib", std::to_string(after - before));
  std::printf(
      "service peak memory: %ld KiB before, %ld KiB after the "
      "refusal, %ld KiB after a 5 MiB upload\n",
      before, after_refusal, after);
  EXPECT_LT(after - before, 40 * 1024);
  EXPECT_EQ(tmp.listing(), "");
  service.stop();
}

TEST(ServiceLimitsTest, SixtyFivePostsAtOnceWaitOrGet503NeverAReset) {
  TestDir bin, tmp;
  // Each run notes how many runs it saw at once.
  bin.writeScript(
      "typst",
      fakeTypst("d=$(dirname \"$0\"); mkdir -p \"$d/running\"; "
                "touch \"$d/running/$$\"; ls \"$d/running\" | wc -l >> "
                "\"$d/seen\"; sleep 0.2; rm \"$d/running/$$\"; " +
                std::string(kQuickCompile)));
  // Four slots and sixteen places take 20 of the 65 posts. The 20 s wait is far longer than five
  // rounds of short runs, so those queued should not time out.
  ServiceProcess service(ServiceOptions{
      bin.path() + ":/usr/bin:/bin",
      tmp.path(),
      {"-max-renders", "4", "-render-queue", "16", "-queue-wait", "20s"},
      ""});
  ASSERT_TRUE(service.ready()) << service.log();
  constexpr int kPosts = 65;
  std::vector<std::future<HttpReply>> posts;
  for (int i = 0; i < kPosts; ++i) {
    posts.push_back(std::async(std::launch::async, [&] {
      return postForm(service.port(), "/render", resumeForm());
    }));
  }
  int made = 0, busy = 0;
  for (int i = 0; i < kPosts; ++i) {
    SCOPED_TRACE(i);
    HttpReply reply = posts[i].get();
    ASSERT_TRUE(reply.ok) << reply.error;  // an answer, never a reset
    if (reply.status == 200) {
      ++made;
      EXPECT_EQ(reply.body.substr(0, 5), "%PDF-");
    } else {
      ++busy;
      EXPECT_EQ(reply.status, 503);
      EXPECT_FALSE(reply.header("Retry-After").empty());
    }
  }
  // Four run and sixteen wait: at least twenty get their PDF.
  EXPECT_GE(made, 20);
  EXPECT_EQ(made + busy, kPosts);
  int most = 0;
  std::ifstream seen(bin.path() + "/seen");
  // The highest count seen by a run must stay within -max-renders; at least 1 proves that the
  // script did record something.
  for (int n; seen >> n;) most = std::max(most, n);
  EXPECT_GE(most, 1);
  EXPECT_LE(most, 4);
  EXPECT_EQ(tmp.listing(), "");
  service.stop();
}

TEST(ServiceLimitsTest, SigtermFinishesTheTenPostsInFlight) {
  TestDir bin, tmp;
  bin.writeScript("typst",
                  fakeTypst("d=$(dirname \"$0\"); echo $$ >> \"$d/pids\"; "
                            "sleep 1; " +
                            std::string(kQuickCompile)));
  // Ten slots let the ten posts run together, so none is still queued when the signal comes.
  ServiceProcess service(ServiceOptions{
      bin.path() + ":/usr/bin:/bin", tmp.path(), {"-max-renders", "10"}, ""});
  ASSERT_TRUE(service.ready()) << service.log();
  // A connection kept open to ask for health while the service drains.
  int kept = openIdleConnection(service.port());
  ASSERT_EQ(requestOn(kept, "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n").body,
            "ok\n");
  std::vector<std::future<HttpReply>> posts;
  for (int i = 0; i < 10; ++i) {
    posts.push_back(std::async(std::launch::async, [&] {
      return postForm(service.port(), "/render", resumeForm());
    }));
  }
  // Ten pids mean ten compiles have begun, so the signal finds all the posts in flight.
  ASSERT_EQ(waitForPids(bin.path() + "/pids", 10).size(), 10u);
  auto began = Clock::now();
  kill(service.pid(), SIGTERM);
  // The signal takes a moment to arrive; until then health is still fine.
  HttpReply health;
  // Up to 500 tries with 10 ms between them give the signal about 5 s. The loop stops at the first
  // answer that is not 200, or when the connection fails, and the checks below tell the two apart.
  for (int tries = 0; tries < 500; ++tries) {
    health = requestOn(kept, "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
    if (!health.ok || health.status != 200) break;
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(health.status, 503);
  EXPECT_EQ(health.body, "draining\n");
  // The draining answer also ends the kept connection, so the client knows not to send more on it.
  EXPECT_EQ(health.header("Connection"), "close");
  close(kept);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    HttpReply reply = posts[i].get();
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.status, 200);
  }
  // The exit is waited for only after the ten replies are in; status 0 marks a shutdown by signal
  // as a normal end.
  EXPECT_EQ(service.waitForExit(), 0);
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      Clock::now() - began);
  RecordProperty("shutdown_ms", std::to_string(took.count()));
  std::printf("shutdown with 10 requests in flight: %lld ms\n",
              static_cast<long long>(took.count()));
  EXPECT_LT(took, 10s);
  EXPECT_EQ(tmp.listing(), "");
  EXPECT_EQ(service.log(), "");
}

TEST(ServiceLimitsTest, SigtermPastTheGraceEndsTypstAndCleansUp) {
  TestDir bin, tmp;
  bin.writeScript("typst", fakeTypst(kHangingCompile));
  ServiceProcess service(ServiceOptions{
      bin.path() + ":/usr/bin:/bin", tmp.path(), {"-grace", "500ms"}, ""});
  ASSERT_TRUE(service.ready()) << service.log();
  std::vector<std::future<HttpReply>> posts;
  for (int i = 0; i < 3; ++i) {
    posts.push_back(std::async(std::launch::async, [&] {
      return postForm(service.port(), "/render", resumeForm());
    }));
  }
  std::vector<pid_t> pids = waitForPids(bin.path() + "/pids", 6);
  ASSERT_EQ(pids.size(), 6u);
  kill(service.pid(), SIGTERM);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    HttpReply reply = posts[i].get();
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(reply.body,
              "The service is shutting down. Please try again in a moment.\n");
  }
  EXPECT_EQ(service.waitForExit(), 0);
  EXPECT_TRUE(allEndWithin(pids, 2s)) << "typst outlived the service";
  EXPECT_EQ(tmp.listing(), "");
  EXPECT_EQ(service.logMessages(),
            (std::vector<std::string>{
                "shutting down: the grace period is over, stopping 3 requests",
                "error running typst: typst: cancelled",
                "error running typst: typst: cancelled",
                "error running typst: typst: cancelled"}));
  // The drain's own line counts what it waits for.
  EXPECT_EQ(service.lifecycleMessages(),
            (std::vector<std::string>{
                "listening on 127.0.0.1:" + std::to_string(service.port()),
                "shutting down: waiting up to 500ms for 3 requests in flight",
                "stopped"}));
}

TEST(ServiceLimitsTest, SigtermEndsByTheGraceAndAnswersAnUploadStillArriving) {
  TestDir bin, tmp;
  bin.writeScript("typst", fakeTypst(kHangingCompile));
  ServiceProcess service(ServiceOptions{bin.path() + ":/usr/bin:/bin",
                                        tmp.path(),
                                        {"-grace", "3s", "-drain-notice", "1s"},
                                        ""});
  ASSERT_TRUE(service.ready()) << service.log();
  auto post = std::async(std::launch::async, [&] {
    return postForm(service.port(), "/render", resumeForm());
  });
  ASSERT_EQ(waitForPids(bin.path() + "/pids", 2).size(), 2u);
  // An upload that has sent its headers and part of its body.
  int upload = openIdleConnection(service.port());
  std::string head =
      "POST /render HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; "
      "boundary=" +
      std::string(kBoundary) + "\r\nContent-Length: 100000\r\n\r\n";
  std::string part = multipartBody(resumeForm()).substr(0, 100);
  ASSERT_EQ(send(upload, (head + part).data(), head.size() + part.size(),
                 MSG_NOSIGNAL),
            static_cast<ssize_t>(head.size() + part.size()));
  auto began = Clock::now();
  kill(service.pid(), SIGTERM);
  const std::string shutting_down =
      "The service is shutting down. Please try again in a moment.\n";
  HttpReply cut = requestOn(upload, "");
  close(upload);
  ASSERT_TRUE(cut.ok) << cut.error;
  EXPECT_EQ(cut.status, 503);
  EXPECT_EQ(cut.body, shutting_down);
  HttpReply stopped = post.get();
  ASSERT_TRUE(stopped.ok) << stopped.error;
  EXPECT_EQ(stopped.status, 503);
  EXPECT_EQ(stopped.body, shutting_down);
  EXPECT_EQ(service.waitForExit(), 0);
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      Clock::now() - began);
  RecordProperty("shutdown_ms", std::to_string(took.count()));
  std::printf("shutdown with -grace 3s and work that outlasts it: %lld ms\n",
              static_cast<long long>(took.count()));
  EXPECT_GE(took, 3s);
  EXPECT_LT(took, 4500ms);  // the grace and a small margin
  EXPECT_EQ(tmp.listing(), "");
}

TEST(ServiceLimitsTest, CtrlCSkipsTheDrainNotice) {
  TestDir bin, tmp;
  bin.writeScript("typst", fakeTypst(kQuickCompile));
  ServiceProcess service(ServiceOptions{
      bin.path() + ":/usr/bin:/bin", tmp.path(), {"-drain-notice", "30s"}, ""});
  ASSERT_TRUE(service.ready()) << service.log();
  auto began = Clock::now();
  kill(service.pid(), SIGINT);
  EXPECT_EQ(service.waitForExit(), 0);
  EXPECT_LT(Clock::now() - began, 20s);  // far less than the notice
  EXPECT_EQ(service.log(), "");
}

}  // namespace
}  // namespace vitae
