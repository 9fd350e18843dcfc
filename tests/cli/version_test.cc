// What -version prints: the version, then each typesetter with where it
// runs from and what version it reports, or why it is not there.
#include "cli/version.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "support/program_run.h"
#include "support/scoped_program_folder.h"
#include "support/test_dir.h"

namespace vitae {
namespace {

// The report is checked in two ways: versionReport() is called in this process against stub
// typesetters, and the real binary is run once for its first line. The stubs are small shell
// scripts in a TestDir that ScopedPath puts on PATH, so the expected text does not depend on what
// the machine has installed.
TEST(VersionTest, VersionIsThreeNumbers) {
  EXPECT_TRUE(std::regex_match(std::string(programVersion()),
                               std::regex("[0-9]+\\.[0-9]+\\.[0-9]+")))
      << programVersion();
}

TEST(VersionTest, ListsEachTypesetterWithItsPathAndVersion) {
  TestDir tools;
  // The stub answers only to the exact switch, so a version in the report shows that the right one
  // was passed.
  tools.writeScript("typst", "[ \"$1\" = --version ] && echo 'typst 0.14.0'\n");
  // The real text sits between a blank line and a further line; the report must pick out just the
  // middle one.
  tools.writeScript("lout",
                    "[ \"$1\" = -V ] && printf '\\nBasser Lout Version 3.43\\n"
                    "written by\\n'\n");
  // This script fails whatever it is asked, yet its row shows a version: that comes from the gs
  // stub beside it.
  tools.writeScript("ps2pdf", "exit 1\n");
  tools.writeScript("gs", "[ \"$1\" = --version ] && echo 10.00.0\n");
  ScopedPath path(tools.path());
  EXPECT_EQ(versionReport(),
            "vitae " + std::string(programVersion()) + "\n" +
                "typst   " + tools.path() + "/typst (typst 0.14.0)\n" +
                "lout    " + tools.path() + "/lout (Basser Lout Version 3.43)\n" +
                "ps2pdf  " + tools.path() + "/ps2pdf (Ghostscript 10.00.0)\n");
}

TEST(VersionTest, SaysWhereMissingTypesetterWereLookedFor) {
  TestDir empty;
  TestDir tools;  // one that answers nothing is listed with its path alone
  tools.writeScript("typst", "exit 2\n");
  std::filesystem::create_directories(empty.path() + "/bin");
  ScopedPath path(tools.path());
  // The fallback is looked for beside the program's folder, not in it: from empty/bin/ the report
  // names empty/lib/vitae/lout/bin.
  ScopedProgramFolder folder(empty.path() + "/bin/");
  EXPECT_EQ(versionReport(),
            "vitae " + std::string(programVersion()) + "\n" +
                "typst   " + tools.path() + "/typst\n" +
                "lout    not found on PATH or in " + empty.path() +
                "/lib/vitae/lout/bin; reinstalling the vitae package puts it "
                "there\n"
                "ps2pdf  not found on PATH; it comes with Ghostscript "
                "(apt-get install ghostscript)\n");
}

TEST(VersionTest, TheProgramPrintsItAndSucceeds) {
  ProgramRun run = runProgram({VITAE_BINARY, "-version"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The later lines depend on the machine's typesetters, so only the first is compared. Without a
  // newline, npos + 1 wraps to 0 and the empty string fails the check.
  std::string first = run.out.substr(0, run.out.find('\n') + 1);
  EXPECT_EQ(first, "vitae " + std::string(programVersion()) + "\n");
}

}  // namespace
}  // namespace vitae
