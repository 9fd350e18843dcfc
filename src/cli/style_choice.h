// Where a run's templates come from: the built-in style that -style names,
// or a style folder of one's own; and -export-style, which writes a
// built-in style out as such a folder to start from.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/file_tree.h"
#include "output/style_catalog.h"

namespace vitae {

// The style tree that the -style value `style` names: a built-in style by
// name, or, for a value with a slash, the folder it names, read whole (see
// readStyleFolder). Errors read "unable to locate style <style>: sub
// <style>: invalid name" for a malformed built-in name and "style folder
// ./mine: no such file or directory" for a folder.
Result<FileTree> locateStyle(std::string_view style);

// The description of the style that `style` names and `tree` holds (what
// locateStyle() gave): the built-in one from StyleCatalog::builtIn(), which
// fails for a name it does not hold ("no style ..."), or for a folder a
// description of its own, named as the folder was written.
Result<StyleDescription> describeStyle(std::string_view style,
                                       const FileTree& tree);

// Writes the built-in style `name` into the folder that `args` names (the
// run's one file argument), overwriting nothing (see exportStyle). Returns
// the line to tell the user: `wrote style "modern" into ./mine:
// references.typ.tmpl, resume.html.tmpl, resume.md.tmpl, resume.typ.tmpl`.
// Fails without a folder argument, with more than one, and for a name that
// is no built-in style.
Result<std::string> exportBuiltInStyle(std::string_view name,
                                       const std::vector<std::string>& args);

}  // namespace vitae
