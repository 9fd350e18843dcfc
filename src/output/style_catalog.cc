#include "output/style_catalog.h"

#include <algorithm>
#include <cassert>
#include <cctype>

#include "output/styles.h"

namespace vitae {
namespace {

std::string_view stemOf(const OutputKind& kind, StyleDocument document) {
  return document == StyleDocument::Resume ? kind.resume_stem
                                      : kind.references_stem;
}

// "A", "A and B", "A, B and C".
std::string joinedWithAnd(const std::vector<std::string>& items,
                          std::string_view last_joint) {
  std::string joined;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) joined += i + 1 == items.size() ? last_joint : ", ";
    joined += items[i];
  }
  return joined;
}

std::string switchOf(const OutputKind& kind) {
  return "-" + std::string(kind.flag);
}

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return lower;
}

// How to ask for one of `kinds` instead of `asked`: "add -t", "use -t or
// -H instead of -m", "leave out -m for Lout, or use -t".
std::string advice(const OutputKind& asked,
                   const std::vector<const OutputKind*>& kinds) {
  std::vector<std::string> switches;
  bool lout = false;
  for (const OutputKind* kind : kinds) {
    if (kind->flag.empty()) {
      lout = true;
    } else {
      switches.push_back(switchOf(*kind));
    }
  }
  if (asked.flag.empty()) return "add " + joinedWithAnd(switches, " or ");
  std::string leave = "leave out " + switchOf(asked) + " for Lout";
  if (lout && switches.empty()) return leave;
  if (lout) return leave + ", or use " + joinedWithAnd(switches, " or ");
  return "use " + joinedWithAnd(switches, " or ") + " instead of " +
         switchOf(asked);
}

}  // namespace

StyleDescription::StyleDescription(std::string name, FileTree tree)
    : name_(std::move(name)), tree_(std::move(tree)) {
  for (const OutputKind& kind : outputKinds()) {
    for (StyleDocument document : {StyleDocument::Resume, StyleDocument::References}) {
      std::string_view stem = stemOf(kind, document);
      if (stem.empty()) continue;
      Result<std::string_view> text =
          tree_.readFile(std::string(stem) + ".tmpl");
      if (text) templates_.push_back({&kind, document, *text});
    }
  }
}

const StyleDescription::Template* StyleDescription::find(
    const OutputKind& kind, bool references) const {
  StyleDocument document = references && !kind.references_stem.empty()
                          ? StyleDocument::References
                          : StyleDocument::Resume;
  for (const Template& t : templates_) {
    if (t.kind == &kind && t.document == document) return &t;
  }
  return nullptr;
}

bool StyleDescription::has(const OutputKind& kind, bool references) const {
  return find(kind, references) != nullptr;
}

std::vector<const OutputKind*> StyleDescription::kinds(
    StyleDocument document) const {
  std::vector<const OutputKind*> found;
  for (const Template& t : templates_) {
    if (t.document == document) found.push_back(t.kind);
  }
  return found;
}

bool StyleDescription::reads(const OutputKind& kind, bool references,
                             std::string_view field) const {
  const Template* t = find(kind, references);
  return t != nullptr &&
         t->text.find("config." + std::string(field)) != std::string::npos;
}

bool StyleDescription::readsAnywhere(std::string_view field) const {
  return std::any_of(templates_.begin(), templates_.end(),
                     [&](const Template& t) {
                       return reads(*t.kind, t.document == StyleDocument::References,
                                    field);
                     });
}

StyleCatalog::StyleCatalog(const FileTree& root) {
  for (const std::string& entry : root.entries()) {
    // Top-level folders only: "twocol/", not "twocol/x/".
    if (entry.empty() || entry.find('/') != entry.size() - 1) continue;
    std::string name = entry.substr(0, entry.size() - 1);
    Result<FileTree> tree = root.sub(name);
    if (tree) styles_.emplace_back(std::move(name), std::move(*tree));
  }
}

const StyleCatalog& StyleCatalog::builtIn() {
  static const StyleCatalog catalog = [] {
    Result<FileTree> root = embeddedStyles().sub("styles");
    assert(root && "\"styles\" is a valid tree path");
    return StyleCatalog(*root);
  }();
  return catalog;
}

const StyleDescription* StyleCatalog::find(std::string_view name) const {
  for (const StyleDescription& style : styles_) {
    if (style.name() == name) return &style;
  }
  return nullptr;
}

Result<const StyleDescription*> StyleCatalog::lookup(
    std::string_view name) const {
  if (const StyleDescription* style = find(name)) return style;
  std::vector<std::string> names;
  std::string hint;
  for (const StyleDescription& style : styles_) {
    names.push_back(style.name());
    if (hint.empty() && lowerCase(style.name()) == lowerCase(name)) {
      hint = " (did you mean \"" + style.name() + "\"?)";
    }
  }
  std::string message = "no style \"" + std::string(name) + "\"" + hint;
  if (names.empty()) return Error(message + ": there are no styles");
  return Error(message + ": the styles are " + joinedWithAnd(names, " and "));
}

Status checkStyleHas(const StyleDescription& style, const OutputKind& kind,
                     bool references) {
  if (style.has(kind, references)) return {};
  StyleDocument document = references && !kind.references_stem.empty()
                          ? StyleDocument::References
                          : StyleDocument::Resume;
  std::string what = document == StyleDocument::Resume ? "output" : "references";
  std::string start = "style \"" + style.name() + "\" has ";
  std::vector<const OutputKind*> kinds = style.kinds(document);
  if (kinds.empty()) {
    return Error(start + (document == StyleDocument::Resume
                              ? "no résumé in any output"
                              : "no references page"));
  }
  std::vector<std::string> names;
  for (const OutputKind* k : kinds) names.emplace_back(k->name);
  return Error(start + joinedWithAnd(names, " and ") + " " + what +
               (kinds.size() == 1 ? " only" : "") + ": " +
               advice(kind, kinds));
}

std::string describeKinds(const StyleDescription& style) {
  auto listed = [&](StyleDocument document) {
    std::vector<std::string> names;
    for (const OutputKind* kind : style.kinds(document)) {
      std::string name(kind->name);
      if (!kind->flag.empty()) name += " (" + switchOf(*kind) + ")";
      names.push_back(std::move(name));
    }
    return joinedWithAnd(names, ", ");
  };
  std::string line = "résumé in " + listed(StyleDocument::Resume);
  if (std::string references = listed(StyleDocument::References);
      !references.empty()) {
    line += "; references (-r) in " + references;
  }
  std::vector<std::string> honoured;
  if (style.honoursPaper()) honoured.emplace_back("-paper");
  if (style.honoursLang()) honoured.emplace_back("-lang");
  if (!honoured.empty()) line += "; honours " + joinedWithAnd(honoured, ", ");
  return line;
}

}  // namespace vitae
