/*
 * Fills a roff page template by replacing its markers with generated entries. Option and style
 * texts go through roffText() first, while the page and the version are inserted as they are.
 */
#include "cli/man_page.h"

namespace vitae {
namespace {

std::string optionEntries(const FlagSet& flags) {
  std::string entries;
  for (const FlagSet::Listed& flag : flags.listed()) {
    entries += ".TP\n";
    // The .BI macro alternates bold and italic; the quotes keep the space before "string" within
    // the italic argument.
    entries += flag.takes_text ? ".BI " + roffText("-" + flag.name) +
                                     " \" string\"\n"
                               : ".B " + roffText("-" + flag.name) + "\n";
    std::string text = flag.usage;
    if (!flag.default_text.empty()) {
      text += " (default " + flag.default_text + ")";
    }
    entries += roffText(text) + "\n";
  }
  return entries;
}

std::string styleEntries(const StyleCatalog& styles) {
  std::string entries;
  for (const StyleDescription& style : styles.styles()) {
    entries += ".TP\n.B " + roffText(style.name()) + "\n" +
               roffText(describeKinds(style)) + "\n";
  }
  return entries;
}

void replaceAll(std::string& text, std::string_view from,
                std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains the marker cannot
  // loop forever.
  for (size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

std::string roffText(std::string_view text) {
  std::string out;
  // The zero-width \& makes the line start with something other than a control character, so roff
  // prints it as text.
  if (!text.empty() && (text[0] == '.' || text[0] == '\'')) out = "\\&";
  for (char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

std::string fillManPage(std::string_view page, const FlagSet& flags,
                        const StyleCatalog& styles, std::string_view version) {
  std::string filled(page);
  // The entries replace their line whole, line break included.
  replaceAll(filled, "@OPTIONS@\n", optionEntries(flags));
  replaceAll(filled, "@STYLES@\n", styleEntries(styles));
  // Runs last, so a version marker inside the inserted entries is replaced too.
  replaceAll(filled, "@VERSION@", version);
  return filled;
}

}  // namespace vitae
