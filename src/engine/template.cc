#include "engine/template.h"

#include "engine/exec.h"
#include "engine/parser.h"

namespace vitae::engine {

struct Template::Impl {
  std::shared_ptr<const Tree> tree;
};

Template::Template(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

Result<Template> Template::parse(std::string_view name, std::string_view text,
                                 std::shared_ptr<const FuncMap> funcs) {
  Result<std::shared_ptr<const Tree>> tree =
      parseTree(name, text, std::move(funcs));
  if (!tree) return tree.error();
  auto impl = std::make_shared<Impl>();
  impl->tree = std::move(*tree);
  return Template(std::move(impl));
}

Result<Template> Template::parseFile(const FileTree& tree,
                                     std::string_view name,
                                     std::shared_ptr<const FuncMap> funcs) {
  Result<std::string_view> text = tree.readFile(name);
  if (!text) {
    return Error("template: pattern matches no files: `" + std::string(name) +
                 "`");
  }
  return parse(name, *text, std::move(funcs));
}

Status Template::execute(std::ostream& out, const Value& data) const {
  Execution execution(*impl_->tree, out);
  return execution.run(data);
}

const std::string& Template::name() const { return impl_->tree->name; }

}  // namespace vitae::engine
