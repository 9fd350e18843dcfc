// A read-only tree of files held in memory, such as the files embedded into
// the program at build time. Paths use "/" and are relative to the tree's
// root. A FileTree is immutable and may be shared by any number of threads.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vitae {

class FileTree {
 public:
  // Full path (relative to the outermost root) to the file's bytes.
  using Files = std::map<std::string, std::string_view, std::less<>>;

  // An empty tree.
  FileTree();

  // The tree of `files`; the bytes must outlive every tree made from them.
  explicit FileTree(std::shared_ptr<const Files> files);

  // The sub-tree rooted at `dir`. `dir` must be a valid path: not empty, no
  // leading or trailing slash, no empty, "." or ".." element ("." alone is
  // this tree). Whether anything exists below `dir` is not checked.
  Result<FileTree> sub(std::string_view dir) const;

  // The bytes of the file at `path`, or an error naming the path when the
  // tree holds no such file.
  Result<std::string_view> readFile(std::string_view path) const;

  // Every entry below this tree's root, in sorted order: directories end in
  // "/", files do not.
  std::vector<std::string> entries() const;

  // Where this tree's root lies below the outermost root: "" for the
  // outermost root itself, else a directory path ending in "/".
  const std::string& location() const { return prefix_; }

  // This tree, whose files messages name as `shown` followed by their path
  // (a folder as its user wrote it, "mystyle/"); sub-trees keep the name.
  FileTree shownAs(std::string shown) const;

  // The file at `path` as messages name it: `path` itself unless shownAs()
  // named the tree.
  std::string shownPath(std::string_view path) const {
    return shown_ + std::string(path);
  }

 private:
  FileTree(std::shared_ptr<const Files> files, std::string prefix);

  std::shared_ptr<const Files> files_;
  std::string prefix_;  // "" or a directory path ending in "/"
  std::string shown_;   // what messages put before a path
};

// Whether `path` is a valid tree path as sub() defines it.
bool isValidTreePath(std::string_view path);

}  // namespace vitae
