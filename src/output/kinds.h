// The output kinds: everything that differs between Lout, Typst, Markdown
// and HTML, in one table that the command line, the service's option list,
// the renderers and the tests all read.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "output/escapes.h"

namespace vitae {

using Escape = std::string (*)(std::string_view text,
                               Unprintables* unprintable);

// The program that turns a kind's output into what a reader sees.
enum class Typesetter { Lout, Typst, Cmark, Html5lib };

struct OutputKind {
  std::string_view flag;             // the command-line switch; "" for Lout
  std::string_view name;             // display name, as the form lists it
  std::string_view resume_stem;      // template file without ".tmpl"
  std::string_view references_stem;  // "" when the kind has no references
  Escape text_escape;                // a résumé text, printed as written
  Escape string_escape;              // a résumé text inside a string literal
  Escape markup_escape;              // "escape" when fields carry mark-up
  Typesetter typesetter;
};

// Every kind, in the order of the form's list: Typst, Lout, HTML, Markdown.
std::span<const OutputKind> outputKinds();

// The kind of this display name, or nullptr.
const OutputKind* findOutputKind(std::string_view name);

const OutputKind& loutKind();
const OutputKind& typstKind();
const OutputKind& markdownKind();
const OutputKind& htmlKind();

}  // namespace vitae
