// The catalogue of styles: which documents (résumé, references) each style
// has in which output kinds, and which settings its templates read, all
// found from the style's template files. A style of one's own, a folder of
// template files, is described by the same type as the built-in ones.
// Descriptions and catalogues are immutable and may be shared by threads.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/file_tree.h"
#include "output/kinds.h"

namespace vitae {

// The two documents a style may have for each kind.
enum class StyleDocument { Resume, References };

// One style: its name, its tree of templates and what they hold.
class StyleDescription {
 public:
  // Describes the templates `tree` holds ("<document>.<kind>.tmpl" at its
  // root) under the name `name`.
  StyleDescription(std::string name, FileTree tree);

  const std::string& name() const { return name_; }
  const FileTree& tree() const { return tree_; }

  // Whether a rendering of `kind` with the references switch set as given
  // finds its template. A kind without a references page renders its
  // résumé either way, so the switch then asks for the résumé.
  bool has(const OutputKind& kind, bool references) const;

  // The kinds that have `document`, in the order of outputKinds().
  std::vector<const OutputKind*> kinds(StyleDocument document) const;

  // Whether the template of `kind` (as has() picks it) reads the Config
  // field `field` ("Paper", "Lang", "HistoryLimit"): whether its text
  // names "config.<field>". False when the style lacks the template.
  bool reads(const OutputKind& kind, bool references,
             std::string_view field) const;

  // Whether any template of the style reads the Config field `field`.
  bool readsAnywhere(std::string_view field) const;

  // Whether the style honours -paper and -lang: some template reads them.
  bool honoursPaper() const { return readsAnywhere("Paper"); }
  bool honoursLang() const { return readsAnywhere("Lang"); }

 private:
  struct Template {
    const OutputKind* kind;
    StyleDocument document;
    std::string_view text;
  };
  const Template* find(const OutputKind& kind, bool references) const;

  std::string name_;
  FileTree tree_;
  std::vector<Template> templates_;
};

// The styles below one folder, each a folder of its own, by name in
// sorted order.
class StyleCatalog {
 public:
  // The styles that the top-level folders of `root` hold.
  explicit StyleCatalog(const FileTree& root);

  // The catalogue of the built-in styles ("styles/" of the embedded
  // files), made once.
  static const StyleCatalog& builtIn();

  std::span<const StyleDescription> styles() const { return styles_; }

  // The style named exactly `name`, or nullptr.
  const StyleDescription* find(std::string_view name) const;

  // The style named `name`, or an error in one line naming the styles
  // there are: `no style "Modern" (did you mean "modern"?): the styles are
  // default, modern, twocol and twocolcomp`.
  Result<const StyleDescription*> lookup(std::string_view name) const;

 private:
  std::vector<StyleDescription> styles_;
};

// Succeeds when `style` has what a rendering of `kind` with the references
// switch as given needs; otherwise an error in one line naming what the
// style has and the switch that asks for it: `style "twocol" has Typst
// output only: add -t`.
Status checkStyleHas(const StyleDescription& style, const OutputKind& kind,
                     bool references);

// What the style has, in one line for a listing: "résumé in Lout, Typst
// (-t), HTML (-H), Markdown (-m); references (-r) in Lout, Typst", then
// "; honours -paper, -lang" for the options its templates read.
std::string describeKinds(const StyleDescription& style);

}  // namespace vitae
