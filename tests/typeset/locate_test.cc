// Where the typesetters are found: PATH first, then the project's own
// copies beside a build or an install, and what is said when there is none.
#include "typeset/locate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/scoped_program_folder.h"
#include "support/test_dir.h"
#include "support/test_text.h"

namespace vitae {
namespace {

namespace fs = std::filesystem;

// Writes an executable script at `path` below `dir`, making its folders.
std::string placeTool(const TestDir& dir, const std::string& path) {
  fs::create_directories(fs::path(dir.path() + "/" + path).parent_path());
  return dir.writeScript(path, "exit 0\n");
}

std::string locateText(std::string_view program) {
  Result<std::string> found = locateTool(program);
  return found ? *found : "error: " + found.error().message();
}

TEST(LocateTest, FindsToolsOnPathThenBesideABuildOrAnInstall) {
  TestDir path_dir;   // what PATH holds
  TestDir build;      // a build folder: bin/ stands for it, with tools/
  TestDir install;    // a prefix: bin/ and lib/vitae/
  TestDir bare;       // a program alone in its folder
  placeTool(path_dir, "typst");
  fs::create_directories(build.path() + "/bin/tools");
  const std::string built_lout =
      placeTool(build, "bin/tools/lout/bin/lout");
  const std::string installed_typst =
      placeTool(install, "lib/vitae/typst/bin/typst");
  const std::string installed_lout =
      placeTool(install, "lib/vitae/lout/bin/lout");
  placeTool(install, "lib/vitae/ps2pdf/bin/ps2pdf");  // not looked for there
  fs::create_directories(install.path() + "/bin");
  fs::create_directories(bare.path() + "/bin");
  struct Case {
    std::string name;
    std::string program_folder;
    std::string program;
    std::string want;
  };
  const Case cases[] = {
      {"on PATH before an install", install.path() + "/bin/", "typst",
       path_dir.path() + "/typst"},
      {"beside a build", build.path() + "/bin/", "lout", built_lout},
      {"beside an install", install.path() + "/bin/", "lout", installed_lout},
      {"missing beside a build", build.path() + "/bin/", "nonesuch",
       "error: not found on PATH"},
      {"missing from a build", build.path() + "/bin/", "typst",
       "error: not found on PATH or in " + build.path() +
           "/bin/tools/typst/bin; scripts/setup.sh of the source tree "
           "builds it there"},
      {"missing from an install", bare.path() + "/bin/", "lout",
       "error: not found on PATH or in " + bare.path() +
           "/lib/vitae/lout/bin; reinstalling the vitae package puts it "
           "there"},
      {"ps2pdf only on PATH", install.path() + "/bin/", "ps2pdf",
       "error: not found on PATH; it comes with Ghostscript (apt-get install "
       "ghostscript)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedPath path(c.name.starts_with("on PATH") ? path_dir.path()
                                                  : bare.path());
    ScopedProgramFolder folder(c.program_folder);
    EXPECT_EQ(locateText(c.program), c.want);
  }
}

TEST(LocateTest, AToolThatIsNotExecutableIsNotFound) {
  TestDir install;
  std::string typst = placeTool(install, "lib/vitae/typst/bin/typst");
  ::chmod(typst.c_str(), 0644);
  fs::create_directories(install.path() + "/bin");
  ScopedPath path(install.path() + "/bin");
  ScopedProgramFolder folder(install.path() + "/bin/");
  EXPECT_EQ(locateText("typst"),
            "error: not found on PATH or in " + install.path() +
                "/lib/vitae/typst/bin; reinstalling the vitae package puts "
                "it there");
}

// This test program lives in the build folder, which links the source
// tree's tools: the project's own typesetters are found there.
TEST(LocateTest, TheBuildFindsTheSourceTreesTypesetters) {
  TestDir empty;
  ScopedPath path(empty.path());
  for (std::string program : {"typst", "lout"}) {
    SCOPED_TRACE(program);
    std::string want = std::string(VITAE_SOURCE_DIR) + "/tools/" + program +
                       "/bin/" + program;
    if (!fs::exists(want)) GTEST_SKIP() << "scripts/setup.sh has not run";
    EXPECT_EQ(locateText(program), fs::canonical(want).string());
  }
}

}  // namespace
}  // namespace vitae
