/*
 * Follows a temporary source file from its creation in a private folder, through writing and
 * closing, to the removal of that folder when its owner goes out of scope. Each test works below a
 * TestDir of its own, whose listing shows afterwards whether anything was left behind. A failed
 * creation is checked through the message in the returned Result.
 */
#include "system/temp_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "support/test_dir.h"
#include "support/test_text.h"

namespace vitae {
namespace {

// Gives the permission bits with setuid, setgid and sticky, or -1 when stat fails; the first test
// relies on that -1 to see that the folder is gone.
int modeOf(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 07777);
}

TEST(TempFileTest, MakesAPrivateFolderWithOneNewSourceFile) {
  TestDir temp;
  // These outlive the block below, so the paths can still be probed once the TempFile is
  // destroyed.
  std::string folder, path;
  {
    Result<std::unique_ptr<TempFile>> file = TempFile::create(temp.path());
    ASSERT_TRUE(file) << file.error().message();
    folder = (*file)->folder();
    path = (*file)->path();
    EXPECT_TRUE(std::regex_match(
        folder,
        std::regex(std::regex_replace(temp.path(), std::regex("[.]"), "\\.") +
                   "/vitae-[A-Za-z0-9]{6}")))
        << folder;
    EXPECT_TRUE(std::regex_match(path, std::regex(".*/res_[0-9]+\\.typ")))
        << path;
    EXPECT_EQ(path.substr(0, folder.size() + 1), folder + "/");
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(path), 0600);
    (*file)->stream() << "= Title\n" << std::string(100000, 'x');
    // The stream may still hold text in its buffer, so the file is closed before it is read back.
    ASSERT_TRUE((*file)->close());
    EXPECT_EQ(fileText(path), "= Title\n" + std::string(100000, 'x'));
    // What typst writes beside the source goes with the folder.
    std::ofstream(path + ".pdf") << "%PDF-";
  }
  EXPECT_EQ(modeOf(folder), -1);
  EXPECT_EQ(temp.listing(), "");
}

TEST(TempFileTest, TwoFilesNeverShareAFolderOrAName) {
  TestDir temp;
  // Both objects stay alive until the names are compared, so neither folder has been freed for
  // reuse.
  auto a = TempFile::create(temp.path());
  auto b = TempFile::create(temp.path());
  ASSERT_TRUE(a && b);
  EXPECT_NE((*a)->folder(), (*b)->folder());
  EXPECT_NE((*a)->path(), (*b)->path());
}

TEST(TempFileTest, TheSourceFileMayHaveAnotherEnding) {
  TestDir temp;
  Result<std::unique_ptr<TempFile>> file =
      TempFile::create(temp.path(), ".lout");
  ASSERT_TRUE(file) << file.error().message();
  EXPECT_TRUE(
      std::regex_match((*file)->path(), std::regex(".*/res_[0-9]+\\.lout")))
      << (*file)->path();
}

TEST(TempFileTest, ReportsAnUnusableTemporaryDirectory) {
  TestDir temp;
  std::string missing = temp.path() + "/missing";
  Result<std::unique_ptr<TempFile>> file = TempFile::create(missing);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().message(),
            "mkdtemp " + missing + "/vitae-XXXXXX: no such file or directory");
  EXPECT_EQ(temp.listing(), "");
}

}  // namespace
}  // namespace vitae
