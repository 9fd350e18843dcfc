// The stream reader's errors against the oracle reader's (nlohmann::json
// with its repairs): for every broken document, the same text, naming the
// same line and column, whichever reader is asked, and whether the
// document is read as a tree or decoded as a résumé.
#include "resume/json_error.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "resume/decode.h"
#include "resume/json_tree.h"
#include "support/json_oracle.h"

namespace vitae {
namespace {

using namespace std::string_literals;

// Checks that the stream reads `json` as the oracle does: both fail with
// one text, or both read the same tree. Returns whether the oracle failed.
bool expectSameReading(const std::string& json) {
  Result<JsonNode> oracle = readJsonByOracle(json);
  Result<JsonNode> stream = readJsonTree(json);
  EXPECT_EQ(static_cast<bool>(stream), static_cast<bool>(oracle));
  if (oracle && stream) {
    EXPECT_EQ(describeJson(*stream), describeJson(*oracle));
  } else if (!oracle && !stream) {
    EXPECT_EQ(stream.error().message(), oracle.error().message());
  }
  if (!oracle) {
    Result<Resume> decoded = decodeResume(json);
    EXPECT_FALSE(decoded);
    if (!decoded) {
      EXPECT_EQ(decoded.error().message(), oracle.error().message());
    }
  }
  return !oracle;
}

// Broken documents of every kind, grouped by where the reader stands when
// it finds the fault.
TEST(JsonErrorTest, BrokenDocumentsFailAsTheOracleSays) {
  // Short documents, many to a line.
  // clang-format off
  const std::vector<std::string> cases = {
      // Where a value is due.
      "", " \n\t ", "]", "}", ":", ",", "x", "[x]", "[]]", "[,1]", "[1,]",
      "[1,", "[", "{\"a\":}", "{\"a\":]", "{\"a\":", "{\"a\": ,}",
      // Literals cut short or misspelt.
      "tru", "trux", "[true", "[tr]", "nul", "[nulL]", "fals", "[fal\n]",
      "t", "[f", "NaN", "[Infinity]", "[True]", "[none]",
      // Numbers.
      "-", "[-]", "-x", "[-a]", "1.", "[1.]", "1.x", "[.5]", "[+1]", "1e",
      "[1e]", "1e+", "[1e+]", "[1ex]", "[1e+x]", "[1E-]", "[01]", "[-01]",
      "[00]", "[1.5.2]", "[1e5e5]", "[0x1F]", "[1,-]", "[--1]", "[-.5]",
      "[1e400]", "[-1e400]", "[1" + std::string(400, '0') + "]",
      "{\"a\": 1.7976931348623159e308}", "[1e400", "[1 1e400]",
      "[1e99999999999999999999]",
      // Texts.
      "\"abc", "[\"abc", "[\"abc]", "\"\\", "[\"\\", "[\"\\q\"]",
      "[\"\\x41\"]", "[\"\\U0041\"]", "[\"\\u12\"]", "[\"\\u12", "[\"\\u",
      "[\"\\u\"]", "[\"\\u123g\"]", "[\"\\ud800\\u12\"]",
      "[\"\\ud800\\udcZZ\"]", "[\"\\ud800\\\"]", "[\"a\\\"]",
      "[\"\\\\\\\"]",
      // Control characters in texts, each named.
      "[\"a\x01\"]", "[\"a\tb\"]", "[\"a\nb\"]", "[\"\x08\"]", "[\"\x0C\"]",
      "[\"\r\"]", "[\"\x0B\"]", "[\"\x1B[2J\"]", "[\"\x1F\"]", "[\"\x7F\x01\"]",
      "[\"\xC2\x85\x01\"]",
      // What an error quotes of texts it follows, surrogates repaired.
      "[\"\\udc00\x01\"]", "[\"\\ud800\\ud800\\udc00\n\"]",
      "{\"\\udc00\": tx}", "[\"\\ud800\", x]", "[\"a\",\n\t tru]",
      "[\"\\ud83d\\ude00\" x]", "[\"\xFF\xFE\" x]", "[\"\xE2\x82\" x]",
      "[\"caf\xC3\xA9\", \xC3\xA9]", "[\"a\" \xC2\x85]",
      // Invalid UTF-8 outside texts, and inside texts (which reads).
      "[\xFF]", "[1, \xFF]", "{\"a\": \xFF}", "[\xC3\xA9]", "[\xE2\x82\xAC]",
      "[\xF0\x9F\x98\x80]", "[\x80]", "{\xFF: 1}", "[\"\xFF\"] \xFF",
      "[tr\xC3\xA9]", "[1\xFF]",
      // After a key.
      "{\"a\" 1}", "{\"a\",", "{\"a\"}", "{\"a\"", "{\"a\" x}",
      "{\"a\" \"b\"}", "{\"a\" -x}", "{\"a\"\n\n  [", "{\"a\" \"b",
      // Where a key is due.
      "{1: 1}", "{x}", "{]", "{,\"a\": 1}", "{\"a\": 1,}", "{\"a\": 1,",
      "{\"a\": 1, \"", "{", "{'a': 1}", "{\"\\q\": 1}", "{\"a\x01\": 1}",
      "{null: 1}", "{[]: 1}", "{\"a\": 1, 2: 3}",
      // After a list's element.
      "[1 2]", "[1 x]", "[1}", "[1", "[1:", "[\"a\" \"b\"]",
      "[1 \"unterminated", "[[]{}]", "[1 -x]", "[1 \"\\q\"]", "[true false]",
      "[null\n\n\n  null]", "[[1] [2]]",
      // After a member's value.
      "{\"a\": 1 \"b\": 2}", "{\"a\": 1]", "{\"a\": 1", "{\"a\": 1 x}",
      "{\"a\": 1:", "{\"a\": {} {}}", "{\"a\": \"b\" \"c\"}",
      // After the document's value.
      "{} x", "{}{}", "{} ]", "{} \"a\"", "{} 1", "{} tru", "1 2",
      "\"a\" \"b", "{} \xFF", "null null", "[] ,", "{}\n\n x", "0 0",
      "{} /* comment */", "/* c */ {}", "// c\n{}",
      // The document as a whole, named before any other fault.
      "\xEF\xBB\xBF{}", "\xEF\xBB\xBF", "\xEF\xBB\xBF x", "{}\0"s,
      "[\"a\0\"]"s, "x\0"s, "\0"s, "\xEF\xBB\xBF\0"s, "\xEF\x80\x80{}",
      "\xEF\xBF\xBD", "\xFF{}", "\xEF\xBB{}", "\xEF", "\xC3\xA9", " \xFF",
      "\xF0\x9F\x98\x80", "\x80", "[1e400, \0]"s,
      // Nesting too deep, and faults after deep nesting.
      std::string(1001, '['), std::string(1001, '[') + std::string(1001, ']'),
      "{\"a\": " + std::string(1000, '['), std::string(1000, '[') + "x",
      std::string(999, '[') + std::string(999, ']') + "x",
      std::string(1001, '[') + "\xEF\xBB\xBF", "x" + std::string(1001, '['),
      std::string(500, '[') + std::string(501, '{'),
      // Positions over several lines and lines of repaired bytes.
      "[1,\r\n\r\n  x]", "{\n\"a\": \xFF\xFF\n}", "[\"\xFF\xFF\xFF\",\n x]",
      "[\"\xFF\", \"\xFE\", x]", "[1,\n -1e999]", "\n\n\n",
      "{\"a\":\n  [1,\n   2,\n   ]}",
  };
  // clang-format on
  for (const std::string& json : cases) {
    SCOPED_TRACE(json.substr(0, 60));
    EXPECT_TRUE(expectSameReading(json));
  }
}

// Each fault's words, whole, as the program has always given them.
TEST(JsonErrorTest, ErrorTextsNameTheFaultAndItsPlace) {
  struct Case {
    std::string json;
    std::string_view want;
  };
  const Case cases[] = {
      {"",
       "parse error at line 1, column 1: syntax error while parsing value "
       "- unexpected end of input; expected '[', '{', or a literal"},
      {"{\"a\": tru}",
       "parse error at line 1, column 10: syntax error while parsing value - "
       "invalid literal; last read: '\"a\": tru}'"},
      {"[1.x]",
       "parse error at line 1, column 4: syntax error while parsing value - "
       "invalid number; expected digit after '.'; last read: '1.x'"},
      {"{\"a\" 1}",
       "parse error at line 1, column 6: syntax error while parsing object "
       "separator - unexpected number literal; expected ':'"},
      {"{\"a\": 1,}",
       "parse error at line 1, column 9: syntax error while parsing object "
       "key - unexpected '}'; expected string literal"},
      {"[1 2]",
       "parse error at line 1, column 4: syntax error while parsing array - "
       "unexpected number literal; expected ']'"},
      {"{\"a\": 1 x}",
       "parse error at line 1, column 9: syntax error while parsing object - "
       "invalid literal; last read: '1 x'; expected '}'"},
      {"{} x",
       "parse error at line 1, column 4: syntax error while parsing value - "
       "invalid literal; last read: '{} x'; expected end of input"},
      {"[\"\\ud800\\u12\"]",
       "parse error at line 1, column 13: syntax error while parsing value - "
       "invalid string: '\\u' must be followed by 4 hex digits; last read: "
       "'\"\\ufffd\\u12\"'"},
      {"[\"a\x1B\"]",
       "parse error at line 1, column 4: syntax error while parsing value - "
       "invalid string: control character U+001B (ESC) must be escaped to "
       "\\u001B; last read: '\"a<U+001B>'"},
      {"[\"abc",
       "parse error at line 1, column 6: syntax error while parsing value - "
       "invalid string: missing closing quote; last read: '\"abc'"},
      {"[\n 1e400]",
       "parse error at line 2, column 2: number overflow parsing '1e400'"},
      {std::string(1001, '['),
       "parse error at line 1, column 1001: exceeded maximum nesting depth of "
       "1000"},
      {"[1,\0]"s, "parse error at line 1, column 4: unexpected NUL byte"},
      {"\xEF\xBB\xBF{}",
       "parse error at line 1, column 1: unexpected byte order mark"},
      {"\xEF\x80\x80{}",
       "parse error at line 1, column 1: syntax error while parsing value - "
       "invalid literal; last read: '\xEF\x80\x80'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json.substr(0, 60));
    Result<JsonNode> tree = readJsonTree(c.json);
    ASSERT_FALSE(tree);
    EXPECT_EQ(tree.error().message(), c.want);
    Result<JsonNode> oracle = readJsonByOracle(c.json);
    ASSERT_FALSE(oracle);
    EXPECT_EQ(oracle.error().message(), c.want);
  }
}

// Each control character in a text, in a value and in a key, is named
// with the escapes it could have been written as.
TEST(JsonErrorTest, EveryControlCharacterInATextIsNamed) {
  for (int c = 1; c < 0x20; ++c) {
    std::string control(1, static_cast<char>(c));
    for (const std::string& json :
         {"[\"a" + control + "\"]", "{\"k" + control + "\": 1}"}) {
      SCOPED_TRACE(json);
      EXPECT_TRUE(expectSameReading(json));
    }
  }
  Result<JsonNode> tree = readJsonTree("[\"\r\"]");
  ASSERT_FALSE(tree);
  EXPECT_EQ(tree.error().message(),
            "parse error at line 1, column 3: syntax error while parsing value "
            "- invalid string: control character U+000D (CR) must be escaped "
            "to \\u000D or \\r; last read: '\"<U+000D>'");
}

// Numbers too large for a double fail; numbers too small read as zero (of
// their sign), however their digits and exponent are written.
TEST(JsonErrorTest, NumbersBeyondTheRangeOfDoubleReadAsTheOracleReadsThem) {
  struct Case {
    std::string json;
    bool fails;
  };
  const Case cases[] = {
      {"[1e400]", true},
      {"[-1e400]", true},
      {"[0.01e311]", true},
      {"[1" + std::string(309, '0') + "]", true},
      {"[1.7976931348623159e308]", true},
      {"[1e99999999999999999999999]", true},
      {"[1e-400]", false},
      {"[-1e-400]", false},
      {"[0.000001e-320]", false},
      {"[123.456e-330]", false},
      {"[0." + std::string(400, '0') + "1]", false},
      {"[1e-99999999999999999999999]", false},
      {"[2.4703282292062327e-324, 2.4703282292062328e-324]", false},
      {"[0.001e311, 1.7976931348623157e308, 4.9e-324]", false},
      {"[0e99999, -0.0e-99999]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json.substr(0, 60));
    EXPECT_EQ(expectSameReading(c.json), c.fails);
  }
}

// A small document with a value of every kind, escapes of every kind, a
// surrogate pair, an unpaired one and bytes to repair.
const std::string kSmall =
    "{\"a\": [1, -2.5e+3, 0, true, false, null, [], {}],\n"
    " \"b\\u00e9\\ud83d\\ude00\": \"x\\ny\\\"z\\/\\\\\\t\",\n"
    " \"c\": {\"d\": [\"\\udc00\xFF\xC3\xA9\"]}, \"e\": 0.5E-2}";

TEST(JsonErrorTest, EveryCutOfADocumentFailsAsTheOracleSays) {
  ASSERT_FALSE(expectSameReading(kSmall));
  for (std::size_t size = 0; size < kSmall.size(); ++size) {
    std::string cut = kSmall.substr(0, size);
    SCOPED_TRACE(cut);
    EXPECT_TRUE(expectSameReading(cut));
  }
}

// Every byte of the document changed to, or preceded by, each byte that
// means something to a reader, and every byte dropped: the two readers
// accept the same documents, read them alike and fail alike.
TEST(JsonErrorTest, EveryByteChangedReadsAsTheOracleReads) {
  const std::string bytes =
      "\"\\,:[]{}xtnfu0-+.eE \n\t\x01\x7F\xFF\xC3\xEF"s + '\0';
  std::size_t broken = 0;
  for (std::size_t at = 0; at <= kSmall.size(); ++at) {
    std::vector<std::string> variants;
    if (at < kSmall.size()) {
      variants.push_back(kSmall.substr(0, at) + kSmall.substr(at + 1));
    }
    for (char byte : bytes) {
      if (at < kSmall.size()) {
        std::string changed = kSmall;
        changed[at] = byte;
        variants.push_back(changed);
      }
      variants.push_back(kSmall.substr(0, at) + byte + kSmall.substr(at));
    }
    for (const std::string& json : variants) {
      SCOPED_TRACE(json);
      if (expectSameReading(json)) ++broken;
    }
  }
  // Most changes break the document; enough of them must, for the
  // comparison to mean something.
  EXPECT_GT(broken, kSmall.size() * bytes.size());
}

}  // namespace
}  // namespace vitae
