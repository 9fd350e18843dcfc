#include "engine/template.h"

#include "engine/exec.h"
#include "engine/parser.h"

namespace vitae::engine {

struct Template::Impl {
  std::shared_ptr<const Tree> tree;
  TreeSet files;  // the neighbour files the templates call
};

namespace {

// Whether `name` may name a file beside the template: a plain file name of
// the tree, never a path into another folder.
bool isNeighbourName(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos &&
         name != "." && name != "..";
}

// Parses every file of `tree` that the templates of `from` call without
// defining it, and the files those call, into `files`.
Status parseNeighbours(const FileTree& tree, const Tree& from,
                       const std::shared_ptr<const FuncMap>& funcs,
                       TreeSet& files) {
  for (const std::string& name : from.called) {
    if (from.defined.contains(name) || files.contains(name)) continue;
    if (!isNeighbourName(name)) continue;
    Result<std::string_view> text = tree.readFile(name);
    if (!text) continue;  // running the call says it is not defined
    Result<std::shared_ptr<const Tree>> parsed =
        parseTree(tree.shownPath(name), *text, funcs);
    if (!parsed) return parsed.error();
    const Tree& neighbour = **parsed;
    files.emplace(name, std::move(*parsed));
    if (Status status = parseNeighbours(tree, neighbour, funcs, files);
        !status) {
      return status;
    }
  }
  return {};
}

}  // namespace

Template::Template(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

Result<Template> Template::parse(std::string_view name, std::string_view text,
                                 std::shared_ptr<const FuncMap> funcs) {
  Result<std::shared_ptr<const Tree>> tree =
      parseTree(name, text, std::move(funcs));
  if (!tree) return tree.error();
  // Made non-const so the tree can be set; it turns const on entering the Template.
  auto impl = std::make_shared<Impl>();
  impl->tree = std::move(*tree);
  return Template(std::move(impl));
}

Result<Template> Template::parseFile(const FileTree& tree,
                                     std::string_view name,
                                     std::shared_ptr<const FuncMap> funcs) {
  Result<std::string_view> text = tree.readFile(name);
  if (!text) {
    return Error("template: pattern matches no files: `" +
                 tree.shownPath(name) + "`");
  }
  Result<std::shared_ptr<const Tree>> parsed =
      parseTree(tree.shownPath(name), *text, funcs);
  if (!parsed) return parsed.error();
  auto impl = std::make_shared<Impl>();
  impl->tree = std::move(*parsed);
  // A neighbour may call the file back by its name.
  impl->files.emplace(std::string(name), impl->tree);
  if (Status status = parseNeighbours(tree, *impl->tree, funcs, impl->files);
      !status) {
    return status.error();
  }
  return Template(std::move(impl));
}

Status Template::execute(std::ostream& out, const Value& data) const {
  Execution execution(*impl_->tree, out, &impl_->files);
  return execution.run(data);
}

// The tree owns this string, so the reference holds only while some copy of the Template lives.
const std::string& Template::name() const { return impl_->tree->name; }

}  // namespace vitae::engine
