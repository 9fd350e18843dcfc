/*
 * Tests FileTree over two small files held in memory. The tests narrow the tree to a folder, read
 * below that folder, check which folder names are refused, and list what the tree holds. Each
 * builds its own copy with sampleTree(), so they share no state.
 */
#include "base/file_tree.h"

#include <gtest/gtest.h>

namespace vitae {
namespace {

FileTree sampleTree() {
  auto files = std::make_shared<FileTree::Files>(FileTree::Files{
      {"styles/default/a.tmpl", "A"},
      {"styles/twocol/b.tmpl", "B"},
  });
  return FileTree(files);
}

TEST(FileTreeTest, SubTreeReadsItsOwnFilesOnly) {
  Result<FileTree> styles = sampleTree().sub("styles");
  ASSERT_TRUE(styles);
  Result<FileTree> def = styles->sub("default");
  ASSERT_TRUE(def);
  Result<std::string_view> a = def->readFile("a.tmpl");
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, "A");
  EXPECT_FALSE(def->readFile("b.tmpl"));
  // From styles/default a ".." does not climb to the sibling folder: styles/twocol/b.tmpl is in
  // the whole tree, yet the read fails and the message repeats the path as it was asked for.
  EXPECT_EQ(def->readFile("../twocol/b.tmpl").error().message(),
            "open ../twocol/b.tmpl: file does not exist");
}

TEST(FileTreeTest, ValidatesSubTreeNames) {
  struct Case { std::string_view name; bool valid; };
  const Case cases[] = {
      {"default", true}, {".", true},      {"a/b", true},   {"", false},
      {"/default", false}, {"default/", false}, {"a//b", false},
      {"..", false},     {"a/../b", false}, {"./a", false},
  };
  // Only the form of the name counts: "default" and "a/b" succeed although the sample has no such
  // folders at its top.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<FileTree> sub = sampleTree().sub(c.name);
    EXPECT_EQ(static_cast<bool>(sub), c.valid);
    if (!c.valid) {
      EXPECT_EQ(sub.error().message(),
                "sub " + std::string(c.name) + ": invalid name");
    }
  }
}

TEST(FileTreeTest, ListsDirectoriesAndFiles) {
  EXPECT_EQ(sampleTree().entries(),
            (std::vector<std::string>{"styles/", "styles/default/",
                                      "styles/default/a.tmpl",
                                      "styles/twocol/", "styles/twocol/b.tmpl"}));
}

}  // namespace
}  // namespace vitae
