/*
 * Checks how toValidUtf8() repairs broken UTF-8 and how printable() makes control characters
 * visible. The cases show that valid text, including an existing U+FFFD, comes through the repair
 * unchanged.
 */
#include "resume/utf8.h"

#include <gtest/gtest.h>

#include <string_view>

namespace vitae {
namespace {

TEST(Utf8Test, RepairsUtf8ByteByByte) {
  struct Case {
    std::string_view text;
    std::string_view want;
  };
  // The count of U+FFFD follows the bytes, not the broken sequence: the truncated pair E2 82 gives
  // two, and F4 90 80 80 gives four.
  const Case cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
       "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"\xef\xbf\xbd", "\xef\xbf\xbd"},
      {"a\x80z", "a\uFFFDz"},                            // stray continuation
      {"\xc1\xbf", "\uFFFD\uFFFD"},                      // overlong
      {"\xe0\x9f\xbf", "\uFFFD\uFFFD\uFFFD"},            // overlong
      {"\xed\xbf\xbf", "\uFFFD\uFFFD\uFFFD"},            // surrogate
      {"\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xf5", "\uFFFD"},
      {"\xe2\x82", "\uFFFD\uFFFD"},  // truncated
      {"\xf0\x9f\x98", "\uFFFD\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(toValidUtf8(c.text), c.want);
  }
}

TEST(Utf8Test, PrintableShowsControlCharacters) {
  struct Case {
    std::string_view text;
    std::string_view want;
  };
  // Controls are found by code point, not by byte: C2 85 is shown once, as U+0085, while C2 A0
  // starts with the same byte and stays.
  const Case cases[] = {
      {"", ""},
      {"a\nb\tc", "a<U+000A>b<U+0009>c"},
      {"del\x7F", "del<U+007F>"},
      {"c1\xC2\x85", "c1<U+0085>"},          // NEL, a C1 control
      {"\xC2\xA0nbsp", "\xC2\xA0nbsp"},      // U+00A0 prints
      {"bad\xFF\x1B", "bad\uFFFD<U+001B>"},  // repaired, then shown
      {"\xE2\x82", "\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(printable(c.text), c.want);
  }
}

}  // namespace
}  // namespace vitae
