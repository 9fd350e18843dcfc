#include "output/render.h"

#include <string>

#include "engine/template.h"
#include "output/escapes.h"
#include "output/resume_view.h"
#include "funcmap/func_map.h"

namespace vitae {
namespace {

using Escape = std::string (*)(std::string_view);

// One output kind: its template stems and its escape.
struct OutputKind {
  std::string_view resume_stem;
  std::string_view references_stem;  // empty: the kind has no references page
  Escape escape;
};

constexpr OutputKind kLout{"resume.lout", "references.lout", &escapeLout};
constexpr OutputKind kTypst{"resume.typ", "references.typ", &escapeTypst};
constexpr OutputKind kMarkdown{"resume.md", "", &escapeNothing};
constexpr OutputKind kHtml{"resume.html", "", &escapeNothing};

Status render(const OutputKind& kind, std::ostream& out, bool references,
              const Config& config, const Resume& resume) {
  std::shared_ptr<engine::FuncMap> funcs = funcMap(config.DateFormat);
  (*funcs)["escape"] = engine::Function{
      1, [escape = kind.escape](std::span<const engine::Value> args) {
        if (args[0].kind() != engine::Value::Kind::Text) {
          throw std::invalid_argument("escape takes a text");
        }
        // A kind that escapes nothing hands the argument back uncopied.
        if (escape == &escapeNothing) return args[0];
        return engine::Value(escape(args[0].asText()));
      }};
  std::string_view stem = references ? kind.references_stem : kind.resume_stem;
  return writeOut(out, stem, std::move(funcs), config, resume);
}

}  // namespace

Status toLout(std::ostream& out, bool references, const Config& config,
              const Resume& resume) {
  return render(kLout, out, references, config, resume);
}

Status toTypst(std::ostream& out, bool references, const Config& config,
               const Resume& resume) {
  return render(kTypst, out, references, config, resume);
}

Status toMarkdown(std::ostream& out, const Config& config,
                  const Resume& resume) {
  return render(kMarkdown, out, false, config, resume);
}

Status toHtml(std::ostream& out, const Config& config, const Resume& resume) {
  return render(kHtml, out, false, config, resume);
}

Status writeOut(std::ostream& out, std::string_view stem,
                std::shared_ptr<engine::FuncMap> funcs, const Config& config,
                const Resume& resume) {
  // The rendering's own copy; templates read it through "config".
  auto config_copy = std::make_shared<const Config>(config);
  (*funcs)["config"] = engine::Function{
      0, [config_copy](std::span<const engine::Value>) {
        return engine::Value::record(config_copy);
      }};
  std::string name = std::string(stem) + ".tmpl";
  Result<engine::Template> tmpl =
      engine::Template::parseFile(config.StyleDir, name, std::move(funcs));
  if (!tmpl) return tmpl.error();
  // The résumé outlives the execution, so the data value need not own it.
  std::shared_ptr<const Resume> data(std::shared_ptr<const Resume>(), &resume);
  return tmpl->execute(out, engine::Value::record(data));
}

}  // namespace vitae
