/*
 * Resolves a -style value to its template tree and description, and writes built-in styles out as
 * folders. isStyleFolder() makes the same choice for locateStyle() and describeStyle(), so a value
 * is a folder to both or a built-in name to both. describeStyle() expects the tree that
 * locateStyle() gave for the same value.
 */
#include "cli/style_choice.h"

#include "output/style_folder.h"
#include "output/styles.h"

namespace vitae {
namespace {

// The tree of the built-in style `name`, when there is one of that name.
Result<FileTree> builtInStyle(std::string_view name) {
  Result<FileTree> root = embeddedStyles().sub("styles");
  if (!root) return root.error();
  return root->sub(name);
}

}  // namespace

Result<FileTree> locateStyle(std::string_view style) {
  if (isStyleFolder(style)) return readStyleFolder(style);
  Result<FileTree> tree = builtInStyle(style);
  if (!tree) {
    return tree.error().wrap("unable to locate style " + std::string(style));
  }
  return tree;
}

Result<StyleDescription> describeStyle(std::string_view style,
                                       const FileTree& tree) {
  if (isStyleFolder(style)) {
    // Trailing slashes are dropped from the name, so "./mine//" becomes "./mine"; the size test
    // keeps "/" from becoming empty.
    std::string name(style);
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    return StyleDescription(std::move(name), tree);
  }
  Result<const StyleDescription*> found = StyleCatalog::builtIn().lookup(style);
  if (!found) return found.error();
  return **found;
}

Result<std::string> exportBuiltInStyle(std::string_view name,
                                       const std::vector<std::string>& args) {
  // Checked before the name, so a missing folder is reported first even when the style is unknown.
  if (args.size() != 1) {
    return Error("export-style: give the folder to write into: -export-style " +
                 std::string(name) + " DIR");
  }
  Result<FileTree> tree = builtInStyle(name);
  // An empty tree counts as no style, so an export without files is never reported as written.
  if (isStyleFolder(name) || !tree || tree->entries().empty()) {
    return Error("export-style: no built-in style \"" + std::string(name) +
                 "\"");
  }
  Result<std::vector<std::string>> written = exportStyle(*tree, args[0]);
  if (!written) return written.error();
  std::string line = "wrote style \"" + std::string(name) + "\" into " +
                     args[0] + ":";
  for (std::size_t i = 0; i < written->size(); ++i) {
    line += (i == 0 ? " " : ", ") + (*written)[i];
  }
  return line;
}

}  // namespace vitae
