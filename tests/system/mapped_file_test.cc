#include "system/mapped_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <string>

#include "support/test_dir.h"

namespace vitae {
namespace {

// Maps the file at `path` whole, closing it straight after as a reader may.
std::optional<MappedFile> mapPath(const std::string& path, std::size_t size) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  std::optional<MappedFile> file = MappedFile::map(fd, size);
  close(fd);
  return file;
}

// The bytes are the file's and a zero byte follows them, even when the
// file fills its last page exactly.
TEST(MappedFileTest, HoldsTheFileFollowedByAZeroByte) {
  TestDir dir;
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  for (std::size_t size : {std::size_t{1}, page - 1, page, 3 * page + 7}) {
    SCOPED_TRACE(size);
    std::string text(size, 'x');
    for (std::size_t i = 0; i < size; i += 97) text[i] = static_cast<char>(i);
    std::string path = dir.writeFile("cv.json", text);
    std::optional<MappedFile> file = mapPath(path, size);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->bytes(), text);
    EXPECT_EQ(file->bytes().data()[size], '\0');
    EXPECT_FALSE(file->shrank());
  }
}

// One mapping lives at a time; once it is gone, another may be made.
TEST(MappedFileTest, OneLivesAtATime) {
  TestDir dir;
  std::string path = dir.writeFile("cv.json", "{}");
  std::optional<MappedFile> first = mapPath(path, 2);
  ASSERT_TRUE(first);
  EXPECT_FALSE(mapPath(path, 2));
  MappedFile moved = std::move(*first);
  first.reset();
  EXPECT_FALSE(mapPath(path, 2));
  EXPECT_EQ(moved.bytes(), "{}");
  { MappedFile gone = std::move(moved); }
  EXPECT_TRUE(mapPath(path, 2));
}

// A file cut short while mapped reads as zeros where it lost bytes, whole
// pages and part of its last page alike, and says that it shrank.
TEST(MappedFileTest, AFileThatShrinksReadsAsZerosAndSaysSo) {
  TestDir dir;
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t size = 4 * page + 100;
  for (std::size_t cut : {size - 50, 2 * page + 1, std::size_t{0}}) {
    SCOPED_TRACE(cut);
    std::string path = dir.writeFile("cv.json", std::string(size, 'x'));
    std::optional<MappedFile> file = mapPath(path, size);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->bytes()[size - 1], 'x');
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(cut)), 0);
    std::string_view bytes = file->bytes();
    std::size_t zeros = 0;
    for (char c : bytes) zeros += c == '\0';
    EXPECT_EQ(zeros, size - cut);
    EXPECT_EQ(bytes.substr(0, cut), std::string(cut, 'x'));
    EXPECT_TRUE(file->shrank());
  }
}

volatile std::sig_atomic_t earlier_handler_ran = 0;

// Bus errors that are not the mapping's go to the action set before it.
TEST(MappedFileTest, OtherBusErrorsGoToTheEarlierAction) {
  struct sigaction earlier {};
  earlier.sa_handler = [](int) { earlier_handler_ran = 1; };
  sigemptyset(&earlier.sa_mask);
  struct sigaction before;
  ASSERT_EQ(sigaction(SIGBUS, &earlier, &before), 0);
  TestDir dir;
  std::string path = dir.writeFile("cv.json", "{}");
  {
    std::optional<MappedFile> file = mapPath(path, 2);
    ASSERT_TRUE(file);
    earlier_handler_ran = 0;
    raise(SIGBUS);
    EXPECT_EQ(earlier_handler_ran, 1);
  }
  sigaction(SIGBUS, &before, nullptr);
}

}  // namespace
}  // namespace vitae
