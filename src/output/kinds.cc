#include "output/kinds.h"

namespace vitae {
namespace {

constexpr OutputKind kKinds[] = {
    {"t", "Typst", "resume.typ", "references.typ", &escapeTypstText,
     &typstTextUnchanged, &escapeTypstString, &escapeTypstText,
     &escapeTypstMarkup, Typesetter::Typst, Reader::Typst, {".typ", ""}, "PDF"},
    {"", "Lout", "resume.lout", "references.lout", &escapeLoutText,
     &loutTextUnchanged, &escapeLoutText, &escapeLoutText, &escapeLoutMarkup,
     Typesetter::Lout, Reader::Lout, {".lout", ""}, "PDF"},
    {"H", "HTML", "resume.html", "", &escapeHtmlText, &htmlTextUnchanged,
     &escapeHtmlText, &escapeHtmlLink, &escapeNothing, std::nullopt,
     Reader::Html5lib, {".html", ".htm"}, "web page"},
    {"m", "Markdown", "resume.md", "", &escapeMarkdownText,
     &markdownTextUnchanged, &escapeMarkdownText, &escapeMarkdownText,
     &escapeNothing, std::nullopt, Reader::Cmark, {".md", ".markdown"}, "text"},
};

}  // namespace

std::span<const OutputKind> outputKinds() { return kKinds; }

const OutputKind* findOutputKind(std::string_view name) {
  for (const OutputKind& kind : kKinds) {
    if (kind.name == name) return &kind;
  }
  return nullptr;
}

const OutputKind& typstKind() { return kKinds[0]; }
const OutputKind& loutKind() { return kKinds[1]; }
const OutputKind& htmlKind() { return kKinds[2]; }
const OutputKind& markdownKind() { return kKinds[3]; }

}  // namespace vitae
