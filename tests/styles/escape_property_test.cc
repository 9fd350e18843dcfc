// A bounded property test of the text escapes: seeded random texts of
// ASCII punctuation, Latin-1, typographic marks, other scripts and control
// characters, each escaped for its kind and typeset by the kind's real
// typesetter, must typeset cleanly and read back as written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/literal.h"
#include "output/kinds.h"
#include "typesetters.h"

namespace vitae {
namespace {

// The characters the texts are drawn from, by group.
std::vector<char32_t> pool() {
  std::vector<char32_t> chars;
  for (char32_t c = 0x20; c < 0x7F; ++c) chars.push_back(c);   // ASCII
  for (char32_t c = 0xA0; c <= 0xFF; ++c) chars.push_back(c);  // Latin-1
  for (char32_t c : {0x2018, 0x2019, 0x201C, 0x201D, 0x2013, 0x2014, 0x2022,
                     0x2026, 0x2020, 0x2021, 0x20AC, 0x2122, 0x0152, 0x0153}) {
    chars.push_back(c);  // typographic marks
  }
  for (char32_t c : {0x03B1, 0x03A9, 0x0416, 0x0436, 0x0141, 0x0161, 0x5317,
                     0x4EAC, 0x1F680, 0x00E9}) {
    chars.push_back(c);  // other scripts
  }
  for (char32_t c : {0x01, 0x09, 0x0A, 0x0D, 0x1B, 0x7F, 0x85}) {
    chars.push_back(c);  // control characters
  }
  return chars;
}

std::vector<std::string> randomTexts(unsigned seed, int count) {
  std::mt19937 random(seed);
  const std::vector<char32_t> chars = pool();
  std::uniform_int_distribution<size_t> pick(0, chars.size() - 1);
  std::uniform_int_distribution<int> length(1, 12);
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) {
    std::string text;
    for (int n = length(random); n > 0; --n) {
      engine::appendUtf8(text, chars[pick(random)]);
    }
    texts.push_back(text);
  }
  return texts;
}

// The marker before text i, plain in every kind.
std::string marker(size_t i) { return "zqa" + std::to_string(i) + "zqb"; }

// One document of `kind` with each escaped text in a paragraph of its own,
// after its marker.
std::string documentOf(const OutputKind& kind,
                       const std::vector<std::string>& escaped) {
  std::string doc;
  switch (kind.reader) {
    case Reader::Typst:
      doc = "#set page(width: 12cm, height: auto)\n";
      for (size_t i = 0; i < escaped.size(); ++i)
        doc += marker(i) + "\n\n" + escaped[i] + "\n\n";
      return doc;
    case Reader::Lout:
      // The standard setup, without page numbers, with the Latin-2 fonts
      // that the escape writes Ł and š through.
      doc =
          "@SysInclude { langdefs }\n@SysInclude { bsf }\n"
          "@SysInclude { dsf }\n@SysInclude { docf }\n@Use { @BasicSetup }\n"
          "@Use { @DocumentSetup @PageHeaders { None } }\n"
          "@Use { @OrdinarySetup }\n@SysDatabase @FontDef { fontdefs }\n"
          "@SysDatabase @FontDef { latin2 }\n"
          "@Doc @Text @Begin\n";
      for (size_t i = 0; i < escaped.size(); ++i)
        doc += "@PP " + marker(i) + "\n@PP " + escaped[i] + "\n";
      return doc + "@End @Text\n";
    case Reader::Cmark:
      for (size_t i = 0; i < escaped.size(); ++i)
        doc += marker(i) + "\n\n" + escaped[i] + "\n\n";
      return doc;
    case Reader::Html5lib:
      doc = "<!DOCTYPE html>\n<html><head><title>t</title></head><body>\n";
      for (size_t i = 0; i < escaped.size(); ++i)
        doc += "<p>" + marker(i) + "</p>\n<p>" + escaped[i] + "</p>\n";
      return doc + "</body></html>\n";
  }
  return doc;
}

// What a reader should see of `text` in `kind`: control characters are
// blanks (which comparable() drops), and Lout prints "?" for what it
// cannot print.
std::string expected(const OutputKind& kind, const std::string& text) {
  if (kind.reader != Reader::Lout) return comparable(text);
  Unprintables unprintable;
  kind.text_escape(text, &unprintable);
  std::string want = text;
  for (const Unprintable& u : unprintable) {
    std::string c;
    engine::appendUtf8(c, u.character);
    for (size_t at = want.find(c); at != std::string::npos;
         at = want.find(c, at + 1)) {
      want.replace(at, c.size(), "?");
    }
  }
  return comparable(want);
}

TEST(EscapePropertyTest, RandomTextsTypesetAndReadBackAsWritten) {
  if (!typesettersInstalled()) return;
  for (unsigned seed : {1u, 2u, 3u}) {
    const std::vector<std::string> texts = randomTexts(seed, 80);
    for (const OutputKind& kind : outputKinds()) {
      SCOPED_TRACE(std::string(kind.name) + " seed " + std::to_string(seed));
      std::vector<std::string> escaped;
      for (const std::string& text : texts) {
        escaped.push_back(kind.text_escape(text, nullptr));
      }
      std::string source = documentOf(kind, escaped);
      Typeset result = typeset(kind.reader, source);
      ASSERT_TRUE(result.ok) << result.diagnostics << "\n" << source;
      std::string seen = comparable(result.text);
      for (size_t i = 0; i < texts.size(); ++i) {
        size_t start = seen.find(marker(i));
        size_t end = seen.find(marker(i + 1));
        ASSERT_NE(start, std::string::npos) << marker(i) << " in " << seen;
        start += marker(i).size();
        if (end == std::string::npos) end = seen.size();
        EXPECT_EQ(seen.substr(start, end - start), expected(kind, texts[i]))
            << "text " << i << ": " << texts[i] << "\nescaped: " << escaped[i];
      }
    }
  }
}

}  // namespace
}  // namespace vitae
