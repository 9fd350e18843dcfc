#include "server/http.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>

#include "http_client.h"
#include "support/test_dir.h"

namespace vitae {
namespace {

// What a form route saw, as one text.
std::string describeForm(const Request& request) {
  std::string text = request.method + " " + request.path + "\n";
  for (const auto& [name, value] : request.query) {
    text += "query " + name + "=" + value + "\n";
  }
  for (const auto& [name, value] : request.form) {
    text += "form " + name + "=" + value + "\n";
  }
  for (const FilePart& part : request.files) {
    text += "file " + part.name() + " " + part.filename() + " " +
            std::to_string(part.size()) + (part.spilled() ? " spilled" : "") +
            "\n";
  }
  text += "status " + std::string(request.form_status
                                      ? "ok"
                                      : request.form_status.error().message());
  return text;
}

class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<Route> routes;
    routes.push_back({"/", [](const Request& r, Response& w) {
                        w.write("root " + r.method + " " + r.path);
                      }});
    routes.push_back({"/form",
                      [](const Request& r, Response& w) {
                        w.headers.push_back({"Content-Type", "text/x-form"});
                        w.write(describeForm(r));
                      },
                      true});
    routes.push_back({"/html", [](const Request&, Response& w) {
                        w.write("<html><body>hi</body></html>");
                      }});
    routes.push_back(
        {"/empty", [](const Request&, Response& w) { w.status = 400; }});
    routes.push_back({"/slow", [this](const Request&, Response& w) {
                        std::unique_lock<std::mutex> lock(mutex_);
                        slow_started_ = true;
                        cv_.notify_all();
                        cv_.wait(lock, [this] { return release_; });
                        w.write("slow done");
                      }});
    routes.push_back(
        {"/count", [this](const Request&, Response&) { ++handled_; }, true});
    server_ = std::make_unique<HttpServer>(std::move(routes));
    Status started = server_->start("127.0.0.1:0");
    ASSERT_TRUE(started) << started.error().message();
    port_ = server_->port();
  }

  std::unique_ptr<HttpServer> server_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool slow_started_ = false;
  bool release_ = false;
  std::atomic<int> handled_{0};
};

TEST_F(HttpTest, RoutesExactPathsElseRoot) {
  struct Case {
    std::string method, target, want;
  };
  const Case cases[] = {
      {"GET", "/", "root GET /"},
      {"GET", "/favicon.ico", "root GET /favicon.ico"},
      {"GET", "/html/", "root GET /html/"},
      {"POST", "/x?a=1", "root POST /x"},
      {"FOO", "/a%20b", "root FOO /a b"},
      {"GET", "/html", "<html><body>hi</body></html>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target);
    HttpReply reply = sendRequest(port_, c.method, c.target);
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, c.want);
  }
}

TEST_F(HttpTest, SniffsTheTypeOnlyWhenTheHandlerSetNone) {
  struct Case {
    std::string method, target;
    int status;
    std::string type;  // "-" for none
    std::string length;
  };
  const Case cases[] = {
      {"GET", "/html", 200, "text/html; charset=utf-8", "28"},
      {"GET", "/", 200, "text/plain; charset=utf-8", "10"},
      {"HEAD", "/html", 200, "text/html; charset=utf-8", "28"},
      {"GET", "/empty", 400, "-", "0"},
      {"POST", "/form", 200, "text/x-form", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target);
    HttpReply reply = sendRequest(port_, c.method, c.target);
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(
        reply.hasHeader("Content-Type") ? reply.header("Content-Type") : "-",
        c.type);
    if (!c.length.empty()) {
      EXPECT_EQ(reply.header("Content-Length"), c.length);
    }
  }
  HttpReply head = sendRequest(port_, "HEAD", "/html");
  EXPECT_EQ(head.body, "");
}

TEST_F(HttpTest, ParsesMultipartForms) {
  struct Case {
    std::string name;
    std::string target;
    std::vector<FormPart> parts;
    std::string want;
  };
  const Case cases[] = {
      {"fields and files",
       "/form",
       {{"a", "1"}, {"a", "2"}, {"file", "{}", true}, {"b", "x y"}},
       "POST /form\nform a=1\nform a=2\nform b=x y\n"
       "file file resume.json 2\nstatus ok"},
      {"query fields",
       "/form?a=q&c=%41",
       {{"a", "body"}},
       "POST /form\nquery a=q\nquery c=A\nform a=body\nstatus ok"},
      {"a file field without a file name is a plain field",
       "/form",
       {{"file", "{}"}},
       "POST /form\nform file={}\nstatus ok"},
      {"an empty file name is no file name",
       "/form",
       {{"file", "{}", true, ""}},
       "POST /form\nform file={}\nstatus ok"},
      {"empty file",
       "/form",
       {{"file", "", true}},
       "POST /form\nfile file resume.json 0\nstatus ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpReply reply = postForm(port_, c.target, c.parts);
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.body, c.want);
  }
}

TEST_F(HttpTest, FirstValuesComeFromTheQueryThenTheBody) {
  Request request;
  request.query = {{"a", "q1"}, {"a", "q2"}};
  request.form = {{"a", "f"}, {"b", "f1"}, {"b", "f2"}};
  EXPECT_EQ(request.formValue("a"), "q1");
  EXPECT_EQ(request.formValue("b"), "f1");
  EXPECT_EQ(request.formValue("c"), "");
  request.files.emplace_back("other", "x.json");
  EXPECT_EQ(request.formFile("file").error().message(), "http: no such file");
  request.form_status = Error("request Content-Type isn't multipart/form-data");
  EXPECT_EQ(request.formFile("other").error().message(),
            "request Content-Type isn't multipart/form-data");
}

TEST_F(HttpTest, ReportsBodiesThatAreNoMultipartForm) {
  const std::string type =
      "multipart/form-data; boundary=" + std::string(kBoundary);
  struct Case {
    std::string name;
    std::string method;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string want_status;
  };
  const Case cases[] = {
      {"no body",
       "GET",
       {},
       "",
       "request Content-Type isn't multipart/form-data"},
      {"url-encoded",
       "POST",
       {{"Content-Type", "application/x-www-form-urlencoded"}},
       "a=1",
       "request Content-Type isn't multipart/form-data"},
      {"no boundary",
       "POST",
       {{"Content-Type", "multipart/form-data"}},
       "x",
       "no multipart boundary param in Content-Type"},
      {"cut short",
       "POST",
       {{"Content-Type", type}},
       multipartBody({{"file", std::string(1000, 'x'), true}}).substr(0, 300),
       "multipart: malformed body"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpReply reply = sendRequest(port_, c.method, "/form", c.headers, c.body);
    ASSERT_TRUE(reply.ok) << reply.error;
    std::string body = reply.body;
    EXPECT_EQ(body.substr(body.rfind("status ") + 7), c.want_status) << body;
  }
}

TEST_F(HttpTest, LargeUploadsSpillIntoAFileThatDisappears) {
  TestDir temp;
  ScopedEnv tmpdir("TMPDIR", temp.path());
  std::string big(kFormMemoryBytes + 1000, 'j');
  std::vector<Route> routes;
  std::string seen;
  bool content_matches = false;
  routes.push_back({"/",
                    [&](const Request& r, Response& w) {
                      seen = describeForm(r);
                      content_matches = r.files.size() == 2 &&
                                        r.files[0].read() == "small" &&
                                        r.files[1].read() == big;
                      w.write(temp.listing().empty() ? "no names" : "names");
                    },
                    true});
  HttpServer server(std::move(routes),
                    ServerLimits{.max_body_bytes = 2 * kFormMemoryBytes});
  ASSERT_TRUE(server.start("127.0.0.1:0"));
  HttpReply reply = postForm(server.port(), "/",
                             {{"small", "small", true}, {"big", big, true}});
  ASSERT_TRUE(reply.ok) << reply.error;
  EXPECT_EQ(seen, "POST /\nfile small resume.json 5\nfile big resume.json " +
                      std::to_string(big.size()) + " spilled\nstatus ok");
  EXPECT_TRUE(content_matches);
  EXPECT_EQ(reply.body, "no names");
  EXPECT_EQ(temp.listing(), "");
}

TEST_F(HttpTest, AClientThatLeavesMidUploadReachesNoHandler) {
  int before = handled_;
  std::string raw =
      "POST /count HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; "
      "boundary=" +
      std::string(kBoundary) + "\r\nContent-Length: 1000000\r\n\r\n" +
      multipartBody({{"file", std::string(5000, 'x'), true}}).substr(0, 2000);
  sendAndLeave(port_, raw);
  HttpReply next = sendRequest(port_, "GET", "/");
  ASSERT_TRUE(next.ok) << next.error;
  EXPECT_EQ(next.body, "root GET /");
  EXPECT_EQ(handled_, before);
}

TEST_F(HttpTest, ASlowRequestHoldsUpNoOther) {
  auto slow = std::async(std::launch::async,
                         [this] { return sendRequest(port_, "GET", "/slow"); });
  {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return slow_started_; });
  }
  // Idle connections that never send anything hold only their own thread.
  std::vector<int> idle;
  for (int i = 0; i < 20; ++i) idle.push_back(openIdleConnection(port_));
  HttpReply quick = sendRequest(port_, "GET", "/html");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    release_ = true;
    cv_.notify_all();
  }
  for (int fd : idle) close(fd);
  ASSERT_TRUE(quick.ok) << quick.error;
  EXPECT_EQ(quick.body, "<html><body>hi</body></html>");
  HttpReply done = slow.get();
  EXPECT_EQ(done.body, "slow done");
}

TEST(HttpListenTest, ReportsListenFailures) {
  HttpServer first({{"/", [](const Request&, Response&) {}}});
  ASSERT_TRUE(first.start("127.0.0.1:0"));
  const std::string busy = "127.0.0.1:" + std::to_string(first.port());
  struct Case {
    std::string address, want;
  };
  const Case cases[] = {
      {busy, "listen tcp " + busy + ": bind: address already in use"},
      {"8080", "listen tcp: address 8080: missing port in address"},
      {"127.0.0.1:http", "listen tcp: address 127.0.0.1:http: invalid port"},
      {"127.0.0.1:70000", "listen tcp: address 127.0.0.1:70000: invalid port"},
      {"a:b:1", "listen tcp: address a:b:1: too many colons in address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    HttpServer second({{"/", [](const Request&, Response&) {}}});
    Status started = second.start(c.address);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message(), c.want);
  }
}

}  // namespace
}  // namespace vitae
