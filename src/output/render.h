// The renderers, one per output kind. Each executes exactly one template of
// config.StyleDir with the résumé as data, writing to `out` while the
// template executes. On failure the error is the template engine's; what
// was written before it stays written. Renderers share no state and may run
// on several threads at once.
#pragma once

#include <memory>
#include <ostream>

#include "base/error.h"
#include "engine/value.h"
#include "output/config.h"
#include "output/kinds.h"
#include "resume/resume.h"

namespace vitae {

// Renders the résumé (or, with `references`, the references page) of
// `kind`. Templates reach four escapes: "escape", "text" for the fields
// they would otherwise insert as stored, "stringText" for fields inside a
// string literal and "linkText" for fields that are a link's target. By
// default all four print a text as written (a link to a scheme that runs
// code is left out), and the characters that Lout cannot print are added
// to `unprintable` when it is given; with config.Markup "escape" is the
// kind's mark-up escape and the other three insert the text as stored.
Status renderKind(const OutputKind& kind, std::ostream& out, bool references,
                  const Config& config, const Resume& resume,
                  Unprintables* unprintable = nullptr);

// The function table of a rendering of `kind` with `config`: funcMap()'s
// functions, the four escapes renderKind() describes and "config" (which
// the rendering replaces with one returning its own Config). Fails only for
// a config.Today that is no date.
Result<std::shared_ptr<engine::FuncMap>> renderFunctions(
    const OutputKind& kind, const Config& config,
    Unprintables* unprintable = nullptr);

Status toLout(std::ostream& out, bool references, const Config& config,
              const Resume& resume);
Status toTypst(std::ostream& out, bool references, const Config& config,
               const Resume& resume);
Status toMarkdown(std::ostream& out, const Config& config,
                  const Resume& resume);
Status toHtml(std::ostream& out, const Config& config, const Resume& resume);

// Loads the template "<stem>.tmpl" from config.StyleDir with `funcs` and
// "config" installed, and executes it over `resume` into `out`. A missing
// or unparsable template fails before anything is written.
Status writeOut(std::ostream& out, std::string_view stem,
                std::shared_ptr<engine::FuncMap> funcs, const Config& config,
                const Resume& resume);

}  // namespace vitae
