/*
 * Pins how free text from a person becomes a link target: safeLinkUrl handles web addresses and
 * telephoneUrl handles phone numbers. Both answer with an empty string when no link can be made.
 * Each test walks a table of inputs and exact results, tracing the input so a failure names its
 * row.
 */
#include "funcmap/links.h"

#include <gtest/gtest.h>

#include <string>

namespace vitae {
namespace {

TEST(LinksTest, WebAddressesBecomeSafeLinkTargets) {
  struct Case {
    std::string text, want;
  };
  // A missing scheme becomes https, so "//example.com" gains just "https:". Blanks and a newline
  // at the ends are trimmed, but \x01 is percent-encoded. Encoding works byte by byte, also in the
  // host: ü is C3 BC in UTF-8, hence %C3%BC.
  const Case cases[] = {
      {"https://example.com/me", "https://example.com/me"},
      {"HTTP://Example.com", "HTTP://Example.com"},
      {"  https://example.com  ", "https://example.com"},
      {"example.com/in/me", "https://example.com/in/me"},
      {"//example.com", "https://example.com"},
      {"mailto:a@example.com", "mailto:a@example.com"},
      {"tel:+15035550142", "tel:+15035550142"},
      {"http://en.wikipedia.org/wiki/A_(b)?x=1&y=2#top",
       "http://en.wikipedia.org/wiki/A_(b)?x=1&y=2#top"},
      {"https://example.com/a b\"c<d>\\e",
       "https://example.com/a%20b%22c%3Cd%3E%5Ce"},
      {"https://example.com/{x}|^`", "https://example.com/%7Bx%7D%7C%5E%60"},
      {"https://example.com/\n", "https://example.com/"},
      {"https://example.com/\x01", "https://example.com/%01"},
      {"https://bücher.example/ü", "https://b%C3%BCcher.example/%C3%BC"},
      // Schemes that run code or reach local files link nowhere.
      {"javascript:alert(1)", ""},
      {"JavaScript:alert(1)", ""},
      {"data:text/html,<b>", ""},
      {"file:///etc/passwd", ""},
      {"", ""},
      {"   ", ""},
      {"//", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(safeLinkUrl(c.text), c.want);
  }
}

TEST(LinksTest, TelephoneLinksKeepTheDigitsAndALeadingPlus) {
  struct Case {
    std::string text, want;
  };
  // Punctuation falls away, so "(912) 555-4321" gives 9125554321 without a plus; no country code
  // is made up. Text without digits gives no link.
  const Case cases[] = {
      {"+1 (503) 555-0142", "tel:+15035550142"},
      {"(912) 555-4321", "tel:9125554321"},
      {" +49 30 1234", "tel:+49301234"},
      {"ask me", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(telephoneUrl(c.text), c.want);
  }
}

}  // namespace
}  // namespace vitae
