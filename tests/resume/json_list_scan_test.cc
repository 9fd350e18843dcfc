#include "resume/json_list_scan.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vitae {
namespace {

// The elements the scan found, each from its start up to the separator
// after it, and what follows the list's "]".
std::vector<std::string> piecesOf(std::string_view text, const ListScan& scan) {
  std::vector<std::string> pieces;
  for (std::size_t k = 0; k < scan.starts.size(); ++k) {
    std::size_t end =
        k + 1 < scan.starts.size() ? scan.starts[k + 1] : scan.close;
    std::string_view piece = text.substr(scan.starts[k], end - scan.starts[k]);
    piece = piece.substr(0, piece.find_last_not_of(" \n,") + 1);
    pieces.emplace_back(piece);
  }
  pieces.emplace_back(text.substr(scan.close));
  return pieces;
}

// A text that puts `at` at the byte `place` of the document, after the
// opening `[{"a": "` of the list.
std::string placed(std::string_view at, std::size_t place) {
  return std::string(place - 8, 'x') + std::string(at);
}

TEST(JsonListScanTest, FindsEachObjectAndTheEnd) {
  struct Case {
    std::string_view name;
    std::string text;
    std::vector<std::string> want;  // the elements, then the rest
    bool ok = true;
  };
  const std::string long_text(150, '}');
  const Case cases[] = {
      {"empty", "[ ]}", {"]}"}},
      {"brackets and escapes in texts",
       R"([{"a": "},{", "b": ["]"]}, {"c": "[\"]\\"} ,{"d\\\"}": {}}]x)",
       {R"({"a": "},{", "b": ["]"]})", R"({"c": "[\"]\\"})",
        R"({"d\\\"}": {}})", "]x"}},
      {"nested lists and objects",
       R"([{"a": [1, {"b": [2]}], "c": {}},{}])",
       {R"({"a": [1, {"b": [2]}], "c": {}})", "{}", "]"}},
      {"a text longer than a block",
       "[{\"a\": \"" + long_text + "\"},\n  {}]",
       {"{\"a\": \"" + long_text + "\"}", "{}", "]"}},
      // The escape's backslash ends the first block.
      {"an escape across two blocks",
       "[{\"a\": \"" + placed("\\\"}, {", 64) + "\"}, {}]",
       {"{\"a\": \"" + placed("\\\"}, {", 64) + "\"}", "{}", "]"}},
      {"an escaped backslash ends a block",
       "[{\"a\": \"" + placed("\\\\\"}, {\"b\": 1}]", 63),
       {"{\"a\": \"" + placed("\\\\\"}", 63), "{\"b\": 1}", "]"}},
      {"a list element", "[{}, [1]]", {}, false},
      {"a null element", "[{}, null, {}]", {}, false},
      {"a text element", R"([{}, "{}"])", {}, false},
      {"a number first", "[1, {}]", {}, false},
      {"a number last", "[{}, 1]", {}, false},
      {"no separator", "[{} {}]", {}, false},
      {"two separators", "[{}, , {}]", {}, false},
      {"a separator last", "[{},]", {}, false},
      {"no end", R"([{"a": "]"}, {})", {}, false},
      {"no end in a text", R"([{"a": "]}])", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ListScan> scan = scanObjectList(c.text, 0);
    if (!c.ok) {
      EXPECT_FALSE(scan);
      continue;
    }
    ASSERT_TRUE(scan);
    EXPECT_EQ(piecesOf(c.text, *scan), c.want);
  }
}

// The list may stand anywhere in the document.
TEST(JsonListScanTest, StartsAtTheGivenBracket) {
  std::string text = R"({"x": "[", "work": [{"a": 1}, {"b": "]"}]})";
  std::size_t open = text.find("[{");
  std::optional<ListScan> scan = scanObjectList(text, open);
  ASSERT_TRUE(scan);
  EXPECT_EQ(piecesOf(text, *scan),
            (std::vector<std::string>{R"({"a": 1})", R"({"b": "]"})", "]}"}));
}

// Scanned in pieces that start after line breaks, the list gives what one
// scan gives, however many pieces there are and wherever they start: inside
// an element, between two, or after the list.
TEST(JsonListScanTest, PiecesJoinAsOneScan) {
  std::string text = R"({"basics": {"a": "[{"}, "work": [)";
  // Separators whose comma ends a line, starts one, or stands alone on one.
  const char* const separators[] = {",\n", "\n, ", " \n,\n"};
  for (int i = 0; i < 40; ++i) {
    text += i == 0 ? "\n" : separators[i % 3];
    text += R"(  {"a": "},{ [\"]\\", "b": [)" + std::string(i % 7, '{') +
            std::string(i % 7, '}') + R"(],
    "c": {"d": "\\\"]"}})";
  }
  text += "\n],\n\"more\": [{\"x\": \"]\"},\n{}]\n}\n";
  const std::size_t open = text.find("[\n");
  std::optional<ListScan> whole = scanObjectList(text, open);
  ASSERT_TRUE(whole);
  ASSERT_EQ(whole->starts.size(), 40u);
  for (std::size_t count = 1; count <= 12; ++count) {
    SCOPED_TRACE(count);
    std::vector<std::size_t> starts = listPieceStarts(text, open, count);
    EXPECT_EQ(starts.size(), count);
    std::vector<ListPiece> pieces;
    for (std::size_t k = 0; k < starts.size(); ++k) {
      std::size_t to = k + 1 < starts.size() ? starts[k + 1] : text.size();
      EXPECT_TRUE(k == 0 || text[starts[k] - 1] == '\n');
      pieces.push_back(scanListPiece(text, starts[k], to, k == 0));
    }
    std::optional<ListScan> joined = joinListPieces(text, open, pieces);
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->starts, whole->starts);
    EXPECT_EQ(joined->close, whole->close);
  }
}

// Lists whose separators are wrong across a line break fail in pieces as
// they fail in one scan.
TEST(JsonListScanTest, PiecesRejectWhatOneScanRejects) {
  const std::string_view cases[] = {
      "[\n{}\n{}\n]", "[\n{},\n,\n{}\n]", "[\n{}\n,\n1,{}\n]", "[\n{},\n[]\n]",
      "[\n,\n{}\n]",  "[\n{} ,\n ,{}\n]", "[\n{}, {}\n,\n]",
  };
  for (std::string_view text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(scanObjectList(text, 0));
    for (std::size_t count = 2; count <= 5; ++count) {
      std::vector<std::size_t> starts = listPieceStarts(text, 0, count);
      std::vector<ListPiece> pieces;
      for (std::size_t k = 0; k < starts.size(); ++k) {
        std::size_t to = k + 1 < starts.size() ? starts[k + 1] : text.size();
        pieces.push_back(scanListPiece(text, starts[k], to, k == 0));
      }
      EXPECT_FALSE(joinListPieces(text, 0, pieces)) << count << " pieces";
    }
  }
}

}  // namespace
}  // namespace vitae
