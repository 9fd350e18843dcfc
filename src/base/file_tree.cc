/*
 * Gives read access to files in a shared map from full path to bytes. A tree is only a prefix over
 * that map, so taking a sub-tree copies no file, and a lookup puts the prefix before the path
 * asked for. Directories are not stored but inferred from the slashes in file paths.
 */
#include "base/file_tree.h"

#include <set>

namespace vitae {

FileTree::FileTree() : FileTree(std::make_shared<const Files>()) {}

FileTree::FileTree(std::shared_ptr<const Files> files)
    : FileTree(std::move(files), "") {}

FileTree::FileTree(std::shared_ptr<const Files> files, std::string prefix)
    : files_(std::move(files)), prefix_(std::move(prefix)) {}

bool isValidTreePath(std::string_view path) {
  if (path == ".") return true;
  if (path.empty()) return false;
  while (true) {
    size_t slash = path.find('/');
    std::string_view element = path.substr(0, slash);
    if (element.empty() || element == "." || element == "..") return false;
    // A trailing slash does not end here: "a/" leaves an empty rest, which the next round refuses.
    if (slash == std::string_view::npos) return true;
    path.remove_prefix(slash + 1);
  }
}

Result<FileTree> FileTree::sub(std::string_view dir) const {
  if (!isValidTreePath(dir)) {
    return Error("sub " + std::string(dir) + ": invalid name");
  }
  if (dir == ".") return *this;
  FileTree tree(files_, prefix_ + std::string(dir) + "/");
  // An unnamed tree hands no name on; "mystyle/" with `dir` "a" gives "mystyle/a/".
  if (!shown_.empty()) tree.shown_ = shown_ + std::string(dir) + "/";
  return tree;
}

FileTree FileTree::shownAs(std::string shown) const {
  FileTree tree = *this;
  tree.shown_ = std::move(shown);
  return tree;
}

Result<std::string_view> FileTree::readFile(std::string_view path) const {
  if (isValidTreePath(path) && path != ".") {
    auto it = files_->find(prefix_ + std::string(path));
    if (it != files_->end()) return it->second;
  }
  return Error("open " + std::string(path) + ": file does not exist");
}

std::vector<std::string> FileTree::entries() const {
  std::set<std::string> found;
  for (const auto& [full, bytes] : *files_) {
    // The prefix ends in "/", so "ab/x" is not taken as lying below "a/".
    if (full.compare(0, prefix_.size(), prefix_) != 0) continue;
    std::string rest = full.substr(prefix_.size());
    // "a/b/c" adds "a/" and "a/b/" here, then itself below; the set drops repeats.
    for (size_t slash = rest.find('/'); slash != std::string::npos;
         slash = rest.find('/', slash + 1)) {
      found.insert(rest.substr(0, slash + 1));
    }
    found.insert(rest);
  }
  return {found.begin(), found.end()};
}

}  // namespace vitae
