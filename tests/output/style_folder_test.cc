/*
 * Checks how styles pass between folders on disk and FileTree values: telling a folder from a
 * style name, reading a folder's templates into a tree, and exporting a tree to a new folder. The
 * tests that touch the disk lay out their files in a TestDir of their own before the call.
 * Expected messages are built from that directory's path, which is not known beforehand.
 */
#include "output/style_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "output/styles.h"
#include "support/test_dir.h"
#include "support/test_text.h"

namespace vitae {
namespace {

namespace fs = std::filesystem;

TEST(StyleFolderTest, TellsFoldersFromBuiltInNames) {
  struct Case {
    std::string_view style;
    bool folder;
  };
  // A slash is what sets the two apart here, and nothing has to exist on disk: "mine" counts as a
  // name although no built-in style is called that, while "mine/" and "./mine" count as folders.
  const Case cases[] = {
      {"default", false}, {"modern", false},     {"mine", false},
      {"./mine", true},   {"mine/", true},       {"/home/ann/cv", true},
      {"../cv", true},    {"styles/mine", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    EXPECT_EQ(isStyleFolder(c.style), c.folder);
  }
}

TEST(StyleFolderTest, ReadsTheTemplatesAtTheTopOfTheFolder) {
  TestDir dir;
  // Three of the names below must come through. README.md lacks the .tmpl ending, .hidden.tmpl
  // starts with a dot, and deeper.tmpl lies in a subfolder.
  fs::create_directories(dir.path() + "/mine/sub");
  dir.writeFile("mine/resume.md.tmpl", "# {{.Basics.Name}}\n");
  dir.writeFile("mine/part.tmpl", "part");
  dir.writeFile("mine/README.md", "not a template");
  dir.writeFile("mine/.hidden.tmpl", "hidden");
  dir.writeFile("mine/sub/deeper.tmpl", "deeper");
  // The link's target stays inside the folder, so it is read like a file and listed under the
  // link's own name.
  fs::create_symlink("part.tmpl", dir.path() + "/mine/alias.tmpl");
  // The doubled slash at the end must not reach the shown path, which has a single one before the
  // file name.
  Result<FileTree> tree = readStyleFolder(dir.path() + "/mine//");
  ASSERT_TRUE(tree) << tree.error().message();
  EXPECT_EQ(tree->entries(), (std::vector<std::string>{
                                 "alias.tmpl", "part.tmpl", "resume.md.tmpl"}));
  EXPECT_EQ(*tree->readFile("alias.tmpl"), "part");
  EXPECT_EQ(*tree->readFile("resume.md.tmpl"), "# {{.Basics.Name}}\n");
  EXPECT_EQ(tree->shownPath("resume.md.tmpl"),
            dir.path() + "/mine/resume.md.tmpl");
}

TEST(StyleFolderTest, RefusesFoldersItCannotUseSafely) {
  TestDir dir;
  fs::create_directories(dir.path() + "/empty");
  fs::create_directories(dir.path() + "/linked");
  fs::create_directories(dir.path() + "/big");
  dir.writeFile("secret.tmpl", "outside");
  dir.writeFile("plain.txt", "a file");
  dir.writeFile("linked/resume.md.tmpl", "ok");
  // A relative target counts from the folder that holds the link, so this one resolves to
  // secret.tmpl beside "linked". The good template next to it does not save the folder from being
  // refused.
  fs::create_symlink("../secret.tmpl", dir.path() + "/linked/part.tmpl");
  // One byte over the limit is the smallest size that must be refused.
  dir.writeFile("big/resume.md.tmpl", std::string(kMaxStyleFileBytes + 1, 'x'));
  const std::string& d = dir.path();
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {d + "/none", "style folder " + d + "/none: no such file or directory"},
      {d + "/plain.txt", "style folder " + d + "/plain.txt: not a folder"},
      {d + "/empty", "style folder " + d + "/empty: holds no templates (*.tmpl)"},
      {d + "/linked/", "style folder " + d +
                           "/linked: part.tmpl leads outside the folder"},
      {d + "/big", "style folder " + d +
                       "/big: resume.md.tmpl: larger than 1 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Result<FileTree> tree = readStyleFolder(c.path);
    ASSERT_FALSE(tree);
    EXPECT_EQ(tree.error().message(), c.error);
  }
}

TEST(StyleFolderTest, ExportWritesTheStyleAndOverwritesNothing) {
  TestDir dir;
  Result<FileTree> modern = embeddedStyles().sub("styles/modern");
  ASSERT_TRUE(modern);
  const std::string folder = dir.path() + "/mine";
  Result<std::vector<std::string>> written = exportStyle(*modern, folder);
  ASSERT_TRUE(written) << written.error().message();
  // The names reported as written are the tree's entries, in the same order.
  EXPECT_EQ(*written, modern->entries());
  for (const std::string& name : *written) {
    SCOPED_TRACE(name);
    EXPECT_EQ(fileText(folder + "/" + name), *modern->readFile(name));
  }
  Result<FileTree> back = readStyleFolder(folder);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(back->entries(), modern->entries());

  // A second export would overwrite an edited file: it writes nothing.
  dir.writeFile("mine/resume.md.tmpl", "edited");
  // With one file edited and another removed, an export that merely filled the gaps would bring
  // this one back; the last check on it expects that it stays away.
  fs::remove(folder + "/resume.typ.tmpl");
  const std::string first = modern->entries().front();
  Result<std::vector<std::string>> again = exportStyle(*modern, folder + "/");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(),
            "export-style: " + folder + "/" + first + " exists already");
  EXPECT_EQ(fileText(folder + "/resume.md.tmpl"), "edited");
  EXPECT_FALSE(fs::exists(folder + "/resume.typ.tmpl"));

  // Only the last folder of a path is created, so the missing "a" makes the export fail.
  Result<std::vector<std::string>> no_parent =
      exportStyle(*modern, dir.path() + "/a/b");
  ASSERT_FALSE(no_parent);
  EXPECT_EQ(no_parent.error().message(), "export-style: mkdir " + dir.path() +
                                             "/a/b: no such file or directory");
}

}  // namespace
}  // namespace vitae
