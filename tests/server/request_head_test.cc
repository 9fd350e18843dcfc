/*
 * Checks the parsing of an HTTP/1 request head out of raw bytes, and of its target into path and
 * query. scanRequestHead() looks at the start of a buffer and answers with a state: Complete, with
 * the fields and the head's length; NeedMore, while the closing blank line has not come; or
 * Refused, with a status and a text for the client. The head alone decides how the body is framed,
 * so contradictory or malformed framing is refused instead of guessed at.
 */
#include "server/request_head.h"

#include <gtest/gtest.h>

#include <string>

namespace vitae {
namespace {

// A head as one line of text: method, target, version, framing, length,
// whether the connection stays open and whether 100-continue is asked.
std::string describe(const RequestHead& head) {
  // Indexed by the numeric value of head.framing, so the order here must be that of the enum.
  const char* framing[] = {"none", "length", "chunked"};
  return head.method + " " + head.target + " 1." +
         std::to_string(head.minor_version) + " " +
         framing[static_cast<int>(head.framing)] + " " +
         std::to_string(head.content_length) +
         (head.keep_alive ? " keep" : " close") +
         (head.expects_continue ? " continue" : "");
}

TEST(RequestHeadTest, ReadsHeadsAndTheirFraming) {
  struct Case {
    std::string raw, want;
  };
  // HTTP/1.0 closes unless keep-alive is asked for, while 1.1 stays open unless close is among the
  // listed options. A length of 0 reads as no body. Repeated lengths pass when their values agree,
  // as 12 and 012 do. A length too big for 64 bits becomes the largest such number,
  // 18446744073709551615, so it still exceeds a size cap.
  const Case cases[] = {
      {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", "GET / 1.1 none 0 keep"},
      {"GET /a?b HTTP/1.1\nHost: x\n\n", "GET /a?b 1.1 none 0 keep"},
      {"\r\n\r\nGET / HTTP/1.1\r\nHost: x\r\n\r\n", "GET / 1.1 none 0 keep"},
      {"GET / HTTP/1.0\r\n\r\n", "GET / 1.0 none 0 close"},
      {"GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n",
       "GET / 1.0 none 0 keep"},
      {"GET / HTTP/1.1\r\nHost: x\r\nConnection: te, close\r\n\r\n",
       "GET / 1.1 none 0 close"},
      {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 12\r\n\r\n",
       "POST / 1.1 length 12 keep"},
      {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n",
       "POST / 1.1 none 0 keep"},
      {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 12\r\n"
       "content-length: 012\r\n\r\n",
       "POST / 1.1 length 12 keep"},
      {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 7, 7\r\n\r\n",
       "POST / 1.1 length 7 keep"},
      {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: "
       "99999999999999999999999\r\n\r\n",
       "POST / 1.1 length 18446744073709551615 keep"},
      {"POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: Chunked\r\n\r\n",
       "POST / 1.1 chunked 0 keep"},
      {"PUT /u HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\n"
       "Content-Length: 3\r\n\r\n",
       "PUT /u 1.1 length 3 keep continue"},
      {"GET / HTTP/1.1\r\nHost:x\r\nX-Empty:\r\nX-Pad: \t v \t\r\n\r\n",
       "GET / 1.1 none 0 keep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    // The buffer is a temporary that is gone after this statement, so the method and target
    // described below must not point into it.
    HeadScan scan = scanRequestHead(c.raw + "NEXT");
    ASSERT_EQ(scan.state, HeadScan::State::Complete) << scan.refusal.text;
    EXPECT_EQ(describe(scan.head), c.want);
    EXPECT_EQ(scan.head_bytes, c.raw.size());  // the next request stays
  }
  HeadScan padded = scanRequestHead(
      "GET / HTTP/1.1\r\nHost: x\r\nX-Pad: \t v \t\r\nx-pad: w\r\n\r\n");
  // Names match in any case, the first of two fields with the same name wins, and spaces and tabs
  // around the value are cut. An absent field reads as an empty string.
  EXPECT_EQ(padded.head.header("X-PAD"), "v");
  EXPECT_EQ(padded.head.header("X-Other"), "");
}

TEST(RequestHeadTest, RefusesWhatTwoReadersCouldReadDifferently) {
  const std::string get = "GET / HTTP/1.1\r\nHost: x\r\n";
  const std::string post = "POST / HTTP/1.1\r\nHost: x\r\n";
  struct Case {
    std::string raw;
    int status;
    std::string text;
  };
  // The status tells the kinds of refusal apart: 400 for a malformed head, 501 for a transfer
  // encoding other than chunked, 417 for an unknown expectation, 505 for another HTTP version and
  // 431 for too many bytes. A length beside chunked encoding is refused although each is fine
  // alone: a reader that went by the one and a reader that went by the other would find the next
  // request at different places.
  const Case cases[] = {
      {post + "Content-Length: 12abc\r\n\r\n", 400,
       "The request is malformed: its length is not a number.\n"},
      {post + "Content-Length: -1\r\n\r\n", 400,
       "The request is malformed: its length is not a number.\n"},
      {post + "Content-Length: +5\r\n\r\n", 400,
       "The request is malformed: its length is not a number.\n"},
      {post + "Content-Length:\r\n\r\n", 400,
       "The request is malformed: its length is not a number.\n"},
      {post + "Content-Length: 0x10\r\n\r\n", 400,
       "The request is malformed: its length is not a number.\n"},
      {post + "Content-Length: 3\r\nContent-Length: 4\r\n\r\n", 400,
       "The request is malformed: it gives two different lengths.\n"},
      {post + "Content-Length: 3, 4\r\n\r\n", 400,
       "The request is malformed: it gives two different lengths.\n"},
      {post + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n", 400,
       "The request is malformed: it gives a length and chunked encoding.\n"},
      {post + "Transfer-Encoding: gzip, chunked\r\n\r\n", 501,
       "This service takes no transfer encoding but chunked.\n"},
      {post + "Transfer-Encoding: xchunked\r\n\r\n", 501,
       "This service takes no transfer encoding but chunked.\n"},
      {"POST / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n", 400,
       "The request is malformed: HTTP/1.0 has no transfer encodings.\n"},
      {get + "X: a\r\n folded\r\n\r\n", 400,
       "The request is malformed: a header line is folded onto the one "
       "before.\n"},
      {get + "Content-Length : 3\r\n\r\n", 400,
       "The request is malformed: a header line is not \"Name: value\".\n"},
      {get + "No colon\r\n\r\n", 400,
       "The request is malformed: a header line is not \"Name: value\".\n"},
      {get + "X: a\x01z\r\n\r\n", 400,
       "The request is malformed: a header holds control characters.\n"},
      {get + "X: a\rb\r\n\r\n", 400,
       "The request is malformed: a line holds a lone CR.\n"},
      {get + "Host: y\r\n\r\n", 400,
       "The request is malformed: it names two hosts.\n"},
      {"GET / HTTP/1.1\r\n\r\n", 400,
       "The request is malformed: it names no host.\n"},
      {get + "Expect: 200-ok\r\n\r\n", 417,
       "This service knows no expectation but 100-continue.\n"},
      {"GET /\r\n\r\n", 400,
       "The request is malformed: its request line is not \"METHOD target "
       "HTTP/1.1\".\n"},
      {"GET  / HTTP/1.1\r\nHost: x\r\n\r\n", 400,
       "The request is malformed: its target is empty or holds spaces.\n"},
      {"G(T / HTTP/1.1\r\nHost: x\r\n\r\n", 400,
       "The request is malformed: its method is not a name.\n"},
      {"GET / HTTP/1.x\r\nHost: x\r\n\r\n", 400,
       "The request is malformed: its request line names no HTTP version.\n"},
      {"GET / HTTP/2.0\r\nHost: x\r\n\r\n", 505,
       "This service speaks HTTP/1.1 only.\n"},
      {get + std::string(kMaxHeadBytes, 'a'), 431,
       "The request's headers are too large: this service takes at most 16 "
       "KiB of them.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw.substr(0, 120));
    HeadScan scan = scanRequestHead(c.raw);
    ASSERT_EQ(scan.state, HeadScan::State::Refused) << describe(scan.head);
    EXPECT_EQ(scan.refusal.status, c.status);
    EXPECT_EQ(scan.refusal.text, c.text);
  }
  std::string many = "GET / HTTP/1.1\r\nHost: x\r\n";
  // Together with the Host line this makes one field more than kMaxHeaderFields.
  for (size_t i = 0; i < kMaxHeaderFields; ++i) many += "X: y\r\n";
  HeadScan crowded = scanRequestHead(many + "\r\n");
  EXPECT_EQ(crowded.refusal.status, 431);
  EXPECT_EQ(crowded.refusal.text,
            "The request has too many headers: this service takes at most "
            "100.\n");
}

TEST(RequestHeadTest, WaitsForTheBlankLineThatEndsTheHead) {
  const std::string whole = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
  // Tries each cut from 0 to 26 of the 27 bytes, so even a head that lacks just its last LF has to
  // wait.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_EQ(scanRequestHead(whole.substr(0, cut)).state,
              HeadScan::State::NeedMore);
  }
  // A head of exactly the limit may still wait for more; one byte beyond it is refused, so a
  // client that sends no blank line cannot make the caller collect bytes without end.
  EXPECT_EQ(scanRequestHead(std::string(kMaxHeadBytes, 'a')).state,
            HeadScan::State::NeedMore);
  EXPECT_EQ(scanRequestHead(std::string(kMaxHeadBytes + 1, 'a')).state,
            HeadScan::State::Refused);
}

TEST(RequestHeadTest, TargetsGiveTheirPathAndQuery) {
  struct Case {
    std::string target, path, query;
  };
  // Percent escapes are decoded in both halves, but + means a space in the query alone. Broken
  // escapes such as %zz and %4 stay as written, an empty pair between two & is skipped, a name
  // without = gets an empty value and a fragment is dropped. An absolute target loses its scheme
  // and host, and one without a path gives "/".
  const Case cases[] = {
      {"/", "/", ""},
      {"/a%20b", "/a b", ""},
      {"/a+b%zz%4", "/a+b%zz%4", ""},
      {"/form?a=q&c=%41&d=x+y&e&&f=", "/form", "a=q;c=A;d=x y;e=;f=;"},
      {"/p?a=1#frag", "/p", "a=1;"},
      {"http://host:8080/render?x=1", "/render", "x=1;"},
      {"http://host", "/", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(targetPath(c.target), c.path);
    std::string query;
    for (const auto& [name, value] : targetQuery(c.target)) {
      query += name + "=" + value + ";";
    }
    EXPECT_EQ(query, c.query);
  }
}

}  // namespace
}  // namespace vitae
