/*
 * Compares the embedded styles with the styles folder of the source tree, and checks that a
 * style's subtree offers only its own templates. For the comparison both sides become a map from
 * path to bytes, so a missing, extra or changed file makes the maps differ.
 */
#include "output/styles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace vitae {
namespace {

// The styles folder of the source tree, as FileTree::entries() lists a
// tree: folders with a trailing "/", and the bytes of each file.
std::map<std::string, std::string> styleFolder() {
  namespace fs = std::filesystem;
  const fs::path root(VITAE_SOURCE_DIR);
  std::map<std::string, std::string> found{{"styles/", ""}};
  for (const fs::directory_entry& entry :
       fs::recursive_directory_iterator(root / "styles")) {
    std::string name = entry.path().lexically_relative(root).generic_string();
    if (entry.is_directory()) {
      found[name + "/"] = "";
    } else {
      // Binary mode keeps line endings as they are on disk, which the comparison of bytes relies
      // on.
      std::ifstream in(entry.path(), std::ios::binary);
      found[name] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return found;
}

TEST(StylesTest, EmbedsExactlyTheStylesFolder) {
  std::map<std::string, std::string> want = styleFolder();
  // Makes sure the walk found a real template before the two maps are compared.
  ASSERT_TRUE(want.count("styles/default/resume.typ.tmpl"));
  std::map<std::string, std::string> got;
  for (const std::string& name : embeddedStyles().entries()) {
    // The name is entered before folders are skipped, so folders are compared too, with empty
    // contents.
    std::string& bytes = got[name];
    if (name.ends_with("/")) continue;
    Result<std::string_view> text = embeddedStyles().readFile(name);
    ASSERT_TRUE(text) << name;
    bytes = std::string(*text);
  }
  EXPECT_EQ(got, want);
}

TEST(StylesTest, StyleTreesHoldNoFallbackFiles) {
  Result<FileTree> twocol = embeddedStyles().sub("styles/twocol");
  ASSERT_TRUE(twocol);
  EXPECT_TRUE(twocol->readFile("resume.typ.tmpl"));
  for (std::string_view name :
       {"resume.lout.tmpl", "resume.md.tmpl", "resume.html.tmpl",
        "references.lout.tmpl"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(twocol->readFile(name));
  }
}

}  // namespace
}  // namespace vitae
