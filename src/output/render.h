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
#include "resume/resume.h"

namespace vitae {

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
