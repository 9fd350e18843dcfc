// Long lists of records, which the decoder sizes once from their first
// elements: these tests hold it to what the oracle reader's tree decodes
// to, notes and errors.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "resume/decode.h"
#include "resume_dump.h"
#include "support/json_oracle.h"

namespace vitae {
namespace {

// One position, different for each `i`: texts that hold brackets,
// separators, escapes and a byte to repair, a list of texts, and now and
// then a key that fills nothing.
std::string position(std::size_t i) {
  std::string n = std::to_string(i);
  std::string json = R"({"company": "Co )" + n + R"( },{ [\"x\"] \\",)" +
                     R"( "position": "caf\u00e9 )" + n + " \xff\"," +
                     R"( "startDate": "2020-01-01", "highlights": ["]", ")" +
                     n + R"(\n"])";
  if (i % 97 == 5) json += R"(, "compnay": {"a": ["}"]})";
  return json + "}";
}

// A document with `count` positions, one a line, the one at `odd` (if any)
// written as `odd_text`.
std::string longWork(std::size_t count, std::size_t odd = -1,
                     std::string_view odd_text = "") {
  std::string json = R"({"basics": {"name": "A"}, "work": [)";
  for (std::size_t i = 0; i < count; ++i) {
    json += i == 0 ? "\n" : ",\n";
    json += i == odd ? std::string(odd_text) : position(i);
  }
  return json + "\n], \"awards\": [{\"titel\": \"t\"}]}";
}

std::vector<std::string> pathsOf(const std::vector<UnknownKey>& unknown) {
  std::vector<std::string> paths;
  for (const UnknownKey& key : unknown) paths.push_back(key.path);
  return paths;
}

// What the oracle reader's tree decodes to (or the error), and notes, for
// `json`.
struct Read {
  std::string dump;
  std::vector<std::string> unknown;
};
Read readByTree(const std::string& json) {
  std::vector<UnknownKey> unknown;
  Result<JsonNode> tree = readJsonByOracle(json);
  if (!tree) return {tree.error().message(), {}};
  Result<Resume> resume = decodeResumeTree(*tree, json, &unknown);
  return {resume ? dumpResume(*resume) : resume.error().message(),
          pathsOf(unknown)};
}

TEST(DecodeLongListTest, LongListsDecodeAsTheTreeReadsThem) {
  struct Case {
    std::string_view name;
    std::string json;
  };
  const std::string two_work =
      R"({"work": [{"company": "a"}, {}, {"company": "c"}],)"
      R"( "military": [{"company": "m"}, {"position": "n"}],)"
      R"( "work": [{"position": "p"}, null, {}, {"position": "q"}]})";
  const Case cases[] = {
      {"300 positions", longWork(300)},
      {"5 positions", longWork(5)},
      {"a second work key adds to the first", two_work},
      {"an element that is null", longWork(300, 150, "null")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<UnknownKey> unknown;
    Result<Resume> resume = decodeResume(c.json, &unknown);
    ASSERT_TRUE(resume) << resume.error().message();
    Read want = readByTree(c.json);
    EXPECT_EQ(dumpResume(*resume), want.dump);
    EXPECT_EQ(pathsOf(unknown), want.unknown);
  }
}

// Notes keep document order and name each element by its place in the
// whole list; texts made late in the list live as long as the résumé.
TEST(DecodeLongListTest, NotesAndMadeTextsLateInTheList) {
  std::vector<UnknownKey> unknown;
  std::optional<Resume> resume;
  {
    Result<Resume> decoded = decodeResume(longWork(300), &unknown);
    ASSERT_TRUE(decoded) << decoded.error().message();
    resume = std::move(*decoded);
  }
  EXPECT_EQ(pathsOf(unknown),
            (std::vector<std::string>{"work[5].compnay", "work[102].compnay",
                                      "work[199].compnay", "work[296].compnay",
                                      "awards[0].titel"}));
  Resume kept = *resume;
  resume.reset();
  const Work& late = kept.Work.at(299);
  EXPECT_EQ(late.Company, "Co 299 },{ [\"x\"] \\");
  EXPECT_EQ(late.Position, "caf\u00e9 299 \uFFFD");
  std::vector<std::string_view> highlights(late.Highlights.begin(),
                                           late.Highlights.end());
  EXPECT_EQ(highlights, (std::vector<std::string_view>{"]", "299\n"}));
}

// A long document decodes as the oracle's tree does, and any fault late
// in it gives the error the oracle gives, read once.
TEST(DecodeLongListTest, FaultsLateInALongListFailAsTheOracleSays) {
  constexpr std::size_t kCount = 12000;  // about 1.3 MB
  const std::string good = longWork(kCount);
  Result<Resume> whole = decodeResume(good);
  ASSERT_TRUE(whole) << whole.error().message();
  EXPECT_EQ(dumpResume(*whole), readByTree(good).dump);

  struct Case {
    std::string_view name;
    std::string odd_text;  // position 11990
    std::string want;
  };
  const Case cases[] = {
      {"wrong kind", R"({"omit": "yes"})",
       "cannot decode text into boolean field work[11990].omit"},
      {"no date", R"({"endDate": "2024-09-31"})",
       "work[11990].endDate: 2024-09-31: day out of range"},
      {"a list for a record", "[]",
       "cannot decode list into object element work[11990]"},
      {"no separator", R"({} {})",
       "parse error at line 11992, column 4: syntax error while parsing "
       "array - unexpected '{'; expected ']'"},
      {"bad escape", R"({"company": "a\q"})",
       "parse error at line 11992, column 16: syntax error while parsing "
       "value - invalid string: forbidden character after backslash; last "
       "read: '\"a\\q'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string json = longWork(kCount, 11990, c.odd_text);
    Result<Resume> failed = decodeResume(json);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), c.want);
    EXPECT_EQ(readByTree(json).dump, c.want);
  }
}

}  // namespace
}  // namespace vitae
