// The files the web service serves from the program itself, embedded at
// build time: the form page "index.html", the editor page "edit.html", the
// htmx script "htmx.min.js", and the example résumé.
#pragma once

#include <memory>

#include "base/file_tree.h"

namespace vitae {

// The embedded tree of the service's files (read-only, shared).
std::shared_ptr<const FileTree::Files> embeddedAssetFiles();

// The tree holding "examples/resume.json".
std::shared_ptr<const FileTree::Files> embeddedExampleFiles();

}  // namespace vitae
