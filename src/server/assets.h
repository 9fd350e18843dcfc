// The files the web service serves from the program itself: the form page
// "index.html" and the htmx script "htmx.min.js", embedded at build time.
#pragma once

#include <memory>

#include "base/file_tree.h"

namespace vitae {

// The embedded tree of the service's files (read-only, shared).
std::shared_ptr<const FileTree::Files> embeddedAssetFiles();

}  // namespace vitae
