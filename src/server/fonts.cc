/*
 * Builds the option markup once from two sources. The font list comes from the output of the
 * typesetter's font command, which is split into lines, filtered against the fontconfig families
 * and wrapped line by line; the output list comes from the table of output kinds.
 */
#include "server/fonts.h"

#include <sstream>

#include "output/kinds.h"
#include "server/text_fonts.h"
#include "system/process.h"
#include "typeset/locate.h"

namespace vitae {
namespace {

constexpr size_t kMaxLineBytes = 65535;

}  // namespace

std::string optionElement(std::string_view text) {
  std::string element = "<option value=\"";
  element.append(text);
  element.append("\">");
  element.append(text);
  element.append("</option>");
  return element;
}

std::string makeOptions(const std::vector<std::string>& lines) {
  std::string list;
  for (const std::string& line : lines) list += optionElement(line);
  return list;
}

std::string makeOutputs(const std::function<bool(Typesetter)>& typesets) {
  std::string list;
  for (const OutputKind& kind : outputKinds()) {
    std::string_view gives =
        kind.typesetter && !typesets(*kind.typesetter) ? "source" : kind.gives;
    list += "<option value=\"" + std::string(kind.name) + "\">" +
            std::string(kind.name) + " (" + std::string(gives) + ")</option>";
  }
  return list;
}

// Reads the stream buffer directly, so the end of input sets no state flags on the stream. The
// bytes "a\r\nb" give "a" and "b".
std::vector<std::string> readLines(std::istream& in) {
  std::vector<std::string> lines;
  std::streambuf* buffer = in.rdbuf();
  if (buffer == nullptr) return lines;
  std::string line;
  bool pending = false;  // bytes seen since the last line feed
  for (;;) {
    int c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof()) break;
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(std::move(line));
      line.clear();
      pending = false;
      continue;
    }
    // A carriage return counts towards the limit: 65,535 bytes followed by a line feed still pass,
    // one more byte ends the list and drops the unfinished line.
    if (line.size() == kMaxLineBytes) return lines;
    line.push_back(static_cast<char>(c));
    pending = true;
  }
  if (pending) {
    if (line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

// Either failure, finding the tool or running it, leaves through probe with an empty list.
FontOptions makeFonts() {
  Result<std::string> typst = locateTool("typst");
  if (!typst) return {"", typst.error()};
  ProcessOutput fonts = runProcess(*typst, {"fonts"}, StderrMode::Discard);
  if (!fonts.status) return {"", fonts.status};
  std::istringstream in(fonts.out);
  return {makeOptions(textFonts(readLines(in), fontconfigFamilies())), {}};
}

}  // namespace vitae
