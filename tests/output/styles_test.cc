#include "output/styles.h"

#include <gtest/gtest.h>

namespace vitae {
namespace {

TEST(StylesTest, EmbedsExactlyTheStyleTree) {
  EXPECT_EQ(embeddedStyles().entries(),
            (std::vector<std::string>{
                "styles/",
                "styles/default/",
                "styles/default/references.lout.tmpl",
                "styles/default/references.typ.tmpl",
                "styles/default/resume.html.tmpl",
                "styles/default/resume.lout.tmpl",
                "styles/default/resume.md.tmpl",
                "styles/default/resume.typ.tmpl",
                "styles/modern/",
                "styles/modern/references.lout.tmpl",
                "styles/modern/references.typ.tmpl",
                "styles/modern/resume.html.tmpl",
                "styles/modern/resume.lout.tmpl",
                "styles/modern/resume.md.tmpl",
                "styles/modern/resume.typ.tmpl",
                "styles/twocol/",
                "styles/twocol/references.typ.tmpl",
                "styles/twocol/resume.typ.tmpl",
                "styles/twocolcomp/",
                "styles/twocolcomp/references.typ.tmpl",
                "styles/twocolcomp/resume.typ.tmpl",
            }));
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
