// The option lists of the form page: the fonts that "typst fonts" reports
// and the output kinds. Both are built once when the service starts.
#pragma once

#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "typeset/typeset.h"

namespace vitae {

struct FontOptions {
  std::string list;  // one option element per font; empty after a failure
  Status probe;      // the failure of "typst fonts", if any
};

// Runs "typst fonts" (found by locateTool, standard error discarded) and
// makes one option element of each line it prints that names a text font
// with Latin letters (see textFonts()). When typst cannot be started or
// exits with a non-zero status, the list is empty and probe holds why.
FontOptions makeFonts();

// The option elements of `lines`, in order, with nothing between them.
std::string makeOptions(const std::vector<std::string>& lines);

// `<option value="text">text</option>`, with `text` inserted verbatim.
std::string optionElement(std::string_view text);

// The output kinds as option elements, Typst, Lout, HTML, Markdown, each
// with the kind's name as value and what it gives after it ("Typst
// (PDF)"); a kind whose typesetter cannot be run here (`typesets` says
// whether it can) gives its source ("Lout (source)").
std::string makeOutputs(const std::function<bool(Typesetter)>& typesets);

// The lines of `in`: each ends at a line feed, with one carriage return
// before it dropped; a last line without a line feed counts, a final line
// feed opens no further line. A line of more than 65,535 bytes ends the
// list there, without failure; the rest of the stream is not read.
std::vector<std::string> readLines(std::istream& in);

}  // namespace vitae
