/*
 * Checks FdWriter as the buffer of a std::ostream on real descriptors: a file, a device that is
 * always full, and a pipe. The outcomes of flush and close are compared as text.
 */
#include "system/fd_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>

#include "support/test_dir.h"
#include "support/test_text.h"

namespace vitae {
namespace {

TEST(FdWriterTest, WritesEverythingThroughItsBuffer) {
  TestDir dir;
  std::string path = dir.path() + "/out";
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  std::string big(200000, 'x');
  {
    FdWriter writer(fd, /*owned=*/true);
    std::ostream out(&writer);
    out << "head " << big << 'z';
    out.flush();
    EXPECT_EQ(statusText(writer.close()), "ok");
  }
  EXPECT_EQ(fileText(path), "head " + big + "z");
}

TEST(FdWriterTest, KeepsTheFirstFailureAndItsNumber) {
  // Writes to /dev/full fail with ENOSPC, which gives a dependable write error.
  int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  FdWriter writer(fd, /*owned=*/true);
  std::ostream out(&writer);
  out << "lost";
  EXPECT_EQ(writer.writeError(), 0) << "nothing is written before a flush";
  out.flush();
  EXPECT_EQ(statusText(writer.flush()), "no space left on device");
  EXPECT_EQ(writer.writeError(), ENOSPC);
  // Writing on after the failure must not hide it: close still reports the first error.
  out << "later";
  EXPECT_EQ(statusText(writer.close()), "no space left on device");
}

TEST(FdWriterTest, LeavesADescriptorItDoesNotOwnOpen) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    FdWriter writer(fds[1], /*owned=*/false);
    std::ostream out(&writer);
    out << "through";
    EXPECT_EQ(statusText(writer.close()), "ok");
  }
  // This write works only if close left the descriptor open. Its one byte follows the seven of
  // "through", hence the 8 read below.
  EXPECT_EQ(write(fds[1], "!", 1), 1);
  close(fds[1]);
  char buffer[16] = {};
  EXPECT_EQ(read(fds[0], buffer, sizeof buffer), 8);
  EXPECT_EQ(std::string(buffer), "through!");
  close(fds[0]);
}

}  // namespace
}  // namespace vitae
