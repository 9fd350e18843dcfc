// The one-shot run: read one résumé, decode it, render it to standard
// output.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "base/error.h"
#include "cli/input_limits.h"
#include "output/escapes.h"
#include "resume/decode.h"
#include "resume/resume.h"

namespace vitae {

// A renderer with its Config already bound; it adds the characters that it
// could not print to the list it is given.
using Renderer =
    std::function<Status(std::ostream&, const Resume&, Unprintables*)>;

// What a run tells beside its output about the input it did not use.
struct RunNote {
  std::string style;     // the style's name, for the note
  bool sections = true;  // whether to note sections the style leaves out
  std::string text;      // filled by noServer(): inputNote()'s lines
};

// Reads the file named by args[0] (or standard input when `args` is empty),
// decodes it and renders it with `renderer` into `out`. Failures come back
// wrapped as "reading file: ...", "unmarshalling: ..." or "rendering: ...".
// Input past `max_input` bytes fails unread, and reading stops at the first
// byte that shows the input is no JSON.
// Meant for a process that ends after it: the decoded résumé is kept,
// reachable, until the process ends or the next run.
// With `note`, a successful run leaves its note in note->text. For each
// character the rendering could not print, one line is added to `warnings`
// (when given) naming the input's field and the character.
// The résumé is read as `format` says (see inputFormat()).
Status noServer(const Renderer& renderer, const std::vector<std::string>& args,
                std::ostream& out, RunNote* note = nullptr,
                std::vector<std::string>* warnings = nullptr,
                std::size_t max_input = kDefaultMaxInput,
                InputFormat format = InputFormat::Json);

// The format of the input that `args` names: YAML with `yaml` (the -yaml
// switch) or for a file whose name ends in .yaml or .yml, else JSON.
InputFormat inputFormat(const std::vector<std::string>& args, bool yaml);

// The warning lines for the characters that a rendering could not print,
// each line once, in the order met: each names the first field of
// `document` (a text in `format`) that holds the character's text, as a
// path such as "work[2].highlights[0]". Past kMaxWarningLines, one last
// line counts the lines left out.
inline constexpr std::size_t kMaxWarningLines = 10;
std::vector<std::string> unprintableWarnings(
    std::string_view document, const Unprintables& unprintable,
    InputFormat format = InputFormat::Json);

}  // namespace vitae
