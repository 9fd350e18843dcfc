// The real typesetters of the output kinds, run on a document: Typst and
// Lout (with ghostscript) make a PDF whose text pdftotext reads, cmark makes
// HTML from Markdown, and html5lib reads HTML. The judges of the tests that
// résumé texts print as written.
#pragma once

#include <string>
#include <string_view>

#include "output/kinds.h"

namespace vitae {

struct Typeset {
  bool ok = false;          // ran, and reported no error and no warning
  std::string diagnostics;  // what it reported, when not ok
  std::string text;         // the text a reader sees
};

// Typesets `source` with the typesetter of its kind in a scratch folder.
Typeset typeset(Reader reader, const std::string& source);

// Whether every typesetter is installed. When one is missing the calling
// test fails under CI=true and is skipped otherwise; it should then return.
bool typesettersInstalled();

// `text` in a form that survives typesetting: white space, control
// characters and soft hyphens left out, letters
// of ASCII and Latin-1 in lower case (some templates print in capitals),
// curly quotes straight.
std::string comparable(std::string_view text);

// How often `needle` occurs in `haystack`, occurrences not overlapping.
int countOf(std::string_view haystack, std::string_view needle);

}  // namespace vitae
