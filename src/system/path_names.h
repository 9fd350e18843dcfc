// The parts of a path's name, read as text: nothing is looked up on disk.
#pragma once

#include <string>

namespace vitae {

// The folder part of `path`: "/a/b/c" gives "/a/b", "/c" gives "/", a name
// without a slash gives ".".
std::string folderOf(const std::string& path);

// The last part of `path`: "/a/b/c" gives "c"; a name without a slash is
// itself.
std::string baseName(const std::string& path);

}  // namespace vitae
