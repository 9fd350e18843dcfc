/*
 * Runs real HttpServer instances on loopback and checks what comes back over plain sockets:
 * routing, form parsing, limits, timeouts and draining. Two fixtures hold a server and its port:
 * HttpTest starts one with default limits in SetUp, while HttpLimitsTest leaves it to each test to
 * call start() with its own limits before anything else. Requests go out through the helpers of
 * http_client.h, or byte by byte where timing matters. Handlers run on other threads than the
 * test, so what they share with it is guarded by a mutex, atomic, or read only after the answer
 * has arrived.
 */
#include "server/http.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "http_client.h"
#include "support/test_dir.h"

namespace vitae {
namespace {

// What a form route saw, as one text.
std::string describeForm(const Request& request) {
  // The text has a fixed order: method and path, query, form fields, files, status. Fields and
  // files sit in separate lists of the request, so an upload of a, file, b is described as a, b,
  // file.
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
  // The status comes last and without a newline, so a test can take everything after the last
  // "status " as the message.
  text += "status " + std::string(request.form_status
                                      ? "ok"
                                      : request.form_status.error().message());
  return text;
}

// The routes capture this fixture, and gtest builds a new one for each test, so the flags and the
// counter start afresh every time.
class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<Route> routes;
    routes.push_back({"/", [](const Request& r, Response& w) {
                        w.write("root " + r.method + " " + r.path);
                      }});
    // The third member, true here, asks for the body to be read as a form before the handler runs,
    // which then finds form, files and form_status filled in.
    routes.push_back({"/form",
                      [](const Request& r, Response& w) {
                        // A type that sniffing would not produce, so a test can tell that the
                        // handler's own choice was kept.
                        w.headers.push_back({"Content-Type", "text/x-form"});
                        w.write(describeForm(r));
                      },
                      true});
    routes.push_back({"/html", [](const Request&, Response& w) {
                        w.write("<html><body>hi</body></html>");
                      }});
    // Sets a status and writes nothing, which is the case where the answer has no content to
    // sniff.
    routes.push_back(
        {"/empty", [](const Request&, Response& w) { w.status = 400; }});
    // Reports that it has started, then blocks until the test sets release_. The wait gives up
    // mutex_ while it sleeps; otherwise the test could never take the lock to release it.
    routes.push_back({"/slow", [this](const Request&, Response& w) {
                        std::unique_lock<std::mutex> lock(mutex_);
                        slow_started_ = true;
                        cv_.notify_all();
                        cv_.wait(lock, [this] { return release_; });
                        w.write("slow done");
                      }});
    // Counts the requests that get as far as a handler. It reads forms, so an upload has to arrive
    // before the count goes up.
    routes.push_back(
        {"/count", [this](const Request&, Response&) { ++handled_; }, true});
    server_ = std::make_unique<HttpServer>(std::move(routes));
    // Port 0 lets the system pick a free port, which port() then reports, so tests running side by
    // side don't collide. If the start fails, the fatal assertion in SetUp keeps the test body
    // from running.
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
  // Atomic because it is raised on a server thread and read on the test's thread without mutex_.
  std::atomic<int> handled_{0};
};

// A route matches the whole path or not at all: "/html/" is not "/html" and falls back to "/". The
// path a handler sees is decoded and has no query, so "/a%20b" arrives as "/a b" and "/x?a=1" as
// "/x". An unknown method such as FOO is passed on like the others.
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

// The lengths are those of the bodies: "root GET /" has 10 bytes and the html page 28. HEAD must
// give the same type and length as GET although no body follows. An empty length in the table
// means that it isn't checked.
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
    // header() returns "" for an absent header as well as for an empty one, so hasHeader() is
    // asked first to tell "no type" apart.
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

// Whether a part is a file depends on its file name, not on its field name: without one, or with
// an empty one, it lands among the form fields. Repeated names are kept in order, and query fields
// stay apart from body fields of the same name. In "file file resume.json 2" the second word is
// the field name and 2 the size of "{}".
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

// Works on a Request filled in by hand, with no connection involved. "a" is in both lists and
// gives "q1", the first query value; "b" is only in the body and gives "f1"; "c" is nowhere and
// gives "".
TEST_F(HttpTest, FirstValuesComeFromTheQueryThenTheBody) {
  Request request;
  request.query = {{"a", "q1"}, {"a", "q2"}};
  request.form = {{"a", "f"}, {"b", "f1"}, {"b", "f2"}};
  EXPECT_EQ(request.formValue("a"), "q1");
  EXPECT_EQ(request.formValue("b"), "f1");
  EXPECT_EQ(request.formValue("c"), "");
  request.files.emplace_back("other", "x.json");
  EXPECT_EQ(request.formFile("file").error().message(), "http: no such file");
  // A failed form outranks the lookup: "other" is in files by now, yet formFile() must return the
  // parse error rather than the part.
  request.form_status = Error("request Content-Type isn't multipart/form-data");
  EXPECT_EQ(request.formFile("other").error().message(),
            "request Content-Type isn't multipart/form-data");
}

// A body that can't be read as a form doesn't stop the request: the handler still runs, answers
// 200, and finds the reason in form_status.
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
  // In the last case the content alone has 1000 bytes, so the first 300 bytes of the body can't
  // reach the closing boundary. The Content-Length is that of the shortened body, so the request
  // is whole as HTTP and only the multipart data is broken.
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
    // Adding 7 skips "status " itself and leaves just the message.
    EXPECT_EQ(body.substr(body.rfind("status ") + 7), c.want_status) << body;
  }
}

// The small file stays in memory while the big one, 1000 bytes over kFormMemoryBytes, goes to a
// file under TMPDIR. That file must have no name in the directory even while the handler reads
// from it, so nothing is left behind however the request ends.
TEST_F(HttpTest, LargeUploadsSpillIntoAFileThatDisappears) {
  TestDir temp;
  // Points temporary files at a directory of this test's own, where a listing shows nothing but
  // what the server put there.
  ScopedEnv tmpdir("TMPDIR", temp.path());
  std::string big(kFormMemoryBytes + 1000, 'j');
  std::vector<Route> routes;
  std::string seen;
  bool content_matches = false;
  // The content is compared inside the handler, while the request and its spilled file still
  // exist. The handler holds references to the locals above; the server is declared after them and
  // so is destroyed before them.
  routes.push_back({"/",
                    [&](const Request& r, Response& w) {
                      seen = describeForm(r);
                      content_matches = r.files.size() == 2 &&
                                        r.files[0].read() == "small" &&
                                        r.files[1].read() == big;
                      w.write(temp.listing().empty() ? "no names" : "names");
                    },
                    true});
  // Twice the memory limit leaves room for the big file, the small one and the multipart framing,
  // so the body cap doesn't get in the way.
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

// The head promises 1000000 bytes, but only 2000 follow before the client closes. A partial form
// must not be handed to the handler, so handled_ stays as it was, and the server must go on
// serving others.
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

// One request sits in its handler and twenty connections stay silent while "/html" is asked for.
// The quick answer has to arrive before release_ is set, which shows that it waited for none of
// them.
TEST_F(HttpTest, ASlowRequestHoldsUpNoOther) {
  auto slow = std::async(std::launch::async,
                         [this] { return sendRequest(port_, "GET", "/slow"); });
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // Without this wait the quick request might be answered before the slow one had reached its
    // handler, and the test would prove nothing.
    cv_.wait(lock, [this] { return slow_started_; });
  }
  // Idle connections that never send anything hold only their own thread.
  std::vector<int> idle;
  for (int i = 0; i < 20; ++i) idle.push_back(openIdleConnection(port_));
  HttpReply quick = sendRequest(port_, "GET", "/html");
  {
    // The release comes before any assertion. A fatal one returns from the test, and the
    // destructor of a future from std::async waits for its task, so a handler still blocked would
    // hang the test instead of failing it.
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

// Needs no fixture: the first server only holds a port so that the second one finds it taken. The
// other addresses fail on their form: no colon, a port that isn't a number, one above 65535, and
// more than one colon.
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

// A server with small limits: "/" answers "hello", "/form" reads forms and
// counts the parts, "/sleep" works for a second and a half before it
// answers.
class HttpLimitsTest : public ::testing::Test {
 protected:
  // Called by each test before anything else, as server_ is null until then. Limits that a test
  // doesn't name keep their defaults.
  void start(ServerLimits limits) {
    std::vector<Route> routes;
    routes.push_back(
        {"/", [](const Request&, Response& w) { w.write("hello"); }});
    routes.push_back({"/form",
                      [](const Request& r, Response& w) {
                        w.write(std::to_string(r.form.size() + r.files.size()) +
                                " parts");
                      },
                      true});
    routes.push_back({"/sleep", [](const Request&, Response& w) {
                        std::this_thread::sleep_for(
                            std::chrono::milliseconds(1500));
                        w.write("awake");
                      }});
    server_ = std::make_unique<HttpServer>(std::move(routes), limits);
    Status started = server_->start("127.0.0.1:0");
    ASSERT_TRUE(started) << started.error().message();
    port_ = server_->port();
  }

  // Waits (boundedly) until the server has noticed closed connections.
  void waitForConnections(size_t open) {
    // The server sees connections open and close on its own threads, a little after the client
    // does, so its count is polled every 10 ms. After ten seconds the loop gives up, and the
    // assertion then fails with the actual count.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server_->openConnections() != open &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(server_->openConnections(), open);
  }

  // Different loopback sources count as different clients for the limit per client. "Connection:
  // close" makes the server end the connection after the answer, which also frees its place.
  HttpReply getFrom(std::string_view source) {
    return sendRawFrom(
        source, port_,
        "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  }

  std::unique_ptr<HttpServer> server_;
  int port_ = 0;
};

// Whether the server closes `fd` within `bound`, reading nothing.
bool closedWithin(int fd, std::chrono::milliseconds bound) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(bound.count())) <= 0) return false;
  char byte;
  // End of stream makes the socket readable too, so recv decides: 0 is an orderly close and -1 a
  // reset, both counted as closed. A byte of data means that the server answered, and the result
  // is false.
  return recv(fd, &byte, 1, 0) <= 0;
}

TEST_F(HttpLimitsTest, ConnectionCapsAnswer503InsteadOfAReset) {
  start({.max_connections = 4, .max_connections_per_client = 2});
  const std::string per_client =
      "The service is busy: your address has as many connections open as it "
      "allows. Please try again in a moment.\n";
  const std::string total =
      "The service is busy: it has as many connections open as it allows. "
      "Please try again in a moment.\n";
  std::vector<int> held = {openIdleConnectionFrom("127.0.0.1", port_),
                           openIdleConnectionFrom("127.0.0.1", port_)};
  // Both held connections must be counted before the next one arrives, or the third might still
  // find a free place.
  waitForConnections(2);
  struct Step {
    std::string name, source;
    int status;
    std::string body;
  };
  const Step first[] = {
      {"third from one client", "127.0.0.1", 503, per_client},
      {"another client", "127.0.0.2", 200, "hello"},
  };
  for (const Step& step : first) {
    SCOPED_TRACE(step.name);
    HttpReply reply = getFrom(step.source);
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.status, step.status);
    EXPECT_EQ(reply.body, step.body);
    EXPECT_EQ(reply.header("Retry-After"), step.status == 503 ? "1" : "");
  }
  // The connections of the two steps above have to be gone first; otherwise they could use up
  // places meant for the two held next.
  waitForConnections(2);
  held.push_back(openIdleConnectionFrom("127.0.0.2", port_));
  held.push_back(openIdleConnectionFrom("127.0.0.3", port_));
  waitForConnections(4);
  HttpReply full = getFrom("127.0.0.4");
  ASSERT_TRUE(full.ok) << full.error;
  EXPECT_EQ(full.status, 503);
  EXPECT_EQ(full.body, total);
  for (int fd : held) close(fd);
  waitForConnections(0);
  HttpReply again = getFrom("127.0.0.1");
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body, "hello");
}

// The timeout of one second applies to waiting for the client, not to the time a handler takes.
// closedWithin() also requires that no answer comes first, so both the silent connection and the
// half request are closed without a word.
TEST_F(HttpLimitsTest, SilentConnectionsAreClosedButWorkIsNotSilence) {
  start({.idle_timeout = std::chrono::seconds(1)});
  int idle = openIdleConnection(port_);
  ASSERT_GE(idle, 0);
  EXPECT_TRUE(closedWithin(idle, std::chrono::seconds(5)));
  close(idle);
  // Half a request, then silence.
  int half = openIdleConnection(port_);
  ASSERT_GE(half, 0);
  ASSERT_GT(send(half, "GET / HTTP/1.1\r\nHo", 19, MSG_NOSIGNAL), 0);
  EXPECT_TRUE(closedWithin(half, std::chrono::seconds(5)));
  close(half);
  // A handler that works longer than the timeout still answers.
  HttpReply slow = sendRequest(port_, "GET", "/sleep");
  ASSERT_TRUE(slow.ok) << slow.error;
  EXPECT_EQ(slow.body, "awake");
  waitForConnections(0);
}

// The cap must hold whether or not the size is known beforehand. A declared length is refused from
// the head alone, with no body sent; a chunked body has to be counted as it arrives. For the
// number of parts, exactly 8 still pass and 9 don't.
TEST_F(HttpLimitsTest, OversizedBodiesAndFormsAre413) {
  start({.max_body_bytes = 4096, .max_form_parts = 8});
  const std::string type =
      "Content-Type: multipart/form-data; boundary=" + std::string(kBoundary) +
      "\r\n";
  const std::string too_large =
      "The upload is too large: this service takes at most 4096 bytes per "
      "request.\n";
  // The parts are empty, so the two forms test the count of parts and stay clear of the byte
  // limit.
  std::vector<FormPart> eight(8, FormPart{"x", ""});
  std::vector<FormPart> nine(9, FormPart{"x", ""});
  std::string chunked_body;
  // 3e8 is hexadecimal for 1000, so the ten chunks carry 10000 bytes against a cap of 4096.
  for (int i = 0; i < 10; ++i)
    chunked_body += "3e8\r\n" + std::string(1000, 'a') + "\r\n";
  chunked_body += "0\r\n\r\n";
  struct Case {
    std::string name, raw;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {"declared length over the cap, no body sent",
       "POST /form HTTP/1.1\r\nHost: x\r\n" + type +
           "Content-Length: 1073741824\r\n\r\n",
       413, too_large},
      {"chunked body over the cap",
       "POST /form HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + type +
           "Transfer-Encoding: chunked\r\n\r\n" + chunked_body,
       413, too_large},
      {"as many parts as allowed",
       "POST /form HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + type +
           "Content-Length: " + std::to_string(multipartBody(eight).size()) +
           "\r\n\r\n" + multipartBody(eight),
       200, "8 parts"},
      {"one part too many",
       "POST /form HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + type +
           "Content-Length: " + std::to_string(multipartBody(nine).size()) +
           "\r\n\r\n" + multipartBody(nine),
       413, "The form has too many parts: this service takes at most 8.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpReply reply = sendRaw(port_, c.raw);
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body, c.body);
  }
}

// Two readers that disagree on where a body ends would also disagree on where the next request
// begins, so conflicting lengths are refused. The same length given twice is no conflict: it
// counts as 3, which is what "abc" has.
TEST_F(HttpLimitsTest, AmbiguousLengthsAre400) {
  start({});
  const std::string head =
      "POST / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n";
  struct Case {
    std::string name, headers;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {"two different lengths", "Content-Length: 3\r\nContent-Length: 4\r\n",
       400, "The request is malformed: it gives two different lengths.\n"},
      {"the same length twice", "Content-Length: 3\r\nContent-Length: 3\r\n",
       200, "hello"},
      {"a length and chunked encoding",
       "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n", 400,
       "The request is malformed: it gives a length and chunked encoding.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The "\r\n" before "abc" is the empty line that ends the headers; each entry in the table
    // already ends its own last line.
    HttpReply reply = sendRaw(port_, head + c.headers + "\r\nabc");
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body, c.body);
  }
}

// Draining must let the slow request finish, still serve a connection opened earlier, and then
// leave nobody listening. With ten seconds of grace against 1.5 seconds of work, the callback for
// an expired grace must not run.
TEST_F(HttpLimitsTest, DrainFinishesRequestsInFlightAndAcceptsNoMore) {
  start({});
  int kept = openIdleConnection(port_);
  HttpReply before = requestOn(kept, "GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(before.ok) << before.error;
  // The client can have its answer before the server has counted the request as finished. If the
  // first loop didn't wait for zero, the second could mistake that old request for "/sleep" and
  // let the drain begin too early. Both loops share this deadline.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // That request is done with once the server has noted it.
  while (server_->requestsInFlight() != 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  auto slow = std::async(std::launch::async, [this] {
    return sendRequest(port_, "GET", "/sleep");
  });
  while (server_->requestsInFlight() == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  bool grace_expired = false;
  // drain() blocks until it is done, so it runs on its own thread while the test keeps using the
  // server.
  auto drained = std::async(std::launch::async, [&] {
    server_->drain(std::chrono::milliseconds(0), std::chrono::seconds(10),
                   [&] { grace_expired = true; });
  });
  while (!server_->draining())
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // An open connection is still served, and told that it will close.
  HttpReply during = requestOn(kept, "GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(during.body, "hello");
  // The request didn't ask for a close, and HTTP/1.1 keeps connections open by default, so this
  // header comes from the draining alone.
  EXPECT_EQ(during.header("Connection"), "close");
  HttpReply finished = slow.get();
  ASSERT_TRUE(finished.ok) << finished.error;
  EXPECT_EQ(finished.body, "awake");
  // Waiting for the drain to return comes before reading grace_expired, which its callback would
  // set, and before checking that the port is closed.
  drained.get();
  EXPECT_FALSE(grace_expired);
  EXPECT_FALSE(canConnect(port_));
  close(kept);
}

TEST_F(HttpLimitsTest, DrainEndsWorkThatOutlastsTheGrace) {
  start({});
  auto slow = std::async(std::launch::async, [this] {
    return sendRequest(port_, "GET", "/sleep");
  });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (server_->requestsInFlight() == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  bool grace_expired = false;
  // The grace of 100 ms runs out while the handler still has most of its 1.5 seconds of sleep
  // ahead, so the callback must be called.
  server_->drain(std::chrono::milliseconds(0), std::chrono::milliseconds(100),
                 [&] { grace_expired = true; });
  EXPECT_TRUE(grace_expired);
  // The handler was not interrupted (it has no way to be told), so its
  // answer still went out before the server stopped.
  EXPECT_EQ(slow.get().body, "awake");
}

// exchangeRaw() collects everything up to the close, and parseOneAnswer() fails if anything
// follows the first answer. So a second answer on the same connection is caught as well as a
// missing one.
TEST_F(HttpLimitsTest, EveryRequestGetsExactlyOneAnswer) {
  start({.max_body_bytes = 4096});
  const std::string post = "POST / HTTP/1.1\r\nHost: x\r\n";
  const std::string malformed = "The request is malformed: ";
  struct Case {
    std::string name, raw;
    int status;
    std::string body;
  };
  // The length past 64 bits is ten times 2^64 and would wrap around to 0, passing for a tiny body,
  // so it must be met with 413. "5, 6" in one header means the same as two headers. In the last
  // case the GET must stay unanswered: after an unreadable length nobody can say where the next
  // request starts.
  const Case cases[] = {
      {"a length with letters", post + "Content-Length: 12abc\r\n\r\nhello",
       400, malformed + "its length is not a number.\n"},
      {"a negative length", post + "Content-Length: -5\r\n\r\nhello", 400,
       malformed + "its length is not a number.\n"},
      {"a length past 64 bits",
       post + "Content-Length: 184467440737095516160\r\n\r\nhello", 413,
       "The upload is too large: this service takes at most 4096 bytes per "
       "request.\n"},
      {"a length and chunked encoding",
       post + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n"
              "5\r\nhello\r\n0\r\n\r\n",
       400, malformed + "it gives a length and chunked encoding.\n"},
      {"chunked encoding and a length",
       post + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\nhello",
       400, malformed + "it gives a length and chunked encoding.\n"},
      {"two lengths in one header", post + "Content-Length: 5, 6\r\n\r\nhello",
       400, malformed + "it gives two different lengths.\n"},
      {"an encoding but chunked", post + "Transfer-Encoding: gzip\r\n\r\nx",
       501, "This service takes no transfer encoding but chunked.\n"},
      {"a malformed chunk",
       post + "Transfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n", 400,
       malformed + "a chunk size is not hexadecimal.\n"},
      {"a folded header", post + "X: a\r\n b\r\nContent-Length: 1\r\n\r\nx",
       400, malformed + "a header line is folded onto the one before.\n"},
      {"headers past the limit",
       post + "X: " + std::string(40000, 'a') + "\r\n\r\n", 431,
       "The request's headers are too large: this service takes at most 16 "
       "KiB of them.\n"},
      {"no host", "GET / HTTP/1.1\r\n\r\n", 400,
       malformed + "it names no host.\n"},
      {"a request behind a refused one",
       post + "Content-Length: x\r\n\r\nGET / HTTP/1.1\r\nHost: x\r\n\r\n", 400,
       malformed + "its length is not a number.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string raw = exchangeRaw(port_, c.raw);
    HttpReply reply = parseOneAnswer(raw);
    ASSERT_TRUE(reply.ok) << reply.error << "\n" << raw;
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body, c.body);
    // None of these requests asks for a close. The server has to announce it and do it, since it
    // can't find its place in the stream any more.
    EXPECT_EQ(reply.header("Connection"), "close");
  }
}

// The client writes some 900 KiB before it reads anything. Closing a socket with unread input
// makes the system send a reset, which can destroy an answer already on its way, so the server
// must take in the rest of the body after it has decided to refuse.
TEST_F(HttpLimitsTest, EarlyAnswersReachAClientThatSendsItsWholeBodyFirst) {
  start({.max_body_bytes = 512 * 1024, .max_form_parts = 2});
  const std::string type =
      "Content-Type: multipart/form-data; boundary=" + std::string(kBoundary) +
      "\r\n";
  const std::string big(900 * 1024, 'x');
  std::string chunks;
  // 10000 is hexadecimal for 65536. Eight such chunks are exactly the cap of 524288 bytes, so the
  // ninth goes over it, well before the chunks end.
  for (size_t at = 0; at < big.size(); at += 65536) {
    chunks += "10000\r\n" + big.substr(at, 65536) + "\r\n";
  }
  chunks.resize(chunks.size() - 2 - 65536 - 7);  // the last one is shorter
  chunks += "\r\n0\r\n\r\n";
  std::string form = multipartBody({{"a", "1"}, {"b", "2"}, {"c", big}});
  struct Case {
    std::string name, raw;
    int status;
  };
  const Case cases[] = {
      {"a declared length over the cap",
       "POST /form HTTP/1.1\r\nHost: x\r\n" + type +
           "Content-Length: " + std::to_string(big.size()) + "\r\n\r\n" + big,
       413},
      {"a chunked body over the cap",
       "POST /form HTTP/1.1\r\nHost: x\r\n" + type +
           "Transfer-Encoding: chunked\r\n\r\n" + chunks,
       413},
      {"a form with too many parts",
       "POST /form HTTP/1.1\r\nHost: x\r\n" + type +
           "Content-Length: " + std::to_string(form.size()) + "\r\n\r\n" + form,
       413},
      {"a malformed head",
       "POST /form HTTP/1.1\r\nHost: x\r\nContent-Length: 1e6\r\n\r\n" + big,
       400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpReply reply = sendRaw(port_, c.raw);  // all of it sent, then read
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.status, c.status);
  }
}

// The answers in `raw`, one after another, each cut by its Content-Length
// ("HEAD" answers in `heads` by position carry none).
std::vector<HttpReply> splitAnswers(std::string raw,
                                    const std::vector<bool>& heads) {
  std::vector<HttpReply> answers;
  while (!raw.empty()) {
    size_t end = raw.find("\r\n\r\n");
    if (end == std::string::npos) break;
    // Only the head is passed in, so the result usually isn't ok for lack of a body; it is used
    // for its headers, and ok is judged again below on the whole answer.
    HttpReply head = parseOneAnswer(raw.substr(0, end + 4));
    // The number of answers so far is the position of the current one in heads; positions past its
    // end count as not HEAD.
    bool is_head = answers.size() < heads.size() && heads[answers.size()];
    // A HEAD answer names the length of a body that isn't there. Taking its 5 at face value would
    // swallow the first five bytes of the next answer. For the others a missing length makes stoul
    // throw.
    size_t length = is_head ? 0 : std::stoul(head.header("Content-Length"));
    HttpReply answer =
        is_head ? head : parseOneAnswer(raw.substr(0, end + 4 + length));
    if (is_head) answer.ok = true;  // its Content-Length is the GET's
    answers.push_back(answer);
    raw.erase(0, end + 4 + length);
  }
  return answers;
}

TEST_F(HttpLimitsTest, KeepsConnectionsOpenAndAnswersPipelinedRequestsInOrder) {
  // All seven requests go out in one write, and the answers must come back in the same order, six
  // of them because the sixth request asks for the close. The POST is no multipart form, yet its
  // "abc" has to be consumed, or it would run into the request line behind it.
  start({});
  std::string raw = exchangeRaw(
      port_,
      "GET / HTTP/1.1\r\nHost: x\r\n\r\n"
      "GET /form HTTP/1.1\r\nHost: x\r\n\r\n"
      "HEAD / HTTP/1.1\r\nHost: x\r\n\r\n"
      "POST /form HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc"
      "GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"
      "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"
      "GET / HTTP/1.1\r\nHost: x\r\n\r\n");  // after the close: unread
  std::vector<HttpReply> answers =
      splitAnswers(raw, {false, false, true, false, false, false});
  ASSERT_EQ(answers.size(), 6u) << raw;
  const std::string bodies[] = {"hello",   "0 parts", "",
                                "0 parts", "hello",   "hello"};
  // HTTP/1.1 stays open without saying so, hence the empty entries. HTTP/1.0 closes by default, so
  // the server must confirm the keep-alive that was asked for.
  const std::string connection[] = {"", "", "", "", "keep-alive", "close"};
  for (size_t i = 0; i < answers.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(answers[i].ok) << answers[i].error;
    EXPECT_EQ(answers[i].status, 200);
    EXPECT_EQ(answers[i].body, bodies[i]);
    EXPECT_EQ(answers[i].header("Connection"), connection[i]);
  }
  EXPECT_EQ(answers[2].header("Content-Length"), "5");

  // A client that asks first is told to go on, then answered.
  int asking = openIdleConnection(port_);
  std::string body = multipartBody({{"a", "1"}});
  raw =
      "POST /form HTTP/1.1\r\nHost: x\r\nContent-Type: "
      "multipart/form-data; boundary=" +
      std::string(kBoundary) + "\r\nExpect: 100-continue\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n\r\n";
  // Only the head is sent here; the body is held back until the server says to continue.
  ASSERT_EQ(send(asking, raw.data(), raw.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(raw.size()));
  char buffer[64] = {};
  // The interim answer is 25 bytes long: 21 for the status line and 4 for the two line ends.
  // MSG_WAITALL waits for all of them, and asking for no more leaves the final answer for
  // requestOn(), which sends the body as its raw bytes.
  ASSERT_EQ(recv(asking, buffer, 25, MSG_WAITALL), 25);
  EXPECT_EQ(std::string(buffer, 25), "HTTP/1.1 100 Continue\r\n\r\n");
  EXPECT_EQ(requestOn(asking, body).body, "1 parts");
  close(asking);
}

TEST_F(HttpLimitsTest, SlowHeadersAndBodiesAre408) {
  // Both limits cover the headers or the body as a whole, so a byte every 100 ms doesn't buy more
  // time. The 16 bytes of the slow header would need 1.6 seconds and the body 10, against 600 ms.
  start({.header_timeout = std::chrono::milliseconds(600),
         .body_timeout = std::chrono::milliseconds(600),
         .min_upload_rate = 0});
  struct Case {
    std::string name, first, trickle;
    std::string body;
  };
  const Case cases[] = {
      {"headers that stop", "GET / HTTP/1.1\r\nHost: x\r\n", "",
       "The request's headers came too slowly.\n"},
      {"headers a byte at a time", "GET / HTTP/1.1\r\n", "X-Slow: aaaaaaaa",
       "The request's headers came too slowly.\n"},
      {"a body a byte at a time",
       "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n",
       std::string(100, 'b'), "The upload came too slowly.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fd = openIdleConnection(port_);
    ASSERT_GE(fd, 0);
    ASSERT_GT(send(fd, c.first.data(), c.first.size(), MSG_NOSIGNAL), 0);
    // One byte every 100 ms until the server answers (or, boundedly, the
    // trickle ends).
    std::string answer;
    for (size_t i = 0; i < 200 && answer.empty(); ++i) {
      pollfd p{fd, POLLIN, 0};
      // The poll does two jobs: it notices the answer and, when none comes, its 100 ms set the
      // pace of the trickle. 200 rounds bound the test to about 20 seconds.
      if (poll(&p, 1, 100) > 0) {
        char buffer[4096];
        ssize_t n;
        // Reads on until the server closes or resets the connection, as an answer may come in
        // several pieces.
        while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) {
          answer.append(buffer, static_cast<size_t>(n));
        }
        break;
      }
      // Once the trickle is used up, the loop keeps waiting in silence; for the case with an empty
      // one that is so from the start.
      if (i < c.trickle.size()) {
        (void)send(fd, &c.trickle[i], 1, MSG_NOSIGNAL);
      }
    }
    close(fd);
    HttpReply reply = parseOneAnswer(answer);
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.status, 408);
    EXPECT_EQ(reply.body, c.body);
  }
}

TEST_F(HttpLimitsTest,
       DrainServesNewConnectionsForItsNoticeThenStopsAccepting) {
  start({});
  auto drained = std::async(std::launch::async, [this] {
    // The first duration is the notice, during which new connections are still accepted; the
    // second is the grace for work in flight. The request below has to fall within those three
    // seconds.
    server_->drain(std::chrono::seconds(3), std::chrono::seconds(10), [] {});
  });
  while (!server_->draining()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  HttpReply fresh = getFrom("127.0.0.1");  // a new connection
  ASSERT_TRUE(fresh.ok) << fresh.error;
  EXPECT_EQ(fresh.body, "hello");
  EXPECT_EQ(fresh.header("Connection"), "close");
  drained.get();
  EXPECT_FALSE(canConnect(port_));
}

// The request announces 1000 bytes and sends only 9, so it can never complete. When the grace
// ends, the server must answer it rather than just drop the connection.
TEST_F(HttpLimitsTest, AnUploadCutOffByTheEndOfTheGraceIsAnswered503) {
  start({});
  int fd = openIdleConnection(port_);
  std::string raw =
      "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\nonly some";
  ASSERT_EQ(send(fd, raw.data(), raw.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(raw.size()));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The drain may start only after the server has counted this request; before that the connection
  // would look idle, with no upload to cut off.
  while (server_->requestsInFlight() == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  bool grace_expired = false;
  server_->drain(std::chrono::milliseconds(0), std::chrono::milliseconds(200),
                 [&] { grace_expired = true; });
  EXPECT_TRUE(grace_expired);
  // Sends nothing and only reads: the answer was written during the drain and is waiting in the
  // socket, though the server has already stopped.
  HttpReply reply = requestOn(fd, "");
  close(fd);
  ASSERT_TRUE(reply.ok) << reply.error;
  EXPECT_EQ(reply.status, 503);
  EXPECT_EQ(reply.body,
            "The service is shutting down. Please try again in a moment.\n");
}

}  // namespace
}  // namespace vitae
