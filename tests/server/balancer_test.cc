// The service is stateless, so instances behind a load balancer take any
// request: two instances behind Debian's nginx, one of them stopped with
// SIGTERM in the middle of steady traffic, and not one request fails.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "http_client.h"
#include "service_process.h"
#include "support/test_dir.h"
#include "system/process.h"

namespace vitae {
namespace {

using namespace std::chrono_literals;

// An nginx in the foreground with its own prefix, balancing over
// `upstreams`. A refused or reset connection is retried on the other
// instance; that is safe for "/render", which changes nothing on the
// server.
std::string nginxConfig(const std::string& prefix, int port,
                        const std::vector<int>& upstreams) {
  // One "server" line for each port, all placed inside the upstream block below.
  std::string servers;
  for (int upstream : upstreams) {
    servers += "    server 127.0.0.1:" + std::to_string(upstream) + ";\n";
  }
  // The pid file, log and temporary folders all lie under the prefix, so nginx needs none of the
  // system's own. Without non_idempotent, nginx would not pass a POST on to the other instance
  // once it had been sent; http_503 also moves on a request that an instance turns away with that
  // status.
  return "worker_processes 1;\n"
         "pid " +
         prefix +
         "/nginx.pid;\n"
         "error_log " +
         prefix +
         "/error.log warn;\n"
         "events { worker_connections 256; }\n"
         "http {\n"
         "  access_log off;\n"
         "  client_body_temp_path " +
         prefix +
         "/temp/body;\n"
         "  proxy_temp_path " +
         prefix +
         "/temp/proxy;\n"
         "  fastcgi_temp_path " +
         prefix +
         "/temp/fastcgi;\n"
         "  uwsgi_temp_path " +
         prefix +
         "/temp/uwsgi;\n"
         "  scgi_temp_path " +
         prefix +
         "/temp/scgi;\n"
         "  client_max_body_size 6m;\n"
         "  client_body_buffer_size 1m;\n"
         "  upstream vitae {\n" +
         servers +
         "  }\n"
         "  server {\n"
         "    listen 127.0.0.1:" +
         std::to_string(port) +
         ";\n"
         "    location / {\n"
         "      proxy_pass http://vitae;\n"
         "      proxy_next_upstream error timeout http_503 non_idempotent;\n"
         "      proxy_next_upstream_tries 3;\n"
         "    }\n"
         "  }\n"
         "}\n";
}

// nginx in the foreground over `upstreams`, on a port of its own; stopped
// (and its exit checked) when the object goes.
class Balancer {
 public:
  explicit Balancer(const std::vector<int>& upstreams) {
    // nginx's workers may run as another user: its folders are open to all.
    mkdir((prefix_.path() + "/temp").c_str(), 0777);
    chmod((prefix_.path() + "/temp").c_str(), 0777);
    chmod(prefix_.path().c_str(), 0777);
    port_ = freePort();
    std::string config = prefix_.writeFile(
        "nginx.conf", nginxConfig(prefix_.path(), port_, upstreams));
    running_ = std::async(std::launch::async, [this, config] {
      return runProcess("/usr/sbin/nginx",
                        {"-p", prefix_.path(), "-c", config, "-e",
                         prefix_.path() + "/error.log", "-g", "daemon off;"},
                        StderrMode::Capture);
    });
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!canConnect(port_) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
  }
  ~Balancer() {
    std::ifstream pid_file(prefix_.path() + "/nginx.pid");
    pid_t nginx_pid = 0;
    pid_file >> nginx_pid;
    if (nginx_pid > 0) kill(nginx_pid, SIGQUIT);
    ProcessOutput ended = running_.get();
    EXPECT_TRUE(ended.status) << ended.err;
  }
  int port() const { return port_; }

 private:
  TestDir prefix_;
  int port_ = 0;
  std::future<ProcessOutput> running_;
};

// Clients posting a résumé through the balancer until stopped; each
// answer that is not a PDF is kept as a failure.
class SteadyTraffic {
 public:
  SteadyTraffic(int port, int clients) {
    for (int i = 0; i < clients; ++i) {
      clients_.push_back(std::async(std::launch::async, [this, port] {
        std::vector<std::string> failures;
        const std::string resume = R"({"basics": {"name": "Ada Lovelace"}})";
        while (running_) {
          HttpReply reply = postForm(port, "/render", {{"file", resume, true}});
          if (!reply.ok || reply.status != 200 ||
              reply.body.substr(0, 5) != "%PDF-") {
            failures.push_back(reply.ok ? std::to_string(reply.status) + " " +
                                              reply.body
                                        : reply.error);
          }
          ++answered_;
        }
        return failures;
      }));
    }
  }
  int answered() const { return answered_; }
  // Stops the clients and returns their failures.
  std::vector<std::string> stop() {
    running_ = false;
    std::vector<std::string> all;
    for (auto& client : clients_) {
      for (const std::string& failure : client.get()) all.push_back(failure);
    }
    return all;
  }

 private:
  std::atomic<bool> running_{true};
  std::atomic<int> answered_{0};
  std::vector<std::future<std::vector<std::string>>> clients_;
};

const char kSlowTypst[] =
    "[ \"$1\" = fonts ] && { echo 'Noto Sans'; exit 0; }\n"
    "sleep 0.2; { printf '%%PDF-1.7 fake\\n'; cat \"$2\"; } > \"$3\"\n";

TEST(BalancerTest, DrainingOneOfTwoInstancesFailsNoRequest) {
  if (access("/usr/sbin/nginx", X_OK) != 0) {
    GTEST_SKIP() << "nginx is not installed";
  }
  TestDir bin, tmp_a, tmp_b;
  bin.writeScript("typst", kSlowTypst);
  ServiceProcess a(
      ServiceOptions{bin.path() + ":/usr/bin:/bin", tmp_a.path(), {}, ""});
  ServiceProcess b(
      ServiceOptions{bin.path() + ":/usr/bin:/bin", tmp_b.path(), {}, ""});
  ASSERT_TRUE(a.ready() && b.ready()) << a.log() << b.log();
  int answered = 0, before_drain = 0;
  size_t failed = 0;
  {
    Balancer balancer({a.port(), b.port()});
    ASSERT_TRUE(canConnect(balancer.port())) << "nginx did not start";
    SteadyTraffic traffic(balancer.port(), 8);
    std::this_thread::sleep_for(1500ms);
    before_drain = traffic.answered();
    kill(a.pid(), SIGTERM);
    EXPECT_EQ(a.waitForExit(), 0);
    std::this_thread::sleep_for(1500ms);
    for (const std::string& failure : traffic.stop()) {
      ADD_FAILURE() << failure;
      ++failed;
    }
    answered = traffic.answered();
  }
  std::printf("%d requests through nginx, %d before the drain, %zu failed\n",
              answered, before_drain, failed);
  EXPECT_GT(before_drain, 8);
  EXPECT_GT(answered, before_drain + 8);  // instance b carried on
  EXPECT_EQ(tmp_a.listing(), "");
  EXPECT_EQ(tmp_b.listing(), "");
  b.stop();
  EXPECT_EQ(a.log() + b.log(), "");
}

// A balancer's health check opens a new connection each time. During the
// drain notice it finds the draining instance answering 503 while traffic
// still flows; only then are connections refused, and the instance is gone
// by the end of its grace, with no request failed.
TEST(BalancerTest, HealthChecksOnNewConnectionsSeeTheDrainBeforeRefusals) {
  if (access("/usr/sbin/nginx", X_OK) != 0) {
    GTEST_SKIP() << "nginx is not installed";
  }
  TestDir bin, tmp_a, tmp_b;
  bin.writeScript("typst", kSlowTypst);
  ServiceProcess a(ServiceOptions{bin.path() + ":/usr/bin:/bin",
                                  tmp_a.path(),
                                  {"-drain-notice", "2s", "-grace", "4s"},
                                  ""});
  ServiceProcess b(
      ServiceOptions{bin.path() + ":/usr/bin:/bin", tmp_b.path(), {}, ""});
  ASSERT_TRUE(a.ready() && b.ready()) << a.log() << b.log();
  Balancer balancer({a.port(), b.port()});
  ASSERT_TRUE(canConnect(balancer.port())) << "nginx did not start";
  SteadyTraffic traffic(balancer.port(), 8);

  // What each check found, in order: "ok", "draining" or "refused".
  std::vector<std::string> seen;
  std::atomic<bool> checking{true};
  std::thread health([&] {
    while (checking) {
      HttpReply reply = sendRequest(a.port(), "GET", "/healthz");
      std::string what = !reply.ok             ? "refused"
                         : reply.status == 200 ? "ok"
                         : reply.status == 503 && reply.body == "draining\n"
                             ? "draining"
                             : std::to_string(reply.status);
      if (seen.empty() || seen.back() != what) seen.push_back(what);
      std::this_thread::sleep_for(50ms);
    }
  });
  std::this_thread::sleep_for(1s);
  auto began = std::chrono::steady_clock::now();
  kill(a.pid(), SIGTERM);
  EXPECT_EQ(a.waitForExit(), 0);
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - began);
  std::this_thread::sleep_for(300ms);
  checking = false;
  health.join();
  std::vector<std::string> failures = traffic.stop();
  for (const std::string& failure : failures) ADD_FAILURE() << failure;
  EXPECT_EQ(seen, (std::vector<std::string>{"ok", "draining", "refused"}));
  std::printf("drain of an instance under traffic: exit after %lld ms\n",
              static_cast<long long>(took.count()));
  RecordProperty("drain_exit_ms", std::to_string(took.count()));
  EXPECT_GE(took, 2s);           // the notice
  EXPECT_LT(took, 4s + 1500ms);  // the grace and a small margin
  EXPECT_EQ(tmp_a.listing(), "");
  b.stop();
  EXPECT_EQ(a.log() + b.log(), "");
}

}  // namespace
}  // namespace vitae
