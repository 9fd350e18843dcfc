/*
 * Holds one constant table that describes each output kind by data and by pointers to its escapes,
 * so that code can work from an entry instead of branching on the kind. Callers reach the entries
 * as a span, by name or through one accessor per kind, and all of these refer to the same static
 * objects, which live as long as the program.
 */
#include "output/kinds.h"

#include <iterator>

namespace vitae {
namespace {

// The position of an entry matters, since the accessors at the end index by number; flag_rank is a
// separate order (Lout 0, Markdown 1, HTML 2, Typst 3). A null markup_text, an empty
// references_stem or an unset typesetter marks what a kind lacks, so test markup_text before
// calling it.
constexpr OutputKind kKinds[] = {
    {.flag = "t",
     .flag_help = "Generate typst instead of Lout",
     .flag_rank = 3,
     .name = "Typst",
     .content_type = "text/plain; charset=utf-8",
     .resume_stem = "resume.typ",
     .references_stem = "references.typ",
     .text_escape = &escapeTypstText,
     .text_unchanged = &typstTextUnchanged,
     .string_escape = &escapeTypstString,
     .link_escape = &escapeTypstText,
     .markup_escape = &escapeTypstMarkup,
     .markup_text = nullptr,
     .typesetter = Typesetter::Typst,
     .reader = Reader::Typst,
     .file_endings = {".typ", ""},
     .gives = "PDF"},
    {.flag = "",
     .flag_help = "",
     .flag_rank = 0,
     .name = "Lout",
     .content_type = "text/plain; charset=utf-8",
     .resume_stem = "resume.lout",
     .references_stem = "references.lout",
     .text_escape = &escapeLoutText,
     .text_unchanged = &loutTextUnchanged,
     .string_escape = &escapeLoutText,
     .link_escape = &escapeLoutText,
     .markup_escape = &escapeLoutMarkup,
     .markup_text = &transcodeLoutMarkup,
     .typesetter = Typesetter::Lout,
     .reader = Reader::Lout,
     .file_endings = {".lout", ""},
     .gives = "PDF"},
    {.flag = "H",
     .flag_help = "Generate html instead of Lout",
     .flag_rank = 2,
     .name = "HTML",
     .content_type = "text/html; charset=utf-8",
     .resume_stem = "resume.html",
     .references_stem = "",
     .text_escape = &escapeHtmlText,
     .text_unchanged = &htmlTextUnchanged,
     .string_escape = &escapeHtmlText,
     .link_escape = &escapeHtmlLink,
     .markup_escape = &escapeNothing,
     .markup_text = nullptr,
     .typesetter = std::nullopt,
     .reader = Reader::Html5lib,
     .file_endings = {".html", ".htm"},
     .gives = "web page"},
    {.flag = "m",
     .flag_help = "Generate markdown instead of Lout",
     .flag_rank = 1,
     .name = "Markdown",
     .content_type = "text/markdown; charset=utf-8",
     .resume_stem = "resume.md",
     .references_stem = "",
     .text_escape = &escapeMarkdownText,
     .text_unchanged = &markdownTextUnchanged,
     .string_escape = &escapeMarkdownText,
     .link_escape = &escapeMarkdownText,
     .markup_escape = &escapeNothing,
     .markup_text = nullptr,
     .typesetter = std::nullopt,
     .reader = Reader::Cmark,
     .file_endings = {".md", ".markdown"},
     .gives = "text"},
};

// Stops the build when an entry is added or removed without changing the count; it does not notice
// entries that swap places.
static_assert(std::size(kKinds) == kOutputKindCount);

}  // namespace

std::span<const OutputKind> outputKinds() { return kKinds; }

// The match is exact and case-sensitive: "Lout" fails on entry 0, matches entry 1 and yields the
// address of what loutKind() returns, while "lout" or an empty name yields null.
const OutputKind* findOutputKind(std::string_view name) {
  for (const OutputKind& kind : kKinds) {
    if (kind.name == name) return &kind;
  }
  return nullptr;
}

// These indexes must follow the table's order: an entry inserted at the front would make
// typstKind() return that one.
const OutputKind& typstKind() { return kKinds[0]; }
const OutputKind& loutKind() { return kKinds[1]; }
const OutputKind& htmlKind() { return kKinds[2]; }
const OutputKind& markdownKind() { return kKinds[3]; }

}  // namespace vitae
