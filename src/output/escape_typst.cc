#include "output/escapes.h"

#include "output/escape_scan.h"

namespace vitae {
namespace {

using namespace escaping;

// Whether `text` is one web address and nothing else: http:// or https://
// followed by at least one character, with no blank or control character.
bool isWebAddress(std::string_view text) {
  size_t scheme = text.starts_with("https://")  ? 8
                  : text.starts_with("http://") ? 7
                                                : 0;
  if (scheme == 0 || text.size() == scheme) return false;
  for (char c : text) {
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return false;
  }
  return true;
}

constexpr Table kTypst =
    withNibbleTest(withC1(makeTable("\\#$@*_`<>[]~", "/-.+='\"")));
constexpr Table kTypstAfterStart =
    withNibbleTest(withC1(makeTable("\\#$@*_`<>[]~", "/-.'\"")));

// Whether the character text[i], one of / - . + = ' ", would start mark-up
// where it stands, or be set as another glyph, and so needs a backslash.
bool typstContextActs(std::string_view text, size_t i, const Start& start) {
  char n = next(text, i);
  switch (text[i]) {
    case '/':
      return start.at_start || n == '/' || n == '*';
    case '-':
      return start.at_start || n == '-' || n == '?' ||
             (isDigit(n) && !(i > 0 && isAlnum(text[i - 1])));
    case '.':
      return (start.in_number && endsMark(text, i)) || n == '.';
    case '\'':
    case '"':
      // After a digit Typst sets a quote as a prime (1990′s); escaped, it
      // is the straight quote the text holds. Elsewhere its curly quotes
      // stand for what was written.
      return i > 0 && isDigit(text[i - 1]);
    default:  // + =
      return start.at_start;
  }
}

// Whether typstStep() writes text[i] as it is (and consumes only it).
bool typstKeeps(std::string_view text, size_t i, const Start& start) {
  switch (kTypst[static_cast<unsigned char>(text[i])]) {
    case Act::Pass:
      return true;
    case Act::Wide:
      return !isC1(text, i);
    case Act::Context:
      return !typstContextActs(text, i, start);
    default:
      return false;
  }
}

size_t typstStep(std::string& out, std::string_view text, size_t i,
                 Start& start) {
  char c = text[i];
  switch (kTypst[static_cast<unsigned char>(c)]) {
    case Act::Pass:
      out += c;
      break;
    case Act::Wide:
      if (isC1(text, i)) {
        ++i;
        c = ' ';
      }
      out += c;
      break;
    case Act::Escape:
      out += '\\';
      out += c;
      break;
    case Act::Blank:
      c = ' ';
      out += c;
      break;
    case Act::Context:
      if (typstContextActs(text, i, start)) out += '\\';
      out += c;
      break;
  }
  start.see(c);
  return i + 1;
}

constexpr Table kTypstMarkup = withNibbleTest(makeMarkupTable("$@"));

size_t typstMarkupStep(std::string& out, std::string_view text, size_t i,
                       Start&) {
  out += '\\';
  out += text[i];
  return i + 1;
}

static_assert(nibbleTestAgrees(kTypst) && nibbleTestAgrees(kTypstAfterStart) &&
              nibbleTestAgrees(kTypstMarkup));
static_assert(kTypst.nibbles.usable);

}  // namespace

// The same walk as escapeTypstText's, stopping at the first character that
// it would not write as it is.
bool typstTextUnchanged(std::string_view text) {
  if (isWebAddress(text)) return false;
  Start start;
  size_t i = 0;
  while (i < text.size() && start.live()) {
    if (!typstKeeps(text, i, start)) return false;
    start.see(text[i++]);
  }
  while (i < text.size()) {
    i = passingRun(text, i, kTypstAfterStart);
    if (i == text.size()) break;
    if (!typstKeeps(text, i, start)) return false;
    start.see(text[i++]);
  }
  return true;
}

std::string escapeTypstText(std::string_view text, Unprintables*) {
  if (isWebAddress(text)) {
    // Typst makes a link of an address in mark-up; a link() call keeps that
    // without letting the address's characters act.
    return "#{link(\"" + escapeTypstString(text) + "\")}";
  }
  return escapeWith(text, kTypstAfterStart, true, typstStep);
}

std::string escapeTypstString(std::string_view text, Unprintables*) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    if (c == '\\' || c == '"') escaped.push_back('\\');
    escaped.push_back(c);
  }
  return escaped;
}

std::string escapeTypstMarkup(std::string_view text, Unprintables*) {
  return escapeWith(text, kTypstMarkup, false, typstMarkupStep);
}

}  // namespace vitae
