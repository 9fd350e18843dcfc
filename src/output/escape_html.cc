/*
 * Escapes résumé text for HTML and vets link targets. The table kHtml sorts bytes by what they
 * need; the test for unchanged text and the escape share it, so that they agree. A link is tidied
 * and its scheme checked before it takes the same escape as text. Neither escape reports
 * unprintable characters.
 */
#include "output/escapes.h"

#include "output/escape_scan.h"

namespace vitae {
namespace {

using namespace escaping;

constexpr Table kHtml = withNibbleTest(withC1(makeTable("&<>\"'", "", true)));

size_t htmlStep(std::string& out, std::string_view text, size_t i, Start&) {
  char c = text[i];
  switch (kHtml[static_cast<unsigned char>(c)]) {
    case Act::Wide:
      // A C1 control takes two bytes in UTF-8; both are consumed for one blank. Other wide bytes
      // are copied singly.
      if (isC1(text, i)) {
        ++i;
        c = ' ';
      }
      out += c;
      break;
    case Act::Escape:
      switch (c) {
        case '&':
          out += "&amp;";
          break;
        case '<':
          out += "&lt;";
          break;
        case '>':
          out += "&gt;";
          break;
        case '"':
          out += "&quot;";
          break;
        default:
          out += "&#39;";
          break;
      }
      break;
    case Act::Blank:
      out += ' ';
      break;
    default:
      out += c;
      break;
  }
  return i + 1;
}

static_assert(nibbleTestAgrees(kHtml) && kHtml.nibbles.usable);

}  // namespace

bool htmlTextUnchanged(std::string_view text) {
  return passesWhole(text, kHtml, nullptr);
}

std::string escapeHtmlText(std::string_view text, Unprintables*) {
  return escapeWith(text, kHtml, false, htmlStep);
}

std::string escapeHtmlLink(std::string_view text, Unprintables*) {
  std::string link;
  // Browsers ignore these characters inside an address, so "java\nscript:" must be judged as
  // "javascript:".
  for (char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') link += c;
  }
  // Without the cast, bytes beyond ASCII could be negative and count as blanks.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  size_t first = 0;
  while (first < link.size() && blank(link[first])) ++first;
  size_t last = link.size();
  while (last > first && blank(link[last - 1])) --last;
  link = link.substr(first, last - first);
  // Only a colon before any slash, question mark or hash ends a scheme: "me/a:b" has none and
  // passes.
  size_t colon = link.find_first_of(":/?#");
  if (colon != std::string::npos && link[colon] == ':') {
    std::string scheme;
    for (char c : link.substr(0, colon)) {
      scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    if (scheme != "http" && scheme != "https" && scheme != "mailto") return "";
  }
  return escapeHtmlText(link);
}

}  // namespace vitae
