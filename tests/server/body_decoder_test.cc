/*
 * Drives BodyDecoder with whole and split input and checks the body it hands out, the bytes it
 * consumes and the state it ends in. All feeding goes through decode, which plays the part of a
 * connection's read buffer and gathers the results in a Decoded.
 */
#include "server/body_decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace vitae {
namespace {

struct Decoded {
  std::string body;
  size_t used = 0;
  BodyDecoder::State state = BodyDecoder::State::More;
  std::string problem;
};

// Feeds `bytes` in pieces of `step` bytes (0: at once), as a connection
// would: what a feed leaves unused is offered again with the next piece.
Decoded decode(BodyDecoder decoder, const std::string& bytes, size_t step) {
  Decoded out;
  auto sink = [&](std::string_view piece) { out.body.append(piece); };
  std::string pending;
  for (size_t at = 0; at < bytes.size();) {
    size_t take = step == 0 ? bytes.size() : std::min(step, bytes.size() - at);
    pending.append(bytes, at, take);
    at += take;
    size_t used = decoder.feed(pending, sink);
    // This counts consumed input, framing included, so for a chunked body it is larger than the
    // body: "0\r\n\r\n" uses five bytes and yields none.
    out.used += used;
    pending.erase(0, used);
    // Stopping here keeps the bytes of a following request from being fed to a decoder that has
    // finished.
    if (decoder.state() != BodyDecoder::State::More) break;
  }
  out.state = decoder.state();
  out.problem = decoder.problem();
  return out;
}

TEST(BodyDecoderTest, TakesTheBodyAndLeavesTheNextRequest) {
  const std::string next = "GET / HTTP/1.1\r\n";
  struct Case {
    std::string name;
    bool chunked;
    uint64_t length;
    std::string bytes, body;
  };
  const Case cases[] = {
      {"a length", false, 5, "hello", "hello"},
      {"chunks", true, 0, "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n",
       "hello world"},
      {"upper-case sizes, extensions, bare LFs", true, 0,
       "A;name=v\nabcdefghij\n0 ; last\n\n", "abcdefghij"},
      {"trailers", true, 0, "3\r\nabc\r\n0\r\nX-Sum: 1\r\nY: 2\r\n\r\n", "abc"},
      {"an empty chunked body", true, 0, "0\r\n\r\n", ""},
  };
  for (const Case& c : cases) {
    // One-byte pieces split every size line, line ending and trailer, so the decoder must carry
    // its state across feeds. Three-byte pieces also let one piece hold the end of the body and
    // the start of the next request: "hello" arrives as "hel" and "loG", and only two bytes of the
    // second may be used.
    for (size_t step : {size_t{0}, size_t{1}, size_t{3}}) {
      SCOPED_TRACE(c.name + ", pieces of " + std::to_string(step));
      BodyDecoder decoder =
          c.chunked ? BodyDecoder::chunked() : BodyDecoder::ofLength(c.length);
      Decoded out = decode(decoder, c.bytes + next, step);
      EXPECT_EQ(out.state, BodyDecoder::State::Done) << out.problem;
      EXPECT_EQ(out.body, c.body);
      EXPECT_EQ(out.used, c.bytes.size());
    }
  }
  // An empty body is complete before any feed, so a caller can check the state first and need not
  // wait for bytes.
  EXPECT_EQ(BodyDecoder::ofLength(0).state(), BodyDecoder::State::Done);
}

TEST(BodyDecoderTest, RefusesMalformedChunks) {
  struct Case {
    std::string bytes, problem;
  };
  // The size with sixteen zeros is 2^64, one more than 64 bits can hold. In "3\r\nabcd" the fourth
  // letter stands where the chunk's line ending must be.
  const Case cases[] = {
      {"x\r\n", "a chunk size is not hexadecimal"},
      {"\r\n", "a chunk size is not hexadecimal"},
      {"-5\r\n", "a chunk size is not hexadecimal"},
      {"5 5\r\n", "a chunk size is not hexadecimal"},
      {"10000000000000000\r\n", "a chunk size is too large"},
      {"3\r\nabcd\r\n", "a chunk is longer than its size"},
      {"1;" + std::string(2000, 'e') + "\r\n", "a chunk size line is too long"},
      {"0\r\nno colon\r\n\r\n", "a trailer is malformed"},
      {"0\r\n" + std::string(9000, 'a') + ": b\r\n\r\n",
       "its trailers are too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 40));
    Decoded out = decode(BodyDecoder::chunked(), c.bytes, 7);
    EXPECT_EQ(out.state, BodyDecoder::State::Malformed);
    EXPECT_EQ(out.problem, c.problem);
  }
  // A body cut short is not malformed: more of it may come.
  Decoded cut = decode(BodyDecoder::chunked(), "5\r\nhel", 0);
  EXPECT_EQ(cut.state, BodyDecoder::State::More);
  // Body bytes are passed on as they arrive, before their chunk is complete: three of the five
  // announced are already out.
  EXPECT_EQ(cut.body, "hel");
}

}  // namespace
}  // namespace vitae
