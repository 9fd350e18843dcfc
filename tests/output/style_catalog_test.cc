/*
 * Checks how a catalog of styles is derived from a tree of files: which folders become styles,
 * which output kinds each of them offers, and what is said when a style or a kind is missing. The
 * tests build a StyleCatalog from a small tree in memory or take the built-in one, fetch a style
 * with find() or lookup(), and put their questions to that description. Messages are compared as
 * whole texts, so a change of wording, or of the order in which styles and kinds are listed, fails
 * here.
 */
#include "output/style_catalog.h"

#include <gtest/gtest.h>

#include <memory>

#include "output/styles.h"

namespace vitae {
namespace {

// Reduces the kinds to their names, in the order kinds() gives them, so that one expectation
// covers the whole list and a failure prints readable text instead of pointers.
std::vector<std::string> kindNames(const StyleDescription& style,
                                   StyleDocument document) {
  std::vector<std::string> names;
  for (const OutputKind* kind : style.kinds(document)) {
    names.emplace_back(kind->name);
  }
  return names;
}

// Two styles of one's own: "mine" with a Markdown résumé that reads the
// language and a Typst references page, "notes" with no template at all.
FileTree ownStyles() {
  // Static because the tree returned below refers to this map without owning it; an ordinary local
  // would be gone by then. The .tex template has an ending that belongs to no kind and must add
  // none.
  static const FileTree::Files files = {
      {"mine/resume.md.tmpl", "# {{.Basics.Name}} {{config.Lang}}\n"},
      {"mine/references.typ.tmpl", "= References\n"},
      {"mine/resume.tex.tmpl", "not a kind\n"},
      {"notes/README", "a folder without templates\n"},
  };
  // An aliasing shared_ptr with an empty owner counts no references and deletes nothing, as an
  // object of static lifetime requires.
  return FileTree(std::shared_ptr<const FileTree::Files>(
      std::shared_ptr<const FileTree::Files>(), &files));
}

TEST(StyleCatalogTest, DescribesStylesOfOnesOwnFromTheirFiles) {
  StyleCatalog catalog(ownStyles());
  // The folder "notes" counts as a style although it holds no template.
  ASSERT_EQ(catalog.styles().size(), 2u);
  const StyleDescription* mine = catalog.find("mine");
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(kindNames(*mine, StyleDocument::Resume),
            std::vector<std::string>{"Markdown"});
  EXPECT_EQ(kindNames(*mine, StyleDocument::References),
            std::vector<std::string>{"Typst"});
  EXPECT_TRUE(mine->has(markdownKind(), false));
  // Markdown has no references page: -r asks for its résumé.
  EXPECT_TRUE(mine->has(markdownKind(), true));
  // The Typst answers differ because "mine" has a Typst template for the references page only:
  // false asks for the résumé, true for the references.
  EXPECT_FALSE(mine->has(typstKind(), false));
  EXPECT_TRUE(mine->has(typstKind(), true));
  EXPECT_TRUE(mine->reads(markdownKind(), false, "Lang"));
  // The question is about the one template that the kind and the flag select. The Typst references
  // page does not mention config.Lang, and a kind without a template answers false instead of
  // failing.
  EXPECT_FALSE(mine->reads(typstKind(), true, "Lang"));
  EXPECT_FALSE(mine->reads(htmlKind(), false, "Lang"));
  // One template that reads the setting is enough for the style as a whole.
  EXPECT_TRUE(mine->honoursLang());
  EXPECT_FALSE(mine->honoursPaper());
  const StyleDescription* notes = catalog.find("notes");
  ASSERT_NE(notes, nullptr);
  EXPECT_TRUE(notes->kinds(StyleDocument::Resume).empty());
  // With no résumé in any kind there is nothing to suggest instead, so the message names no flag.
  EXPECT_EQ(checkStyleHas(*notes, loutKind(), false).error().message(),
            "style \"notes\" has no résumé in any output");
  EXPECT_EQ(checkStyleHas(*notes, typstKind(), true).error().message(),
            "style \"notes\" has no references page");
}

TEST(StyleCatalogTest, BuiltInStylesAreThoseOfTheEmbeddedFolders) {
  std::vector<std::string> names;
  for (const StyleDescription& style : StyleCatalog::builtIn().styles()) {
    names.push_back(style.name());
    SCOPED_TRACE(style.name());
    // Every style has a Typst résumé and references page, which the
    // service's PDF needs.
    EXPECT_TRUE(style.has(typstKind(), false));
    EXPECT_TRUE(style.has(typstKind(), true));
    Result<FileTree> tree = embeddedStyles().sub("styles/" + style.name());
    ASSERT_TRUE(tree);
    // Equal locations show that the catalog took its files from the embedded folder of the same
    // name.
    EXPECT_EQ(style.tree().location(), tree->location());
  }
  // The list is exact and in alphabetical order, so a new built-in style has to be added here and
  // in the messages of the next test.
  EXPECT_EQ(names, (std::vector<std::string>{"default", "modern", "twocol",
                                              "twocolcomp"}));
}

TEST(StyleCatalogTest, UnknownNamesAnswerWithTheStylesThereAre) {
  struct Case {
    std::string_view name;
    std::string_view want;  // "" when the style is found
  };
  // A name has to match as a whole. "Modern" differs only in case and is still refused, though
  // with a hint, while "." and a path below a style are treated like any other unknown name.
  const Case cases[] = {
      {"modern", ""},
      {"nosuch",
       "no style \"nosuch\": the styles are default, modern, twocol and "
       "twocolcomp"},
      {"Modern",
       "no style \"Modern\" (did you mean \"modern\"?): the styles are "
       "default, modern, twocol and twocolcomp"},
      {".",
       "no style \".\": the styles are default, modern, twocol and "
       "twocolcomp"},
      {"default/resume.md.tmpl",
       "no style \"default/resume.md.tmpl\": the styles are default, "
       "modern, twocol and twocolcomp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<const StyleDescription*> style =
        StyleCatalog::builtIn().lookup(c.name);
    if (c.want.empty()) {
      ASSERT_TRUE(style);
      EXPECT_EQ((*style)->name(), c.name);
    } else {
      ASSERT_FALSE(style);
      EXPECT_EQ(style.error().message(), c.want);
    }
  }
  // A catalog over an empty tree has a different ending for its message, since there are no names
  // to list.
  EXPECT_EQ(StyleCatalog(FileTree()).lookup("default").error().message(),
            "no style \"default\": there are no styles");
}

TEST(StyleCatalogTest, MissingPairsNameWhatTheStyleHas) {
  // A style like twocol, and one like modern before its Lout templates.
  static const FileTree::Files files = {
      {"typst/resume.typ.tmpl", ""},
      {"typst/references.typ.tmpl", ""},
      {"three/resume.typ.tmpl", ""},
      {"three/resume.html.tmpl", ""},
      {"three/resume.md.tmpl", ""},
      {"three/references.typ.tmpl", ""},
      {"lout/resume.lout.tmpl", ""},
      {"lout/resume.typ.tmpl", ""},
  };
  // As in ownStyles(), the tree only borrows the map, which is therefore static.
  StyleCatalog catalog(FileTree(std::shared_ptr<const FileTree::Files>(
      std::shared_ptr<const FileTree::Files>(), &files)));
  struct Case {
    std::string_view style;
    const OutputKind& kind;
    bool references;
    std::string_view want;  // "" when the pair exists
  };
  // The advice depends on the flag that led to the request. Lout has no flag in these texts, so
  // asking for it in vain means adding one ("add -t"), whereas a request for Markdown means
  // exchanging -m or, where the style has Lout, leaving it out. HTML has no references page, so
  // with references set its résumé is what counts: "three" passes, and "typst" gets the message
  // about output, not the one about references.
  const Case cases[] = {
      {"typst", typstKind(), false, ""},
      {"typst", typstKind(), true, ""},
      {"typst", loutKind(), false,
       "style \"typst\" has Typst output only: add -t"},
      {"typst", loutKind(), true,
       "style \"typst\" has Typst references only: add -t"},
      {"typst", markdownKind(), false,
       "style \"typst\" has Typst output only: use -t instead of -m"},
      {"typst", htmlKind(), true,
       "style \"typst\" has Typst output only: use -t instead of -H"},
      {"three", loutKind(), false,
       "style \"three\" has Typst, HTML and Markdown output: add -t, -H or "
       "-m"},
      {"three", htmlKind(), true, ""},
      {"lout", markdownKind(), false,
       "style \"lout\" has Typst and Lout output: leave out -m for Lout, or "
       "use -t"},
      {"lout", typstKind(), true, "style \"lout\" has no references page"},
  };
  for (const Case& c : cases) {
    // The trace joins style, kind and page, because no single one of them identifies a case.
    SCOPED_TRACE(std::string(c.style) + " " + std::string(c.kind.name) +
                 (c.references ? " references" : ""));
    const StyleDescription* style = catalog.find(c.style);
    ASSERT_NE(style, nullptr);
    Status has = checkStyleHas(*style, c.kind, c.references);
    if (c.want.empty()) {
      EXPECT_TRUE(has);
    } else {
      ASSERT_FALSE(has);
      EXPECT_EQ(has.error().message(), c.want);
    }
  }
}

TEST(StyleCatalogTest, DescribesKindsInOneLine) {
  struct Case {
    std::string_view style;
    std::string_view want;
  };
  // Kinds come in the order Typst, Lout, HTML, Markdown, each with its flag in brackets except
  // Lout, which has none.
  const Case cases[] = {
      {"default",
       "résumé in Typst (-t), Lout, HTML (-H), Markdown (-m); references "
       "(-r) in Typst (-t), Lout; honours -paper"},
      {"twocol",
       "résumé in Typst (-t); references (-r) in Typst (-t); honours -paper"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    const StyleDescription* style = StyleCatalog::builtIn().find(c.style);
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(describeKinds(*style), c.want);
  }
  StyleCatalog own(ownStyles());
  // The closing "honours -lang" comes from the Markdown résumé, which reads config.Lang; the .tex
  // template leaves no trace in the line.
  EXPECT_EQ(describeKinds(*own.find("mine")),
            "résumé in Markdown (-m); references (-r) in Typst (-t); honours -lang");
}

}  // namespace
}  // namespace vitae
