// The output kinds: everything that differs between Lout, Typst, Markdown
// and HTML, in one table that the command line, the service's option list,
// the renderers and the tests all read.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "output/escapes.h"
#include "typeset/typeset.h"

namespace vitae {

// Whether an escape would return a text as it is.
using Unchanged = bool (*)(std::string_view text);
using Escape = std::string (*)(std::string_view text,
                               Unprintables* unprintable);

// The program that shows a kind's output as a reader sees it: the
// typesetter that makes a PDF of it, or the Markdown or HTML reader.
enum class Reader { Lout, Typst, Cmark, Html5lib };

struct OutputKind {
  std::string_view flag;  // the command-line switch; "" for Lout, the default
  std::string_view flag_help;        // the switch's line in the help text
  int flag_rank;  // which switch wins when several are given: the lowest
  std::string_view name;             // display name, as the form lists it
  std::string_view content_type;     // of the output served as text
  std::string_view resume_stem;      // template file without ".tmpl"
  std::string_view references_stem;  // "" when the kind has no references
  Escape text_escape;                // a résumé text, printed as written
  Unchanged text_unchanged;  // whether text_escape keeps a text as it is
  Escape string_escape;      // a résumé text inside a string literal
  Escape link_escape;        // a résumé text that is the target of a link
  Escape markup_escape;      // "escape" when fields carry mark-up
  // A field that carries mark-up, in what the kind's reader reads;
  // nullptr where that is the field as written.
  Escape markup_text;
  std::optional<Typesetter> typesetter;  // what makes a PDF of the output
  Reader reader;
  // The endings of a file name that holds the kind's text, the usual one
  // first, in lower case; "" where there is no second.
  std::array<std::string_view, 2> file_endings;
  // What a download of it is, as the form's list says after the name:
  // "PDF" gives "Typst (PDF)".
  std::string_view gives;
};

// How many kinds there are.
inline constexpr std::size_t kOutputKindCount = 4;

// Every kind, in the order of the form's list: Typst, Lout, HTML, Markdown.
std::span<const OutputKind> outputKinds();

// The kind of this display name, or nullptr.
const OutputKind* findOutputKind(std::string_view name);

const OutputKind& loutKind();
const OutputKind& typstKind();
const OutputKind& markdownKind();
const OutputKind& htmlKind();

}  // namespace vitae
