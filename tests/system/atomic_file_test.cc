/*
 * Checks on real files in a temporary folder how AtomicFile writes a file: create, stream the
 * text, commit. Most tests go through one helper that does all three steps and returns "ok" or the
 * message of the step that failed. They then compare the content, mode, owner or inode of the
 * target, and list the folder to show that no extra file stays behind. Two tests drive the object
 * by hand, to look at the target before the commit or to leave the commit out.
 */
#include "system/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "support/test_dir.h"
#include "support/test_text.h"

namespace vitae {
namespace {

// Writes `text` through an AtomicFile for `path`; "ok" or the failure.
std::string writeAtomically(const std::string& path, const std::string& text) {
  Result<std::unique_ptr<AtomicFile>> file = AtomicFile::create(path);
  if (!file) return file.error().message();
  (*file)->stream() << text;
  return statusText((*file)->commit());
}

// Uses lstat, so a symbolic link is reported itself and not the file it leads to. If the call
// fails, the test is marked as failed but goes on with a zeroed result.
struct stat statOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
}

TEST(AtomicFileTest, TheFileAppearsWholeOnlyOnCommit) {
  TestDir dir;
  std::string path = dir.writeFile("cv.md", "old text\n");
  Result<std::unique_ptr<AtomicFile>> file = AtomicFile::create(path);
  ASSERT_TRUE(file) << file.error().message();
  (*file)->stream() << "new text\n";
  (*file)->stream().flush();
  // The flush has already pushed the new text out of the stream, so this shows that it went
  // somewhere other than the target.
  EXPECT_EQ(fileText(path), "old text\n");
  ASSERT_EQ(statusText((*file)->commit()), "ok");
  EXPECT_EQ(fileText(path), "new text\n");
  EXPECT_EQ(dir.listing(), "cv.md");
}

TEST(AtomicFileTest, AReplacedFileKeepsItsPermissionsAndANewOneGetsTheUmasks) {
  // The umask can be read only by setting it, so it is set to 0 and put back at once. With a umask
  // of 022 the new file is expected to get 0666 & ~022 = 0644.
  mode_t mask = umask(0);
  umask(mask);
  struct Case {
    std::string name;
    mode_t old_mode;  // 0: no file yet
    mode_t want;
  };
  const Case cases[] = {
      {"private file", 0600, 0600},
      {"group-readable file", 0640, 0640},
      {"executable file", 0750, 0750},
      {"set-ID bits go as a write would clear them", 06755, 0755},
      {"new file", 0, 0666 & ~mask},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDir dir;
    std::string path = dir.path() + "/cv.md";
    if (c.old_mode != 0) {
      dir.writeFile("cv.md", "old text\n");
      ASSERT_EQ(chmod(path.c_str(), c.old_mode), 0);
    }
    EXPECT_EQ(writeAtomically(path, "new text\n"), "ok");
    EXPECT_EQ(fileText(path), "new text\n");
    // The mask 07777 drops the file type but keeps the set-ID and sticky bits, so a surviving
    // 06000 would show.
    EXPECT_EQ(statOf(path).st_mode & 07777, c.want);
    EXPECT_EQ(dir.listing(), "cv.md");
  }
}

TEST(AtomicFileTest, AReplacedFileKeepsItsOwnerWherePermitted) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
  TestDir dir;
  std::string path = dir.writeFile("cv.md", "old text\n");
  // These ids differ from root's, so a file merely created anew by this process would not pass.
  ASSERT_EQ(chown(path.c_str(), 4321, 8765), 0);
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  EXPECT_EQ(writeAtomically(path, "new text\n"), "ok");
  struct stat info = statOf(path);
  EXPECT_EQ(info.st_uid, 4321u);
  EXPECT_EQ(info.st_gid, 8765u);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST(AtomicFileTest, ALinkLeadsToTheFileThatIsReplacedAndStays) {
  struct Case {
    std::string name;
    std::string link;    // what cv.md links to
    std::string target;  // the file that takes the text, in the folder
  };
  const Case cases[] = {
      {"relative link", "real/cv.md", "real/cv.md"},
      {"absolute link", "", "real/cv.md"},  // the folder's own path
      {"chain of links", "hop", "real/cv.md"},
      {"dangling link", "real/none.md", "real/none.md"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDir dir;
    ASSERT_EQ(mkdir((dir.path() + "/real").c_str(), 0755), 0);
    dir.writeFile("real/cv.md", "old text\n");
    ASSERT_EQ(symlink("real/cv.md", (dir.path() + "/hop").c_str()), 0);
    // The absolute target contains the temporary folder's path, which is not known when the table
    // is built; an empty link stands for it. Relative links resolve from the folder that holds the
    // link, not from the working directory.
    std::string link = c.link.empty() ? dir.path() + "/real/cv.md" : c.link;
    std::string path = dir.path() + "/cv.md";
    ASSERT_EQ(symlink(link.c_str(), path.c_str()), 0);
    EXPECT_EQ(writeAtomically(path, "new text\n"), "ok");
    // Renaming a new file onto cv.md itself would have put a regular file in place of the link.
    EXPECT_TRUE(S_ISLNK(statOf(path).st_mode));
    EXPECT_EQ(fileText(dir.path() + "/" + c.target), "new text\n");
    EXPECT_EQ(dir.listing(), "cv.md hop real");
  }
}

// Putting a new file under one name would leave the other name with the old text. The unchanged
// inode and the equal texts under both names show that the existing file was written.
TEST(AtomicFileTest, AHardLinkedFileIsWrittenOverInPlace) {
  TestDir dir;
  std::string path = dir.writeFile("cv.md", std::string(100000, 'o'));
  std::string other = dir.path() + "/other.md";
  ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ino_t inode = statOf(path).st_ino;
  // Each pass writes over the result of the one before: 100000 bytes shrink to 9, then to none,
  // then grow to 200000. The shorter texts show that no old tail remains.
  for (const std::string& text :
       {std::string("new text\n"), std::string(), std::string(200000, 'n')}) {
    SCOPED_TRACE(text.size());
    EXPECT_EQ(writeAtomically(path, text), "ok");
    EXPECT_EQ(fileText(path), text);
    EXPECT_EQ(fileText(other), text);
    EXPECT_EQ(statOf(path).st_ino, inode);
    EXPECT_EQ(statOf(path).st_mode & 07777, 0640u);
    EXPECT_EQ(dir.listing(), "cv.md other.md");
  }
}

TEST(AtomicFileTest, AnUncommittedFileLeavesNothingAndTheOldFileStays) {
  TestDir dir;
  std::string path = dir.writeFile("cv.md", "old text\n");
  {
    // The inner scope destroys the object without a commit before the folder is checked.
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
  mkfifo((dir.path() + "/fifo").c_str(), 0600);
  // This link names itself, so following it never reaches a file.
  symlink("loop", (dir.path() + "/loop").c_str());
  symlink("taken", (dir.path() + "/folder-link").c_str());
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
       "open " + dir.path() + "/taken: is a directory"},
      {"a link to a folder", dir.path() + "/folder-link",
       "open " + dir.path() + "/folder-link: is a directory"},
      {"a FIFO", dir.path() + "/fifo",
       "open " + dir.path() + "/fifo: not a regular file"},
      {"a loop of links", dir.path() + "/loop",
       "open " + dir.path() + "/loop: too many levels of symbolic links"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(writeAtomically(c.path, "text"), c.want);
  }
  // The four entries made above are all still there and no failed attempt added another.
  EXPECT_EQ(dir.listing(), "fifo folder-link loop taken");
}

}  // namespace
}  // namespace vitae
