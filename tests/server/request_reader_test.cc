/*
 * Checks the step after the head: a RequestReader takes the body's bytes and, by the route and the
 * server's limits, turns them into form fields and files or into a refusal. The helper follows the
 * order in which the stages depend on each other: scan the head, choose the route by its path,
 * feed what follows the head, then look at the state. The Request is read only once the state is
 * Ready. The outcome becomes one string for the table to compare.
 */
#include "server/request_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "http_client.h"

namespace vitae {
namespace {

// The last member makes the reader parse the body as a form. The route below leaves it out, and
// there the same body gives no fields. The handlers are empty because these tests do not call
// them.
const Route kFormRoute{"/form", [](const Request&, Response&) {}, true};
const Route kPlainRoute{"/", [](const Request&, Response&) {}};

// The request `raw` reads as, fed at once: its form and status, or the
// refusal; then how many bytes of `raw` the body left.
std::string readRequest(const std::string& raw, const ServerLimits& limits) {
  HeadScan scan = scanRequestHead(raw);
  if (scan.state != HeadScan::State::Complete) return "no head";
  const Route& route =
      targetPath(scan.head.target) == "/form" ? kFormRoute : kPlainRoute;
  RequestReader reader(scan.head, route, limits);
  size_t used = reader.feed(std::string_view(raw).substr(scan.head_bytes));
  // feed() returns how many bytes the body took; what is left belongs to the next request, 4 bytes
  // in the rows that end in NEXT.
  size_t left = raw.size() - scan.head_bytes - used;
  std::string text;
  switch (reader.state()) {
    case RequestReader::State::Body:
      return "more to come";
    case RequestReader::State::Refused:
      return std::to_string(reader.refusal().status) + " " +
             reader.refusal().text;
    case RequestReader::State::Ready:
      break;
  }
  Request& request = reader.request();
  for (const auto& [name, value] : request.form) {
    text += name + "=" + value + ";";
  }
  for (const FilePart& part : request.files) {
    text += part.name() + "[" + part.filename() + "]=" + part.read() + ";";
  }
  // A broken form still ends in Ready: its framing was sound, so the error is kept in form_status
  // and is no refusal.
  text += request.form_status ? "ok" : request.form_status.error().message();
  return text + "; " + std::to_string(left) + " left";
}

TEST(RequestReaderTest, CollectsFormsAndDecidesTheBodysLimits) {
  const ServerLimits limits{.max_body_bytes = 1000, .max_form_parts = 2};
  const std::string type =
      "Content-Type: multipart/form-data; boundary=" + std::string(kBoundary) +
      "\r\n";
  // The length is taken from the body passed in. The row cut short by 10 bytes is therefore whole
  // by its length and broken only as a form.
  auto post = [&](const std::string& target, const std::string& body,
                  const std::string& extra = "") {
    return "POST " + target + " HTTP/1.1\r\nHost: x\r\n" + type + extra +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  const std::string two = multipartBody({{"a", "1"}, {"f", "{}", true}});
  std::string chunked = two;
  std::string chunks;
  // Writes the same body in chunks of 50 bytes, each led by its size in hexadecimal, 32 for 50;
  // the last may be shorter. The chunk of size 0 then ends the body.
  for (size_t at = 0; at < chunked.size(); at += 50) {
    std::string piece = chunked.substr(at, 50);
    char size[16];
    std::snprintf(size, sizeof size, "%zx", piece.size());
    chunks += std::string(size) + "\r\n" + piece + "\r\n";
  }
  chunks += "0\r\n\r\n";
  struct Case {
    std::string name, raw, want;
  };
  // The chunk size 3e9 is hexadecimal for 1001, so both rows over the cap of 1000 exceed it by a
  // single byte.
  const Case cases[] = {
      {"a form by its length", post("/form", two) + "NEXT",
       "a=1;f[resume.json]={};ok; 4 left"},
      {"a chunked form",
       "POST /form HTTP/1.1\r\nHost: x\r\n" + type +
           "Transfer-Encoding: chunked\r\n\r\n" + chunks + "NEXT",
       "a=1;f[resume.json]={};ok; 4 left"},
      {"a form cut short", post("/form", two.substr(0, two.size() - 10)),
       "a=1;f[resume.json]=;multipart: malformed body; 0 left"},
      {"another type",
       "POST /form HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\na=1",
       "request Content-Type isn't multipart/form-data; 0 left"},
      {"a route that reads no form", post("/", two), "ok; 0 left"},
      {"a declared length over the cap", post("/form", std::string(1001, 'x')),
       "413 The upload is too large: this service takes at most 1000 bytes "
       "per request.\n"},
      {"a chunked body over the cap",
       "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
       "3e9\r\n" +
           std::string(1001, 'x') + "\r\n0\r\n\r\n",
       "413 The upload is too large: this service takes at most 1000 bytes "
       "per request.\n"},
      {"one part too many",
       post("/form", multipartBody({{"a", ""}, {"b", ""}, {"c", ""}})),
       "413 The form has too many parts: this service takes at most 2.\n"},
      {"a malformed chunk",
       "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
       "3x\r\nabc\r\n0\r\n\r\n",
       "400 The request is malformed: a chunk size is not hexadecimal.\n"},
      {"a body still to come", post("/form", two).substr(0, 150),
       "more to come"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readRequest(c.raw, limits), c.want);
  }
}

}  // namespace
}  // namespace vitae
