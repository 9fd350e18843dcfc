// Every style sets its pages on the paper that -paper names: each pair of
// style and kind that makes a PDF, typeset by the real typesetter through
// -o, gives pages of US Letter by default and of A4 with -paper a4.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "output/style_catalog.h"
#include "support/files.h"
#include "support/program_run.h"
#include "support/test_dir.h"
#include "typesetters.h"

namespace vitae {
namespace {

// The "Page size" line of pdfinfo for the PDF's first page.
std::string pageSize(const std::string& pdf) {
  ProgramRun run = runProgram({"/usr/bin/pdfinfo", pdf});
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Page size:", 0) == 0) return line;
  }
  return "no page size in: " + run.out + run.err;
}

TEST(PaperTest, EveryStyleTakesThePaperSize) {
  if (!typesettersInstalled()) return;
  TestDir dir;
  ASSERT_FALSE(dir.path().empty());
  ScopedPath path(sourcePath("tools/typst/bin") + ":" +
                  sourcePath("tools/lout/bin") + ":" + std::getenv("PATH"));
  const std::string input = sourcePath("examples/resume.json");
  int typeset = 0;
  for (const StyleDescription& style : StyleCatalog::builtIn().styles()) {
    EXPECT_TRUE(style.honoursPaper()) << style.name();
    for (const OutputKind& kind : outputKinds()) {
      if (!kind.typesetter) continue;
      for (bool references : {false, true}) {
        if (!style.has(kind, references)) continue;
        for (std::string paper : {"letter", "a4"}) {
          std::string name = style.name() + "_" + std::string(kind.name) +
                             (references ? "_refs_" : "_") + paper + ".pdf";
          SCOPED_TRACE(name);
          std::vector<std::string> options = {"-style", style.name(),
                                              "-paper", paper, "-o",
                                              dir.path() + "/" + name};
          if (!kind.flag.empty()) options.push_back("-" + std::string(kind.flag));
          if (references) options.push_back("-r");
          ProgramRun run = runVitae(options, input);
          ASSERT_EQ(run.status, 0) << run.err;
          // pdfinfo names the size it recognises: Lout rounds A4 to whole
          // points (595 x 842), Typst does not (595.276 x 841.89).
          std::string size = pageSize(dir.path() + "/" + name);
          std::string want = paper == "a4" ? " pts (A4)" : " pts (letter)";
          EXPECT_TRUE(size.size() > want.size() &&
                      size.compare(size.size() - want.size(), want.size(),
                                   want) == 0)
              << size;
          ++typeset;
        }
      }
    }
  }
  EXPECT_EQ(typeset, 2 * (4 + 2 + 2 + 4));
}

}  // namespace
}  // namespace vitae
