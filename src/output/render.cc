#include "output/render.h"

#include <string>

#include "engine/template.h"
#include "funcmap/func_map.h"
#include "view/resume_view.h"
#include "resume/dates.h"

namespace vitae {
namespace {

// A template function of one argument that applies `escape` to the text of
// the argument, or with no escape hands the argument back as it is. A text
// that `unchanged` finds the escape would keep is handed back uncopied.
engine::Function escapeFunction(Escape escape, Unchanged unchanged,
                                Unprintables* unprintable) {
  return engine::Function{
      1,
      [escape, unchanged,
       unprintable](std::span<const engine::Value> args) -> engine::Value {
        if (escape == nullptr) return args[0];
        if (args[0].kind() == engine::Value::Kind::Text) {
          std::string_view text = args[0].asText();
          if (unchanged != nullptr && unchanged(text)) return args[0];
          return engine::Value(escape(text, unprintable));
        }
        return engine::Value(escape(engine::toText(args[0]), unprintable));
      }};
}

Status execute(std::ostream& out, std::string_view stem,
               std::shared_ptr<engine::FuncMap> funcs, const Config& config,
               const Resume& resume) {
  // The rendering's own copy; templates read it through "config". The
  // function keeps it, and values made from it live no longer than the
  // execution, so they need not count their references to it.
  engine::Value config_value =
      engine::Value::record(std::make_shared<const Config>(config));
  (*funcs)["config"] =
      engine::Function{0, [config_value](std::span<const engine::Value>) {
                         return config_value.borrowed();
                       }};
  std::string name = std::string(stem) + ".tmpl";
  Result<engine::Template> tmpl =
      engine::Template::parseFile(config.StyleDir, name, std::move(funcs));
  if (!tmpl) return tmpl.error();
  // The résumé outlives the execution, so the data value need not own it.
  std::shared_ptr<const Resume> data(std::shared_ptr<const Resume>(), &resume);
  return tmpl->execute(out, engine::Value::record(data));
}

}  // namespace

Result<std::shared_ptr<engine::FuncMap>> renderFunctions(
    const OutputKind& kind, const Config& config, Unprintables* unprintable) {
  std::optional<std::chrono::sys_days> today;
  if (!config.Today.empty()) {
    Result<std::chrono::sys_days> day = readDate(config.Today);
    if (!day) return day.error().wrap("reading today's date " + config.Today);
    today = *day;
  }
  if (config.LimitHistory && !config.HistoryLimit.empty()) {
    // A cut-off that does not read would cut the whole history; an empty
    // one keeps the templates' own reading of it.
    if (Result<std::chrono::sys_days> limit = readDate(config.HistoryLimit);
        !limit) {
      return limit.error().wrap("reading the history limit " +
                                config.HistoryLimit);
    }
  }
  std::shared_ptr<engine::FuncMap> funcs =
      funcMap(config.DateFormat, today);
  if (config.Markup) {
    (*funcs)["escape"] = engine::Function{
        1, [escape = kind.markup_escape,
            unprintable](std::span<const engine::Value> args) {
          if (args[0].kind() != engine::Value::Kind::Text) {
            throw std::invalid_argument("escape takes a text");
          }
          // A kind that escapes nothing hands the argument back uncopied.
          if (escape == &escapeNothing) return args[0];
          return engine::Value(escape(args[0].asText(), unprintable));
        }};
    (*funcs)["text"] = escapeFunction(kind.markup_text, nullptr, unprintable);
    (*funcs)["stringText"] =
        escapeFunction(kind.markup_text, nullptr, unprintable);
    (*funcs)["linkText"] =
        escapeFunction(kind.markup_text, nullptr, unprintable);
  } else {
    (*funcs)["escape"] =
        escapeFunction(kind.text_escape, kind.text_unchanged, unprintable);
    (*funcs)["text"] =
        escapeFunction(kind.text_escape, kind.text_unchanged, unprintable);
    (*funcs)["stringText"] =
        escapeFunction(kind.string_escape, nullptr, unprintable);
    (*funcs)["linkText"] =
        escapeFunction(kind.link_escape, nullptr, unprintable);
  }
  // Whether the résumé holds letters that Lout prints from its Latin-2
  // fonts, which a Lout template then declares.
  (*funcs)["needsLatin2"] =
      engine::Function{1, [](std::span<const engine::Value> args) {
                         std::shared_ptr<const Resume> r = args[0].as<Resume>();
                         return engine::Value(
                             r != nullptr && r->texts != nullptr &&
                             loutNeedsLatin2(r->texts->document()));
                       }};
  // "config" is added by execute(), which holds the rendering's own copy.
  (*funcs)["config"] = engine::Function{0, [](std::span<const engine::Value>) {
                                          return engine::Value();
                                        }};
  return funcs;
}

Status renderKind(const OutputKind& kind, std::ostream& out, bool references,
                  const Config& config, const Resume& resume,
                  Unprintables* unprintable) {
  Result<std::shared_ptr<engine::FuncMap>> funcs =
      renderFunctions(kind, config, unprintable);
  if (!funcs) return funcs.error();
  // A kind without a references page renders its résumé either way.
  std::string_view stem = references && !kind.references_stem.empty()
                              ? kind.references_stem
                              : kind.resume_stem;
  return execute(out, stem, std::move(*funcs), config, resume);
}

Status toLout(std::ostream& out, bool references, const Config& config,
              const Resume& resume) {
  return renderKind(loutKind(), out, references, config, resume);
}

Status toTypst(std::ostream& out, bool references, const Config& config,
               const Resume& resume) {
  return renderKind(typstKind(), out, references, config, resume);
}

Status toMarkdown(std::ostream& out, const Config& config,
                  const Resume& resume) {
  return renderKind(markdownKind(), out, false, config, resume);
}

Status toHtml(std::ostream& out, const Config& config, const Resume& resume) {
  return renderKind(htmlKind(), out, false, config, resume);
}

Status writeOut(std::ostream& out, std::string_view stem,
                std::shared_ptr<engine::FuncMap> funcs, const Config& config,
                const Resume& resume) {
  return execute(out, stem, std::move(funcs), config, resume);
}

}  // namespace vitae
