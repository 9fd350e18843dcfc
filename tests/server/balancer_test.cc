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

TEST(BalancerTest, DrainingOneOfTwoInstancesFailsNoRequest) {
  if (access("/usr/sbin/nginx", X_OK) != 0) {
    GTEST_SKIP() << "nginx is not installed";
  }
  TestDir bin, tmp_a, tmp_b, prefix;
  bin.writeScript("typst",
                  "[ \"$1\" = fonts ] && { echo 'Noto Sans'; exit 0; }\n"
                  "sleep 0.2; { printf '%%PDF-1.7 fake\\n'; cat \"$2\"; } > "
                  "\"$3\"\n");
  // The script's folder comes first in the search path, so it is found before an installed typst.
  // Each instance has its own temporary folder, so leftovers can be traced to one of them.
  ServiceProcess a(
      ServiceOptions{bin.path() + ":/usr/bin:/bin", tmp_a.path(), {}, ""});
  ServiceProcess b(
      ServiceOptions{bin.path() + ":/usr/bin:/bin", tmp_b.path(), {}, ""});
  ASSERT_TRUE(a.ready() && b.ready()) << a.log() << b.log();

  // nginx's workers may run as another user: its folders are open to all.
  mkdir((prefix.path() + "/temp").c_str(), 0777);
  // The mode given to mkdir() is cut by the umask, 0777 becoming 0755 under 022, so it is set
  // again here.
  chmod((prefix.path() + "/temp").c_str(), 0777);
  chmod(prefix.path().c_str(), 0777);
  int port = freePort();
  std::string config = prefix.writeFile(
      "nginx.conf", nginxConfig(prefix.path(), port, {a.port(), b.port()}));
  // With "daemon off;" nginx stays in the foreground and runProcess() does not return until it
  // ends, so it needs its own thread.
  auto balancer = std::async(std::launch::async, [&] {
    return runProcess("/usr/sbin/nginx",
                      {"-p", prefix.path(), "-c", config, "-e",
                       prefix.path() + "/error.log", "-g", "daemon off;"},
                      StderrMode::Capture);
  });
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!canConnect(port) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(canConnect(port)) << "nginx did not start";

  const std::string resume = R"({"basics": {"name": "Ada Lovelace"}})";
  std::atomic<bool> running{true};
  std::atomic<int> answered{0};
  std::vector<std::future<std::vector<std::string>>> clients;
  // Each client sends its next request as soon as the last is answered. Failures are collected and
  // handed back through the future, to be reported on the main thread.
  for (int i = 0; i < 8; ++i) {
    clients.push_back(std::async(std::launch::async, [&] {
      std::vector<std::string> failures;
      // The flag is looked at only between requests, so one under way is still finished and
      // judged.
      while (running) {
        HttpReply reply = postForm(port, "/render", {{"file", resume, true}});
        if (!reply.ok || reply.status != 200 ||
            reply.body.substr(0, 5) != "%PDF-") {
          failures.push_back(reply.ok ? std::to_string(reply.status) + " " +
                                            reply.body
                                      : reply.error);
        }
        ++answered;
      }
      return failures;
    }));
  }
  std::this_thread::sleep_for(1500ms);
  int before_drain = answered;
  kill(a.pid(), SIGTERM);
  EXPECT_EQ(a.waitForExit(), 0);
  // Traffic goes on after the first instance has exited, so the second must carry it alone.
  std::this_thread::sleep_for(1500ms);
  // This must come before get() below, which would otherwise wait forever for clients that never
  // stop.
  running = false;
  size_t failed = 0;
  for (auto& client : clients) {
    for (const std::string& failure : client.get()) {
      ADD_FAILURE() << failure;
      ++failed;
    }
  }
  std::ifstream pid_file(prefix.path() + "/nginx.pid");
  pid_t nginx_pid = 0;
  pid_file >> nginx_pid;
  // SIGQUIT makes nginx finish its work and exit, which lets the balancer's future complete. The
  // check matters because kill() with pid 0 would signal the test's own process group.
  if (nginx_pid > 0) kill(nginx_pid, SIGQUIT);
  ProcessOutput ended = balancer.get();
  EXPECT_TRUE(ended.status) << ended.err;
  std::printf("%d requests through nginx, %d before the drain, %zu failed\n",
              answered.load(), before_drain, failed);
  // Eight clients at 0.2 seconds a render can finish about 56 requests in 1.5 seconds, so more
  // than 8 leaves room for a slow machine.
  EXPECT_GT(before_drain, 8);
  EXPECT_GT(answered, before_drain + 8);  // instance b carried on
  // Neither instance may leave temporary files behind, not even the one that was told to stop
  // while rendering.
  EXPECT_EQ(tmp_a.listing(), "");
  EXPECT_EQ(tmp_b.listing(), "");
  b.stop();
  EXPECT_EQ(a.log() + b.log(), "");
}

}  // namespace
}  // namespace vitae
