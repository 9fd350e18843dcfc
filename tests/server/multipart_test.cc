/*
 * Checks the reading of multipart form bodies that arrive in arbitrary pieces, and of the
 * Content-Type value that names their boundary. A helper runs a MultipartReader over a body and
 * flattens what its two callbacks report into one string, so that a table row can state the
 * expected parts in a line. Success has two sides: feed() returns false once the body is broken,
 * while complete() tells whether the form was read to its end. A truncated body therefore reads
 * without failure yet stays incomplete.
 */
#include "server/multipart.h"

#include <gtest/gtest.h>

#include <string>

namespace vitae {
namespace {

struct Read {
  std::string parts;  // "name[filename]=content;" for each part
  bool ok = false;
  bool complete = false;
};

// Reads `body` in pieces of `step` bytes (0: at once).
Read readForm(const std::string& boundary, const std::string& body,
              size_t step) {
  Read out;
  MultipartReader reader(
      boundary,
      [&](const PartHeading& heading) {
        // A new heading ends the part before it, so the separator goes in here; the last part gets
        // its own after the loop.
        if (!out.parts.empty()) out.parts += ";";
        out.parts += heading.name;
        if (heading.has_filename) out.parts += "[" + heading.filename + "]";
        out.parts += "=";
        return true;
      },
      [&](std::string_view data) {
        out.parts += std::string(data);
        return true;
      });
  out.ok = true;
  for (size_t at = 0; at < body.size() && out.ok;) {
    // With step 0 the whole body goes in at once. Otherwise the last piece is cut to what is left:
    // 12 bytes in steps of 5 go in as 5, 5 and 2.
    size_t take = step == 0 ? body.size() : std::min(step, body.size() - at);
    out.ok = reader.feed(std::string_view(body).substr(at, take));
    at += take;
  }
  out.complete = reader.complete();
  if (!out.parts.empty()) out.parts += ";";
  return out;
}

TEST(MultipartTest, ReadsPartsWhateverPiecesTheyComeIn) {
  // Holds near misses inside the contents: a line that starts with -b, one that starts with --c,
  // and a line break with -- in the JSON. These stay content, while the preamble and the epilogue
  // are dropped.
  const std::string two =
      "preamble\r\n--b\r\n"
      "Content-Disposition: form-data; name=\"a\"\r\n\r\n"
      "1\r\n-b\r\n--c\r\n-\r\n"
      "--b\r\n"
      "content-disposition: form-data; name=\"f\"; filename=\"r.json\"\r\n"
      "Content-Type: application/json\r\n\r\n"
      "{\"x\": \"\r\n--\"}\r\n"
      "--b--\r\nepilogue --b\r\n";
  struct Case {
    std::string name, boundary, body, want;
  };
  const Case cases[] = {
      {"a field and a file", "b", two,
       "a=1\r\n-b\r\n--c\r\n-;f[r.json]={\"x\": \"\r\n--\"};"},
      {"the first boundary opens the body", "xyz",
       "--xyz\r\nContent-Disposition: form-data; name=a\r\n\r\nv\r\n--xyz--",
       "a=v;"},
      {"an empty part and an empty file name", "b",
       "--b\r\nContent-Disposition: form-data; name=\"e\"\r\n\r\n\r\n"
       "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"\"\r\n"
       "\r\nz\r\n--b--",
       "e=;f[]=z;"},
      {"a part without a name is skipped", "b",
       "--b\r\nContent-Type: text/plain\r\n\r\nlost\r\n--b\r\n"
       "Content-Disposition: form-data; name=\"k\"\r\n\r\nkept\r\n--b--",
       "k=kept;"},
      {"a bare blank line does not end the headers", "b",
       "--b\r\nContent-Disposition: form-data; name=\"a\n\nb\"\r\n\r\nv\r\n"
       "--b--",
       "a\n\nb=v;"},
      {"quoted names with escapes and padding after the boundary", "b",
       "--b  \r\nContent-Disposition: form-data; name=\"a\\\"b;c\"\r\n\r\n"
       "v\r\n--b--",
       "a\"b;c=v;"},
  };
  for (const Case& c : cases) {
    // Pieces of one byte split a boundary at every place, so the reader has to remember a possible
    // boundary start from one call to the next.
    for (size_t step : {size_t{0}, size_t{1}, size_t{2}, size_t{5}}) {
      SCOPED_TRACE(c.name + ", pieces of " + std::to_string(step));
      Read out = readForm(c.boundary, c.body, step);
      EXPECT_TRUE(out.ok);
      EXPECT_TRUE(out.complete);
      EXPECT_EQ(out.parts, c.want);
    }
  }
}

TEST(MultipartTest, NoticesBodiesThatAreNoForm) {
  struct Case {
    std::string name, body;
    bool ok;  // read without failing (but never complete)
  };
  const Case cases[] = {
      {"no boundary at all", "just text", true},
      {"cut inside a part",
       "--b\r\nContent-Disposition: form-data; "
       "name=\"a\"\r\n\r\nsome content",
       true},
      {"junk after a boundary", "--b junk\r\n", false},
      {"headers that never end", "--b\r\nX: " + std::string(9000, 'h'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Read out = readForm("b", c.body, 0);
    EXPECT_EQ(out.ok, c.ok);
    EXPECT_FALSE(out.complete);
  }
}

TEST(MultipartTest, ReadsTheBoundaryOfAFormType) {
  struct Case {
    std::string content_type;
    std::optional<std::string> want;
  };
  // A missing, empty or overlong boundary gives nullopt, and so does another media type; 71
  // characters is one more than MIME allows. A quoted value keeps its space and semicolon.
  const Case cases[] = {
      {"multipart/form-data; boundary=abc", "abc"},
      {"Multipart/Form-Data ; charset=utf-8; BOUNDARY=\"a b;c\"", "a b;c"},
      {"multipart/form-data", std::nullopt},
      {"multipart/form-data; boundary=", std::nullopt},
      {"multipart/form-data; boundary=" + std::string(71, 'x'), std::nullopt},
      {"multipart/mixed; boundary=abc", std::nullopt},
      {"text/plain", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content_type);
    EXPECT_EQ(multipartBoundary(c.content_type), c.want);
  }
  EXPECT_EQ(mediaType(" Multipart/Form-Data ; x=y"), "multipart/form-data");
}

}  // namespace
}  // namespace vitae
