/*
 * Checks that AtomicFile leaves the target path alone until commit, and that its failures name the
 * path. Each test works in its own TestDir, whose listing shows that no temporary file stays
 * behind.
 */
#include "system/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "support/test_dir.h"
#include "support/test_text.h"

namespace vitae {
namespace {

TEST(AtomicFileTest, TheFileAppearsWholeOnlyOnCommit) {
  TestDir dir;
  std::string path = dir.writeFile("cv.md", "old text\n");
  // This mode differs from what a usual umask yields, so the last check can tell a mode taken from
  // the old file from a fresh one.
  chmod(path.c_str(), 0600);
  Result<std::unique_ptr<AtomicFile>> file = AtomicFile::create(path);
  ASSERT_TRUE(file) << file.error().message();
  (*file)->stream() << "new text\n";
  (*file)->stream().flush();
  // Even flushed text must not show at the path before the commit.
  EXPECT_EQ(fileText(path), "old text\n");
  ASSERT_EQ(statusText((*file)->commit()), "ok");
  EXPECT_EQ(fileText(path), "new text\n");
  EXPECT_EQ(dir.listing(), "cv.md");
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // The umask can be read only by setting it, so it is put back at once. With a mask of 022 the
  // expected mode is 0644.
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST(AtomicFileTest, AnUncommittedFileLeavesNothingAndTheOldFileStays) {
  TestDir dir;
  std::string path = dir.writeFile("cv.md", "old text\n");
  {
    // The inner scope destroys the file without a commit before the checks run.
    Result<std::unique_ptr<AtomicFile>> file = AtomicFile::create(path);
    ASSERT_TRUE(file);
    (*file)->stream() << std::string(100000, 'x');
  }
  EXPECT_EQ(fileText(path), "old text\n");
  EXPECT_EQ(dir.listing(), "cv.md");
}

TEST(AtomicFileTest, FailuresNameTheFile) {
  TestDir dir;
  mkdir((dir.path() + "/taken").c_str(), 0755);
  struct Case {
    std::string name;
    std::string path;
    std::string want;
  };
  const Case cases[] = {
      {"missing folder", dir.path() + "/none/cv.md",
       "open " + dir.path() + "/none/cv.md: no such file or directory"},
      {"folder name", dir.path() + "/",
       "open " + dir.path() + "/: is a directory"},
      {"an existing folder", dir.path() + "/taken",
       "rename " + dir.path() + "/taken: is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<std::unique_ptr<AtomicFile>> file = AtomicFile::create(c.path);
    // A failure may come from create or from commit; whichever comes first supplies the text.
    std::string got =
        file ? statusText((*file)->commit()) : file.error().message();
    EXPECT_EQ(got, c.want);
  }
  EXPECT_EQ(dir.listing(), "taken");
}

}  // namespace
}  // namespace vitae
