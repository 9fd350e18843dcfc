/*
 * Reads JSON documents through a JsonStream and checks that it gives the same values, and stops on
 * the same faults, as an oracle parser. describe() walks the stream recursively and writes compact
 * text, and readByStream() also requires that nothing follows the value. Most comparisons set that
 * text against describeJson() of the oracle's tree, so both must spell numbers, texts and nesting
 * alike. The later tests call the stream step by step, to pin its state after a skip, a partial
 * read or a wrong read.
 */
#include "resume/json_stream.h"

#include <gtest/gtest.h>

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "resume/json_tree.h"
#include "support/json_oracle.h"

namespace vitae {
namespace {

using namespace std::string_literals;
using Kind = JsonNode::Kind;

// Without a precision, to_chars() writes the shortest digits that read back as the same double:
// 1E2 gives 100 and -0.0 keeps its sign as -0. It writes no terminating NUL, so the string is cut
// at the returned end.
std::string numberText(double number) {
  char buffer[32];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
  return std::string(buffer, end);
}

// The next value of a stream as describeJson() shows a tree; nullopt when
// the stream stops.
std::optional<std::string> describe(JsonStream& stream) {
  // peek() only picks the branch; the read inside it can still fail, so its result is tested
  // before the value is used.
  switch (stream.peek()) {
    case Kind::Null:
      if (!stream.readNull()) return std::nullopt;
      return "null";
    case Kind::Bool: {
      bool value = false;
      if (!stream.readBool(value)) return std::nullopt;
      return value ? "true" : "false";
    }
    case Kind::Number: {
      double value = 0;
      if (!stream.readNumber(value)) return std::nullopt;
      return numberText(value);
    }
    case Kind::Text: {
      std::string_view value;
      if (!stream.readText(value)) return std::nullopt;
      return "\"" + std::string(value) + "\"";
    }
    case Kind::List: {
      if (!stream.enterList()) return std::nullopt;
      std::string text = "[";
      while (stream.nextElement()) {
        std::optional<std::string> item = describe(stream);
        if (!item) return std::nullopt;
        // Before the first item the text holds just the opening bracket, so a size above 1 means a
        // comma is due.
        text += (text.size() > 1 ? "," : "") + *item;
      }
      // nextElement() returns false at the closing bracket and also on a fault, so failed() must
      // tell a finished list from a broken one such as [1 2].
      if (stream.failed()) return std::nullopt;
      return text + "]";
    }
    case Kind::Object: {
      if (!stream.enterObject()) return std::nullopt;
      std::string text = "{";
      std::string_view key;
      while (stream.nextKey(key)) {
        // The key is copied before the value is read, so the name does not depend on the view once
        // the stream moves on.
        std::string name(key);
        std::optional<std::string> value = describe(stream);
        if (!value) return std::nullopt;
        text += (text.size() > 1 ? "," : "") + name + ":" + *value;
      }
      if (stream.failed()) return std::nullopt;
      return text + "}";
    }
  }
  return std::nullopt;
}

// The whole document read by a stream; nullopt when it stops or when
// anything follows the value.
std::optional<std::string> readByStream(std::string_view json) {
  JsonStream stream(json);
  std::optional<std::string> value = describe(stream);
  // In "{} x" the value itself reads well; only atEnd() turns the document away.
  if (!value || !stream.atEnd()) return std::nullopt;
  return value;
}

TEST(JsonStreamTest, ReadsWhatTheOracleReads) {
  struct Case {
    std::string json;
    std::string want;
  };
  // A repeated key stays, in its place. 9007199254740993 is 2^53 + 1, which no double holds, so it
  // reads as its even neighbour 9007199254740992. The last case nests 1000 lists, the deepest
  // accepted here; the rejected cases further down include 1001.
  const Case cases[] = {
      {"null", "null"},
      {" \t\r\n{} \n", "{}"},
      {"[true, false, null]", "[true,false,null]"},
      {"{\"a\": 1, \"b\": [], \"a\": {\"c\": \"d\"}}",
       "{a:1,b:[],a:{c:\"d\"}}"},
      {"[0, -0, -0.0, 1E2, 1.5e+3, -7, 0.1, 1e22, 5e-324]",
       "[0,-0,-0,100,1500,-7,0.1,1e+22,5e-324]"},
      {"[123456789012345678901234567890, 9007199254740993]",
       "[1.2345678901234568e+29,9007199254740992]"},
      {R"(["\u00e9\n\"\\\/\t\b\f\r", "\ud83d\ude00", "\u0041"])",
       "[\"\xC3\xA9\n\"\\/\t\b\f\r\",\"\xF0\x9F\x98\x80\",\"A\"]"},
      // Unpaired surrogates stand for U+FFFD; a pair after one still pairs.
      {R"(["\ud800x", "\udc00", "\ud800\ud800\udc00", "\uDBFF\u0041"])",
       "[\"\xEF\xBF\xBDx\",\"\xEF\xBF\xBD\",\"\xEF\xBF\xBD\xF0\x90\x80\x80\","
       "\"\xEF\xBF\xBD"
       "A\"]"},
      // Each byte that starts no valid UTF-8 sequence becomes U+FFFD.
      {"[\"a\xFF"
       "b\xC0\xAF"
       "c\xED\xA0\x80"
       "d\xF0\x9F\x98\"]",
       "[\"a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD\xEF\xBF\xBD"
       "c\xEF\xBF\xBD\xEF\xBF\xBD"
       "\xEF\xBF\xBD"
       "d\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"]"},
      {"{\"k\\u0065y\": 1, \"n\xFF\": 2, \"\": 3}",
       "{key:1,n\xEF\xBF\xBD:2,:3}"},
      {"{\"t\": \"\xC3\xAB\xE2\x82\xAC\xF0\x9F\x98\x80\"}",
       "{t:\"\xC3\xAB\xE2\x82\xAC\xF0\x9F\x98\x80\"}"},
      {"[" + std::string(999, '[') + std::string(999, ']') + "]",
       "[" + std::string(999, '[') + std::string(999, ']') + "]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json.substr(0, 80));
    EXPECT_EQ(readByStream(c.json), c.want);
    Result<JsonNode> tree = readJsonByOracle(c.json);
    ASSERT_TRUE(tree) << tree.error().message();
    EXPECT_EQ(describeJson(*tree), c.want);
  }
}

// Texts and runs of blanks are scanned many bytes at a time: whatever ends
// a plain run must be seen at every place within and across those blocks.
TEST(JsonStreamTest, FindsWhatEndsAPlainRunWhereverItStands) {
  struct Stop {
    std::string text;  // what ends the plain run
    bool reads;
  };
  // The first stop closes the value and opens a second member: with two plain bytes before it, the
  // document is {"kk": "vv", "k2": "ww"}. Raw control bytes below 0x20 are faults, while 0x7F is
  // plain text and stray bytes such as 0x80 are repaired.
  const Stop stops[] = {
      {"\", \"k2\": \"", true}, {"\\n", true},  {"\\u00e9", true},
      {"\xC3\xA9", true},       {"\xFF", true}, {"\x7F", true},
      {"\x1F", false},          {"\t", false},  {"\x80", true},
  };
  for (const Stop& stop : stops) {
    for (std::size_t before = 0; before < 40; ++before) {
      std::string json = "{\"" + std::string(before, 'k') + "\": \"" +
                         std::string(before, 'v') + stop.text +
                         std::string(before % 7, 'w') + "\"}";
      SCOPED_TRACE(json);
      Result<JsonNode> tree = readJsonByOracle(json);
      // The oracle must first agree with the table; stopping here also keeps the tree from being
      // dereferenced when there is none.
      ASSERT_EQ(static_cast<bool>(tree), stop.reads);
      std::optional<std::string> streamed = readByStream(json);
      if (stop.reads) {
        EXPECT_EQ(streamed, describeJson(*tree));
      } else {
        EXPECT_EQ(streamed, std::nullopt);
      }
    }
  }
  // Blanks before a line break, a tab or nothing must all lead to the 1; an x after them must be
  // seen at each offset and stop the stream.
  for (std::size_t blanks = 0; blanks < 40; ++blanks) {
    for (std::string_view after : {"\n", "\t", "x", ""}) {
      std::string json = "[" + std::string(blanks, ' ') + std::string(after) +
                         std::string(blanks % 3, ' ') + "1]";
      SCOPED_TRACE(json);
      EXPECT_EQ(readByStream(json), after == "x"
                                        ? std::nullopt
                                        : std::optional<std::string>("[1]"));
    }
  }
}

// Every document the oracle rejects stops the stream, with the oracle's
// error; numbers beyond the range of double either way are read as the
// oracle reads them: too large is an error, too small is zero.
TEST(JsonStreamTest, StopsWhereTheOracleStops) {
  // The s suffix keeps the NUL byte in the string. Without it "{}\0" would shrink to {}, which is
  // valid and would not belong here.
  const std::string cases[] = {
      "",
      " ",
      "{} x",
      "{}{}",
      "{}\0"s,
      "\xEF\xBB\xBF{}",
      "\xFF{}",
      "{\"a\": \xFF}",
      "[\"a\0\"]"s,
      "[\"a\tb\"]",
      "[\"a",
      "[\"\\x\"]",
      "[\"\\u12\"]",
      "[\"\\ud800\\u\"]",
      "[01]",
      "[1.]",
      "[.5]",
      "[+1]",
      "[-]",
      "[1e]",
      "[NaN]",
      "[tru]",
      "[nul]",
      "[1,]",
      "[,1]",
      "[1 2]",
      "{\"a\": 1,}",
      "{,\"a\": 1}",
      "{\"a\" 1}",
      "{\"a\": 1 \"b\": 2}",
      "{'a': 1}",
      "{1: 1}",
      "[1}",
      "{\"a\": 1]",
      "/* c */ {}",
      std::string(1001, '[') + std::string(1001, ']'),
      "[1e400]",
  };
  for (const std::string& json : cases) {
    SCOPED_TRACE(json.substr(0, 80));
    Result<JsonNode> tree = readJsonByOracle(json);
    ASSERT_FALSE(tree) << describeJson(*tree);
    EXPECT_EQ(readByStream(json), std::nullopt);
    Result<JsonNode> streamed = readJsonTree(json);
    ASSERT_FALSE(streamed);
    EXPECT_EQ(streamed.error().message(), tree.error().message());
  }
  // Underflow keeps the sign, hence -0. The last number lies just above half of the smallest
  // positive double, so it rounds up to 5e-324 instead of down to zero.
  EXPECT_EQ(readByStream("[1e-400, -1e-400, 2.4703282292062328e-324]"),
            "[0,-0,5e-324]");
}

TEST(JsonStreamTest, SkipsValuesOfEveryKind) {
  JsonStream stream(
      R"({"skip": [1, "two", {"x": [null, true]}, [], {}], "keep": "k"})");
  ASSERT_TRUE(stream.enterObject());
  std::string_view key;
  ASSERT_TRUE(stream.nextKey(key));
  EXPECT_EQ(key, "skip");
  // Skipping must consume the whole nested list and stop right after it, or the next nextKey()
  // would not find "keep".
  ASSERT_TRUE(stream.skipValue());
  ASSERT_TRUE(stream.nextKey(key));
  EXPECT_EQ(key, "keep");
  std::string_view text;
  ASSERT_TRUE(stream.readText(text));
  EXPECT_EQ(text, "k");
  // False here means the object has ended, which is not a failure, so the stream can still report
  // its end.
  EXPECT_FALSE(stream.nextKey(key));
  EXPECT_FALSE(stream.failed());
  EXPECT_TRUE(stream.atEnd());
}

// Wherever a reader leaves off (a value due, within lists and objects
// open, after a value), skipRest() reads what is left and finds a fault
// anywhere in it, with the oracle's text.
TEST(JsonStreamTest, SkipRestFindsAFaultAfterWhereTheReaderLeftOff) {
  struct Case {
    std::string json;
    int steps;  // how many of the reads below are made first
  };
  // enterObject, nextKey, enterList, nextElement, readNumber, nextElement
  const Case cases[] = {
      {R"({"a": [1, 2], "b": {"c": null}})", 0},
      {R"({"a": [1, 2], "b": {"c": null}})", 2},
      {R"({"a": [1, 2], "b": {"c": null}})", 5},
      {R"({"a": [1, 2], "b": {"c": null}})", 6},
      {R"({"a": [1, 2], "b": {"c": nul}})", 2},
      {R"({"a": [1, 2] "b": {}})", 4},
      {R"({"a": [1, 2x], "b": {}})", 5},
      {R"({"a": [1, 2], "b": {}} [])", 6},
      {R"({"a": [1, 2], "b": {})", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json + " after " + std::to_string(c.steps));
    JsonStream stream(c.json);
    std::string_view key;
    double number = 0;
    // The calls share one signature so that a loop can make the first few of them. Their order
    // follows the start of the documents, and steps may not exceed the six entries.
    bool (*const reads[])(JsonStream&, std::string_view&, double&) = {
        [](JsonStream& s, std::string_view&, double&) {
          return s.enterObject();
        },
        [](JsonStream& s, std::string_view& k, double&) {
          return s.nextKey(k);
        },
        [](JsonStream& s, std::string_view&, double&) { return s.enterList(); },
        [](JsonStream& s, std::string_view&, double&) {
          return s.nextElement();
        },
        [](JsonStream& s, std::string_view&, double& n) {
          return s.readNumber(n);
        },
        [](JsonStream& s, std::string_view&, double&) {
          return s.nextElement();
        },
    };
    for (int i = 0; i < c.steps; ++i) {
      ASSERT_TRUE(reads[i](stream, key, number));
    }
    Result<JsonNode> oracle = readJsonByOracle(c.json);
    EXPECT_EQ(stream.skipRest(), static_cast<bool>(oracle));
    if (!oracle) {
      ASSERT_TRUE(stream.failed());
      EXPECT_EQ(stream.failure().error().message(), oracle.error().message());
    }
  }
}

// A failure is lasting: once readBool() meets a text, the later calls return false too, although
// the document itself is valid.
TEST(JsonStreamTest, ReadingTheWrongKindStopsTheStream) {
  JsonStream stream(R"(["text", 1])");
  ASSERT_TRUE(stream.enterList());
  ASSERT_TRUE(stream.nextElement());
  bool flag = false;
  EXPECT_FALSE(stream.readBool(flag));
  EXPECT_TRUE(stream.failed());
  EXPECT_FALSE(stream.nextElement());
  EXPECT_FALSE(stream.skipValue());
  EXPECT_FALSE(stream.atEnd());
}

}  // namespace
}  // namespace vitae
