// The one-shot run: read one résumé, decode it, render it to standard
// output.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "base/error.h"
#include "resume/resume.h"

namespace vitae {

// A renderer with its Config already bound.
using Renderer = std::function<Status(std::ostream&, const Resume&)>;

// What a run tells beside its output about the input it did not use.
struct RunNote {
  std::string style;     // the style's name, for the note
  bool sections = true;  // whether to note sections the style leaves out
  std::string text;      // filled by noServer(): inputNote()'s lines
};

// Reads the file named by args[0] (or standard input when `args` is empty),
// decodes it and renders it with `renderer` into `out`. Failures come back
// wrapped as "reading file: ...", "unmarshalling: ..." or "rendering: ...".
// Meant for a process that ends after it: the decoded résumé is never
// freed.
// With `note`, a successful run leaves its note in note->text.
Status noServer(const Renderer& renderer, const std::vector<std::string>& args,
                std::ostream& out, RunNote* note = nullptr);

}  // namespace vitae
