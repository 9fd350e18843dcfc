// Styles of one's own: a folder of template files on disk, read into a tree
// that renders like a built-in style, and a built-in style written out as
// such a folder to start from. A style folder is read once, whole, so a
// rendering (or a whole service run) sees one consistent set of templates
// and never touches the file system again.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/file_tree.h"

namespace vitae {

// Whether a -style value names a folder rather than a built-in style: it
// holds a slash ("./mystyle", "styles/mine/", "/home/ann/cv-style").
bool isStyleFolder(std::string_view style);

// The most templates and the longest template a style folder may hold.
inline constexpr std::size_t kMaxStyleFiles = 256;
inline constexpr std::size_t kMaxStyleFileBytes = std::size_t{1} << 20;

// Reads the template files (names ending in ".tmpl") at the top of the
// folder `path` into a tree whose files messages name "<path>/<file>", as
// the user wrote the path (without its trailing slashes). Other files,
// hidden files and sub-folders are left alone. A template that is a
// symbolic link is read only when it leads to a file inside the folder, so
// that no template reaches outside its folder. Fails, naming the folder,
// when it cannot be read or is not a folder, holds no template, more than
// kMaxStyleFiles or a file larger than kMaxStyleFileBytes, or a link out:
// "style folder ./mine: resume.typ.tmpl leads outside the folder".
Result<FileTree> readStyleFolder(std::string_view path);

// The name that the tree of a style folder goes by, as its user wrote it
// ("./mine"), or "" for any other tree, a built-in style's among them.
std::string styleFolderName(const FileTree& tree);

// Writes the files of `style` (a built-in style's tree) into the folder
// `path`, creating it (but not its parents) when absent. Nothing is
// overwritten: when any of the files exists already, nothing is written
// and the error names it ("export-style: mine/resume.typ.tmpl exists
// already"). Returns the names written, in sorted order.
Result<std::vector<std::string>> exportStyle(const FileTree& style,
                                             std::string_view path);

}  // namespace vitae
