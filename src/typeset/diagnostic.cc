#include "typeset/diagnostic.h"

#include <regex>
#include <vector>

namespace vitae {
namespace {

// Long enough for any real complaint, short enough for one line of a page.
constexpr size_t kMaxDiagnosticBytes = 300;

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    text = end == std::string_view::npos ? std::string_view()
                                         : text.substr(end + 1);
  }
  return lines;
}

std::string_view trim(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Every absolute path in `text` shortened to its last element, and the
// whole cut to one line's length (without splitting a UTF-8 sequence).
std::string tidy(std::string_view text) {
  static const std::regex kAbsolutePath(
      R"((?:/[^/\s:"'()<>]+)+/([^/\s:"'()<>]+))");
  std::string line = std::regex_replace(std::string(text), kAbsolutePath, "$1");
  if (line.size() > kMaxDiagnosticBytes) {
    size_t cut = kMaxDiagnosticBytes;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) {
      --cut;
    }
    line = line.substr(0, cut) + "...";
  }
  return line;
}

// A line that quotes the document: typst's "3 │ source" and its underline.
bool quotesSource(std::string_view line) {
  return line.find("\u2502") != std::string_view::npos;
}

// The place in typst's "  ┌─ res_42.typ:3:5" (or "╭─", or "-->") line.
std::string_view placeOf(std::string_view line) {
  for (std::string_view marker : {"\u250c\u2500", "\u256d\u2500", "-->"}) {
    if (startsWith(line, marker)) return trim(line.substr(marker.size()));
  }
  return {};
}

// The first line that is neither blank nor a quotation, for messages of no
// known shape.
std::string firstPlainLine(const std::vector<std::string_view>& lines) {
  for (std::string_view line : lines) {
    line = trim(line);
    if (!line.empty() && !quotesSource(line)) return tidy(line);
  }
  return {};
}

}  // namespace

std::string firstTypstDiagnostic(std::string_view messages) {
  std::vector<std::string_view> lines = splitLines(messages);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = trim(lines[i]);
    if (!startsWith(line, "error:")) continue;
    for (size_t j = i + 1; j < lines.size(); ++j) {
      std::string_view next = trim(lines[j]);
      if (startsWith(next, "error:") || startsWith(next, "warning:")) break;
      std::string_view place = placeOf(next);
      if (!place.empty())
        return tidy(std::string(place) + ": " + std::string(line));
    }
    return tidy(line);
  }
  std::vector<std::string_view> rest;
  for (std::string_view line : lines) {
    if (!startsWith(trim(line), "warning:") && placeOf(trim(line)).empty()) {
      rest.push_back(line);
    }
  }
  return firstPlainLine(rest);
}

std::string firstLoutDiagnostic(std::string_view messages) {
  // lout file "res_42.lout":
  //      3,7: symbol @Foo unknown or misspelt
  static const std::regex kFileLine(R"re(^lout file "(.*)":$)re");
  static const std::regex kNumbered(R"(^(\d+),(\d+): (.*)$)");
  std::vector<std::string_view> lines = splitLines(messages);
  std::vector<std::string_view> other;
  std::string file;
  for (std::string_view raw : lines) {
    std::string line(trim(raw));
    std::smatch match;
    if (std::regex_match(line, match, kFileLine)) {
      file = match[1];
      continue;
    }
    if (std::regex_match(line, match, kNumbered)) {
      std::string where = file.empty() ? "" : file + ":";
      return tidy(where + match[1].str() + ":" + match[2].str() + ": " +
                  match[3].str());
    }
    bool chatter = line.find("lout -r beginning run") != std::string::npos ||
                   line == "lout:";
    if (!chatter) other.push_back(raw);
  }
  return firstPlainLine(other);
}

std::string firstGhostscriptDiagnostic(std::string_view messages) {
  std::vector<std::string_view> lines = splitLines(messages);
  for (std::string_view line : lines) {
    if (startsWith(trim(line), "Error:")) return tidy(trim(line));
  }
  return firstPlainLine(lines);
}

}  // namespace vitae
