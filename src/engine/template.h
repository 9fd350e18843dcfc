// The template engine's public face: parse one named template with a table
// of functions, then execute it over a data value into a stream. The syntax
// and semantics are those of Go's text/template ({{ }} actions, trim
// markers, if/else/range/with, break and continue, variables, pipelines,
// built-ins not, and, or, eq, ne, lt, le, gt, ge, len, index, print, printf,
// println), and define, template and block within the one template text.
// Blocks and parenthesised pipelines nest at most 200 deep (deeper is a
// parse error); execution, template calls included, at most 1000 deep.
//
// A parsed Template is immutable; each execute() keeps its own state, so one
// Template may be executed from many threads at once.
#pragma once

#include <memory>
#include <ostream>
#include <string_view>

#include "base/error.h"
#include "base/file_tree.h"
#include "engine/value.h"

namespace vitae::engine {

class Template {
 public:
  // Parses `text` as the template called `name`. A call of a function that
  // neither `funcs` nor the built-ins hold is a parse error. Errors read
  // "template: <name>:<line>:<column>: <what>". The table is kept for
  // execution.
  static Result<Template> parse(std::string_view name, std::string_view text,
                                std::shared_ptr<const FuncMap> funcs);

  // Reads the file `name` from `tree` and parses it under the name the tree
  // shows for it (FileTree::shownPath), with every file of the tree that a
  // {{template "<file>"}} calls without defining it: such a call runs that
  // file's template, whose errors name the file. Only files of the tree's
  // own folder are called so ("header.tmpl", never "../x.tmpl"). A tree
  // without the file gives "template: pattern matches no files: `<name>`";
  // a called file that does not parse fails the whole.
  static Result<Template> parseFile(const FileTree& tree, std::string_view name,
                                    std::shared_ptr<const FuncMap> funcs);

  // Executes the template with `data` as its starting value, writing to
  // `out` as it goes. On failure the error names the template, line, column
  // and action ("template: resume.typ.tmpl:12:7: executing \"resume.typ.tmpl\"
  // at <date .End>: error calling date: <message>"); what was written
  // before the failure stays written.
  Status execute(std::ostream& out, const Value& data) const;

  const std::string& name() const;

 private:
  struct Impl;
  explicit Template(std::shared_ptr<const Impl> impl);
  std::shared_ptr<const Impl> impl_;
};

}  // namespace vitae::engine
