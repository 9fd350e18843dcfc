// What waiting and misbehaving connections cost the real program, on
// loopback only: ten thousand connections that send nothing or trickle
// from a hundred addresses, clients slower than the deadlines, requests
// whose headers frame their body wrongly, and clients that send a whole
// refused body before they read. Each test is bounded to seconds.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <regex>
#include <thread>

#include "http_client.h"
#include "service_process.h"
#include "support/files.h"
#include "support/test_dir.h"

namespace vitae {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The raw POST of the example résumé as a form.
std::string examplePost() {
  // Built on the first call and kept, so the example is read from disk once and does not weigh on
  // later timings. Connection: close asks the service to end the connection after its answer.
  static const std::string raw = [] {
    std::string body = multipartBody(
        {{"output", "Typst"},
         {"file", fileText(sourcePath("examples/resume.json")), true}});
    return "POST /render HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
           "Content-Type: multipart/form-data; boundary=" +
           std::string(kBoundary) +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
  }();
  return raw;
}

struct Timed {
  HttpReply reply;
  std::chrono::milliseconds took;
};

Timed timedPdf(int port) {
  auto began = Clock::now();
  HttpReply reply = sendRawFrom("127.0.0.200", port, examplePost());
  return {reply, std::chrono::duration_cast<std::chrono::milliseconds>(
                     Clock::now() - began)};
}

// Sorts its own copy. The list must not be empty; of five times it gives the third, of an even
// number the upper of the middle two.
std::chrono::milliseconds median(std::vector<std::chrono::milliseconds> all) {
  std::sort(all.begin(), all.end());
  return all[all.size() / 2];
}

// A line of /proc/<pid>/status, such as "VmRSS" or "Threads", as a number.
long procStatus(pid_t pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The colon keeps a key from matching a longer one that begins the same. stol skips the
    // padding and stops before the unit, so VmRSS comes out in KiB.
    if (line.rfind(key + ":", 0) == 0)
      return std::stol(line.substr(key.size() + 1));
  }
  return -1;
}

std::string metric(int port, const std::string& name) {
  std::string body =
      sendRawFrom(
          "127.0.0.200", port,
          "GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
          .body;
  std::smatch m;
  // The line breaks on both sides pin a whole line, so help lines and samples with labels do not
  // match. The name becomes part of the pattern and must hold no special characters. Without a
  // match the result is empty, which the polling loops below take as not there yet.
  if (!std::regex_search(body, m, std::regex("\n" + name + " ([0-9.]+)\n"))) {
    return "";
  }
  return m[1].str();
}

bool raiseDescriptorLimit(rlim_t want) {
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  // Raising the hard limit takes privileges, so the soft limit goes up to the hard one, and a hard
  // limit that is too low is reported as failure.
  if (files.rlim_max < want) return false;
  files.rlim_cur = files.rlim_max;
  return setrlimit(RLIMIT_NOFILE, &files) == 0;
}

// Sends one byte of `text` to each of `fds` every `every`, until `stop`.
std::thread trickle(const std::vector<int>& fds, std::string text,
                    std::chrono::milliseconds every, std::atomic<bool>& stop) {
  // The list and the flag are captured by reference: both must outlive the thread, so the caller
  // has to set stop and join first. The text is copied.
  return std::thread([&fds, text, every, &stop] {
    for (size_t i = 0; !stop; ++i) {
      // MSG_NOSIGNAL keeps a connection that the service has closed from ending the test with
      // SIGPIPE, and MSG_DONTWAIT keeps one full socket from holding up the others. Errors are
      // ignored, since being cut off is expected here.
      for (int fd : fds) {
        (void)send(fd, &text[i % text.size()], 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      }
      // Sleeps in slices of 50 ms, 40 of them for a wait of 2 s, so that stop is noticed soon and
      // join() returns quickly.
      for (auto waited = 0ms; waited < every && !stop; waited += 50ms) {
        std::this_thread::sleep_for(50ms);
      }
    }
  });
}

TEST(ServiceConnectionsTest, TenThousandWaitingConnectionsLeaveAPdfPrompt) {
  constexpr int kAddresses = 100, kPerAddress = 100;
  // Room for 10,000 sockets and 1000 more. The limit is raised before the service starts, because
  // a child process inherits it and the service holds the other end of each connection.
  if (!raiseDescriptorLimit(kAddresses * kPerAddress + 1000)) {
    GTEST_SKIP() << "needs " << kAddresses * kPerAddress + 1000
                 << " descriptors";
  }
  TestDir bin, tmp;
  ASSERT_TRUE(provideTypst(bin.path()));
  // Deadlines far off, so that the crowd is still there when measured.
  ServiceProcess service(
      ServiceOptions{bin.path() + ":/usr/bin:/bin",
                     tmp.path(),
                     {"-header-timeout", "2m", "-idle-timeout", "120s"},
                     ""});
  ASSERT_TRUE(service.ready()) << service.log();
  ASSERT_EQ(timedPdf(service.port()).reply.status, 200);  // typst warmed up
  std::vector<std::chrono::milliseconds> idle_times, loaded_times;
  for (int i = 0; i < 5; ++i)
    idle_times.push_back(timedPdf(service.port()).took);
  // Read after the renders above, so that threads started for them already count in the baseline.
  long idle_threads = procStatus(service.pid(), "Threads");
  long idle_rss = procStatus(service.pid(), "VmRSS");

  // From 127.0.0.1 to 127.0.0.100: one connection of each hundred
  // trickles the start of a request, the rest send nothing.
  std::vector<int> waiting, trickling;
  for (int a = 1; a <= kAddresses; ++a) {
    std::string source = "127.0.0." + std::to_string(a);
    for (int i = 0; i < kPerAddress; ++i) {
      int fd = openIdleConnectionFrom(source, service.port());
      ASSERT_GE(fd, 0) << source << " #" << i;
      (i == 0 ? trickling : waiting).push_back(fd);
    }
  }
  std::atomic<bool> stop{false};
  // The text holds no blank line, not even when it starts over, so these heads are never complete.
  // At a byte every 2 s its 41 bytes last 82 s.
  std::thread slowloris = trickle(
      trickling, "GET / HTTP/1.1\r\nHost: x\r\nX-Slow: abcdefgh", 2s, stop);
  std::string open;
  auto deadline = Clock::now() + 60s;
  // The kernel completes a connect before the service accepts it, so the count may lag behind the
  // loop above; it is asked for until it fits or 60 s have passed.
  do {
    open = metric(service.port(), "vitae_connections_open");
  } while (open != "10001" && Clock::now() < deadline);
  EXPECT_EQ(open, "10001");  // the crowd and the question

  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    Timed pdf = timedPdf(service.port());
    ASSERT_TRUE(pdf.reply.ok) << pdf.reply.error;
    EXPECT_EQ(pdf.reply.status, 200);
    EXPECT_EQ(pdf.reply.body.substr(0, 5), "%PDF-");
    EXPECT_LT(pdf.took, 5s);
    loaded_times.push_back(pdf.took);
  }
  // Measured while the crowd is still connected. VmHWM is the highest resident size so far, so a
  // short peak during a render counts too.
  long rss = procStatus(service.pid(), "VmRSS");
  long peak = procStatus(service.pid(), "VmHWM");
  long threads = procStatus(service.pid(), "Threads");
  stop = true;
  // The thread has to end before the sockets are closed: a freed descriptor number can be given
  // out again, and the trickle would then write into something else.
  slowloris.join();
  std::printf(
      "PDF median %lld ms on an idle service, %lld ms beside 10,000 waiting "
      "connections; service memory %ld KiB idle, %ld KiB loaded (peak %ld "
      "KiB); threads %ld idle, %ld loaded\n",
      static_cast<long long>(median(idle_times).count()),
      static_cast<long long>(median(loaded_times).count()), idle_rss, rss, peak,
      idle_threads, threads);
  RecordProperty("pdf_idle_ms", std::to_string(median(idle_times).count()));
  RecordProperty("pdf_loaded_ms", std::to_string(median(loaded_times).count()));
  RecordProperty("loaded_rss_kib", std::to_string(rss));
  RecordProperty("loaded_threads", std::to_string(threads));
  // The values are in KiB, so the bound is 200 MiB.
  EXPECT_LT(peak, 200 * 1024);
  // Waiting costs no thread: as many as on an idle service.
  EXPECT_LE(threads, idle_threads + 2);
  for (int fd : waiting) close(fd);
  for (int fd : trickling) close(fd);
  service.stop();
  // Checked after the stop, when the shutdown too has had its chance to log a message or to leave
  // a temporary file behind.
  EXPECT_EQ(service.log(), "");
  EXPECT_EQ(tmp.listing(), "");
}

TEST(ServiceConnectionsTest, SlowClientsAreAnswered408AtTheirDeadlines) {
  TestDir bin, tmp;
  ASSERT_TRUE(provideTypst(bin.path()));
  // Short deadlines keep the test to seconds. The least upload rate of 1KiB is far above the one
  // byte a second that the slow bodies send.
  ServiceProcess service(
      ServiceOptions{bin.path() + ":/usr/bin:/bin",
                     tmp.path(),
                     {"-header-timeout", "2s", "-body-timeout", "2s",
                      "-min-upload-rate", "1KiB"},
                     ""});
  ASSERT_TRUE(service.ready()) << service.log();
  // Slowloris: a byte of the headers every second, from twenty addresses;
  // beside them, a body that comes a byte a second.
  std::vector<int> heads, bodies;
  for (int i = 0; i < 200; ++i) {
    int fd = openIdleConnectionFrom("127.0.1." + std::to_string(1 + i % 20),
                                    service.port());
    ASSERT_GE(fd, 0);
    heads.push_back(fd);
  }
  for (int i = 0; i < 5; ++i) {
    int fd = openIdleConnectionFrom("127.0.2.1", service.port());
    ASSERT_GE(fd, 0);
    // A complete head moves the connection on to the deadline for bodies, which has a text of its
    // own. At a byte a second the announced 100,000 bytes cannot come in time.
    std::string head =
        "POST /render HTTP/1.1\r\nHost: x\r\nContent-Type: "
        "multipart/form-data; "
        "boundary=" +
        std::string(kBoundary) + "\r\nContent-Length: 100000\r\n\r\n";
    ASSERT_EQ(send(fd, head.data(), head.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(head.size()));
    bodies.push_back(fd);
  }
  std::atomic<bool> stop{false};
  std::thread slow_heads =
      trickle(heads, "GET / HTTP/1.1\r\nHost: x\r\nX-Slow: abc", 1s, stop);
  std::thread slow_bodies = trickle(bodies, "xyz", 1s, stop);
  // Meanwhile an ordinary client is served at once.
  Timed pdf = timedPdf(service.port());
  EXPECT_EQ(pdf.reply.status, 200);
  EXPECT_LT(pdf.took, 5s);

  // Reads until the service closes the connection. A time-out or an error, -1, ends the loop as
  // well, and parseOneAnswer() then judges whatever has come.
  auto answerOf = [](int fd) {
    std::string answer;
    char buffer[4096];
    for (;;) {
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);  // blocks until closed
      if (n <= 0) break;
      answer.append(buffer, static_cast<size_t>(n));
    }
    return parseOneAnswer(answer);
  };
  for (int fd : heads) {
    // Bounds each recv to 20 s, so that a connection the service leaves open gives a wrong count
    // instead of a test that hangs.
    timeval bound{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
  }
  for (int fd : bodies) {
    timeval bound{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
  }
  int answered_heads = 0, answered_bodies = 0;
  // The trickle still runs meanwhile, so the 408 has to reach a client that goes on sending.
  // Reading one socket after the other loses nothing, as answers wait in the sockets' buffers.
  for (int fd : heads) {
    HttpReply reply = answerOf(fd);
    if (reply.ok && reply.status == 408 &&
        reply.body == "The request's headers came too slowly.\n") {
      ++answered_heads;
    }
  }
  for (int fd : bodies) {
    HttpReply reply = answerOf(fd);
    if (reply.ok && reply.status == 408 &&
        reply.body == "The upload came too slowly.\n") {
      ++answered_bodies;
    }
  }
  stop = true;
  slow_heads.join();
  slow_bodies.join();
  EXPECT_EQ(answered_heads, 200);
  EXPECT_EQ(answered_bodies, 5);
  for (int fd : heads) close(fd);
  for (int fd : bodies) close(fd);
  // (The count may lag a moment behind connections that have just closed.)
  std::string open;
  auto deadline = Clock::now() + 10s;
  // The 1 waited for is the connection that asks.
  do {
    open = metric(service.port(), "vitae_connections_open");
  } while (open != "1" && Clock::now() < deadline);
  EXPECT_EQ(open, "1");
  service.stop();
  EXPECT_EQ(service.log(), "");
  EXPECT_EQ(tmp.listing(), "");
}

TEST(ServiceConnectionsTest, MalformedFramingGetsExactlyOneAnswer) {
  TestDir bin, tmp;
  ASSERT_TRUE(provideTypst(bin.path()));
  ServiceProcess service(
      ServiceOptions{bin.path() + ":/usr/bin:/bin", tmp.path(), {}, ""});
  ASSERT_TRUE(service.ready()) << service.log();
  const std::string post =
      "POST /render HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; "
      "boundary=" +
      std::string(kBoundary) + "\r\n";
  const std::string malformed = "The request is malformed: ";
  const std::string too_large =
      "The upload is too large: this service takes at most 5 MiB per "
      "request.\n";
  struct Case {
    std::string name, headers;
    int status;
    std::string body;
  };
  // The cap of 5 MiB is 5,242,880 bytes, so 5242881 is the first length past it. The row of nines
  // does not fit 64 bits but is still a number, hence 413 and not 400.
  const Case cases[] = {
      {"letters after the digits", "Content-Length: 12abc\r\n", 400,
       malformed + "its length is not a number.\n"},
      {"a huge length", "Content-Length: 99999999999999999999999999\r\n", 413,
       too_large},
      {"just past the cap", "Content-Length: 5242881\r\n", 413, too_large},
      {"a length and chunked encoding",
       "Content-Length: 12\r\nTransfer-Encoding: chunked\r\n", 400,
       malformed + "it gives a length and chunked encoding.\n"},
      {"two lengths", "Content-Length: 12\r\nContent-Length: 13\r\n", 400,
       malformed + "it gives two different lengths.\n"},
      {"spaces inside", "Content-Length: 1 2\r\n", 400,
       malformed + "its length is not a number.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Twelve bytes follow the head, as many as some rows announce. They must not be read as
    // another request, or a second answer would come after the first.
    std::string raw =
        exchangeRaw(service.port(), post + c.headers + "\r\nhello world!");
    HttpReply reply = parseOneAnswer(raw);
    ASSERT_TRUE(reply.ok) << reply.error << "\n" << raw;
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body, c.body);
  }
  service.stop();
  EXPECT_EQ(service.log(), "");
}

TEST(ServiceConnectionsTest,
     EarlyAnswersReachAClientThatSendsItsWholeBodyFirst) {
  TestDir bin, tmp;
  ASSERT_TRUE(provideTypst(bin.path()));
  ServiceProcess service(
      ServiceOptions{bin.path() + ":/usr/bin:/bin", tmp.path(), {}, ""});
  ASSERT_TRUE(service.ready()) << service.log();
  // Six MiB, over the five the service takes, sent whole before reading,
  // as most HTTP libraries do.
  std::string body = multipartBody({{"file", std::string(6 << 20, ' '), true}});
  std::string raw =
      "POST /render HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; "
      "boundary=" +
      std::string(kBoundary) +
      "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  // Closing a socket with unread bytes makes TCP reset the connection, and a client still busy
  // sending could lose the 413 that way. The answer has to survive until the client has sent its 6
  // MiB and begins to read.
  HttpReply reply = sendRaw(service.port(), raw);
  ASSERT_TRUE(reply.ok) << reply.error;
  EXPECT_EQ(reply.status, 413);
  EXPECT_EQ(reply.body,
            "The upload is too large: this service takes at most 5 MiB per "
            "request.\n");
  service.stop();
  EXPECT_EQ(tmp.listing(), "");
}

}  // namespace
}  // namespace vitae
