// The styles built into the program: a read-only tree whose root holds the
// directory "styles" with one directory per style. Shared by all threads.
#pragma once

#include <memory>

#include "base/file_tree.h"

namespace vitae {

// The files embedded at build time, by path ("styles/default/resume.md.tmpl").
std::shared_ptr<const FileTree::Files> embeddedStyleFiles();

// The tree of the embedded files; its root holds "styles/".
FileTree embeddedStyles();

}  // namespace vitae
