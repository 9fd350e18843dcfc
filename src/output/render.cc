#include "output/render.h"

#include <algorithm>
#include <functional>
#include <string>

#include "engine/template.h"
#include "funcmap/func_map.h"
#include "output/resume_view.h"
#include "resume/dates.h"

namespace vitae {
namespace {

// Where the escapes note unprintable characters while this thread runs a
// share of a range aside; nullptr the rest of the time, when they note
// into the run's own list.
thread_local Unprintables* share_notes = nullptr;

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
        Unprintables* notes = unprintable != nullptr && share_notes != nullptr
                                  ? share_notes
                                  : unprintable;
        if (args[0].kind() == engine::Value::Kind::Text) {
          std::string_view text = args[0].asText();
          if (unchanged != nullptr && unchanged(text)) return args[0];
          return engine::Value(escape(text, notes));
        }
        return engine::Value(escape(engine::toText(args[0]), notes));
      }};
}

// Each share run aside notes into a list of its own, which joins the run's
// list when the share is written, as if noted then: what a list already
// holds is not noted again, and no list takes more than kMaxUnprintables.
// A share's own list needs no more either: the run's list is full by the
// time it has taken that many of the share's.
std::function<void()> notingApart(Unprintables* into,
                                  const std::function<void()>& share) {
  auto notes = std::make_shared<Unprintables>();
  Unprintables* before = share_notes;
  share_notes = notes.get();
  share();
  share_notes = before;
  return [into, notes] {
    for (Unprintable& noted : *notes) {
      if (into->size() >= kMaxUnprintables) return;
      if (std::find(into->begin(), into->end(), noted) == into->end()) {
        into->push_back(std::move(noted));
      }
    }
  };
}

// The threads that help a run note what they read into the caller's log.
std::function<void(const std::function<void()>&)> joiningReadLog() {
  return [log = ResumeReadLog::current()](const std::function<void()>& work) {
    ResumeReadLog::Joined joined(log);
    work();
  };
}

Status execute(std::ostream& out, std::string_view stem,
               std::shared_ptr<engine::FuncMap> funcs, const Config& config,
               const Resume& resume, engine::Sharing sharing) {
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
  return tmpl->execute(out, engine::Value::record(data), std::move(sharing));
}

}  // namespace

Result<std::shared_ptr<engine::FuncMap>> renderFunctions(
    const OutputKind& kind, const Config& config, Unprintables* unprintable,
    unsigned threads) {
  std::optional<std::chrono::sys_days> today;
  if (!config.Today.empty()) {
    Result<std::chrono::sys_days> day = readDate(config.Today);
    if (!day) return day.error().wrap("reading today's date " + config.Today);
    today = *day;
  }
  std::shared_ptr<engine::FuncMap> funcs =
      funcMap(config.DateFormat, today, threads);
  if (config.Markup) {
    (*funcs)["escape"] = engine::Function{
        1, [escape = kind.markup_escape](std::span<const engine::Value> args) {
          if (args[0].kind() != engine::Value::Kind::Text) {
            throw std::invalid_argument("escape takes a text");
          }
          // A kind that escapes nothing hands the argument back uncopied.
          if (escape == &escapeNothing) return args[0];
          return engine::Value(escape(args[0].asText(), nullptr));
        }};
    (*funcs)["text"] = escapeFunction(nullptr, nullptr, nullptr);
    (*funcs)["stringText"] = escapeFunction(nullptr, nullptr, nullptr);
    (*funcs)["linkText"] = escapeFunction(nullptr, nullptr, nullptr);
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
  // "config" is added by execute(), which holds the rendering's own copy.
  (*funcs)["config"] = engine::Function{0, [](std::span<const engine::Value>) {
                                          return engine::Value();
                                        }};
  return funcs;
}

Status renderKind(const OutputKind& kind, std::ostream& out, bool references,
                  const Config& config, const Resume& resume,
                  Unprintables* unprintable, unsigned threads) {
  Result<std::shared_ptr<engine::FuncMap>> funcs =
      renderFunctions(kind, config, unprintable, threads);
  if (!funcs) return funcs.error();
  // A kind without a references page renders its résumé either way.
  std::string_view stem = references && !kind.references_stem.empty()
                              ? kind.references_stem
                              : kind.resume_stem;
  engine::Sharing sharing{threads, nullptr, nullptr};
  if (threads > 1) {
    sharing.enter = joiningReadLog();
    if (!config.Markup && unprintable != nullptr) {
      sharing.aside = [unprintable](const std::function<void()>& share) {
        return notingApart(unprintable, share);
      };
    }
  }
  return execute(out, stem, std::move(*funcs), config, resume,
                 std::move(sharing));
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
  return execute(out, stem, std::move(funcs), config, resume, {});
}

}  // namespace vitae
