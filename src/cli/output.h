// Where the text of a one-shot run goes: standard output; the file named
// with -o, which appears only once the run has succeeded; or, for a name
// ending in ".pdf" (in any letter case), the typesetter of the output kind, whose PDF appears
// under that name. Single-threaded, like the command line.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "base/error.h"
#include "cli/options.h"
#include "output/kinds.h"
#include "typeset/typeset.h"

namespace vitae {

class RunOutput {
 public:
  // An output that is not finished is abandoned: what reached standard
  // output stays there, and nothing is left of a file or a PDF.
  virtual ~RunOutput() = default;

  // The writer for the rendered text.
  virtual std::ostream& stream() = 0;

  // Completes the output after a successful rendering. Fails like
  // "writing output: no space left on device" or "typesetting cv.pdf:
  // typst: cv.typ:3:5: error: unknown variable: foo".
  virtual Status finish() = 0;
};

// The typesetter that turns the output kind that `options` choose into a
// PDF, if that kind has one (Markdown and HTML have none).
std::optional<Typesetter> typesetterFor(const Options& options);

// Whether `path` ("" for standard output) may hold the text of `kind`: a
// FIFO or a device, a name with no ending, one of the kind's file_endings,
// or ".pdf" (which openOutput() refuses for a kind without a typesetter),
// in any letter case. Fails like "writing output: cv.md: a Lout document
// goes in a .lout file, or a .pdf to typeset it; -m writes Markdown" (the
// last part when the ending is another kind's).
Status checkOutputName(const std::string& path, const OutputKind& kind);

// The output named `path` ("" for standard output). A name ending in ".pdf"
// needs a `typesetter`, which runs within `limits` (an interrupt cancels
// it). Fails like "writing output: open out/cv.md: no such file or
// directory".
Result<std::unique_ptr<RunOutput>> openOutput(
    const std::string& path, std::optional<Typesetter> typesetter,
    const TypesetLimits& limits = {});

}  // namespace vitae
