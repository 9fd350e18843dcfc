/*
 * Escapes text for Markdown: blanks at the start are dropped, control characters become blanks,
 * and marks such as - and + get a backslash only at the start.
 */
#include "output/escapes.h"

#include "output/escape_scan.h"

namespace vitae {
namespace {

using namespace escaping;

constexpr Table kMarkdown =
    withNibbleTest(withC1(makeTable("\\`*_[]<>#&|~", "-+=.)")));
// After the start of a text only these act: the marks of lists and
// headings pass.
constexpr Table kMarkdownAfterStart =
    withNibbleTest(withC1(makeTable("\\`*_[]<>#&|~", "")));

size_t markdownStep(std::string& out, std::string_view text, size_t i,
                    Start& start) {
  char c = text[i];
  Act act = kMarkdown[static_cast<unsigned char>(c)];
  if (act == Act::Wide && isC1(text, i)) {
    ++i;
    act = Act::Blank;
  }
  if (act == Act::Blank) c = ' ';
  // Nothing is written and the start stays live, so a text of blanks alone comes out empty.
  if (c == ' ' && start.at_start) return i + 1;
  switch (act) {
    case Act::Escape:
      out += '\\';
      break;
    case Act::Context:
      // "1. x" becomes "1\. x", but "1.5" stays as it is, since a digit follows the full stop.
      if (c == '.' || c == ')' ? start.in_number && endsMark(text, i)
                               : start.at_start) {
        out += '\\';
      }
      break;
    default:
      break;
  }
  out += c;
  start.see(c);
  return i + 1;
}

static_assert(nibbleTestAgrees(kMarkdown) &&
              nibbleTestAgrees(kMarkdownAfterStart));
static_assert(kMarkdown.nibbles.usable);

}  // namespace

// False can also come back for a text that escaping leaves alone, such as "3 years", whose first
// byte is a digit.
bool markdownTextUnchanged(std::string_view text) {
  return passesWhole(text, kMarkdownAfterStart, &kMarkdown);
}

std::string escapeMarkdownText(std::string_view text, Unprintables*) {
  return escapeWith(text, kMarkdownAfterStart, true, markdownStep);
}

}  // namespace vitae
