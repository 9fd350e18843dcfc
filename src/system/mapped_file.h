// A regular file read by mapping it into memory rather than copying it out:
// its pages come straight from the system's file cache as they are first
// read, which spares a large file both the copy and the fresh memory that
// reading it into a buffer takes. Meant for a run that reads one large
// file whole and keeps it to its end, as the one-shot run does.
//
// The file may change while it is mapped. Should it shrink, the bytes it
// lost read as zeros instead of ending the process, and shrank() says so
// afterwards: a reader asks before trusting what it read.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vitae {

class MappedFile {
 public:
  // Maps the first `size` bytes (at least one) of the regular file open
  // as `fd`, which the caller may close afterwards; at least one zero
  // byte follows the last. nullopt where the system refuses, and while
  // another MappedFile lives: the caller then reads the file instead.
  static std::optional<MappedFile> map(int fd, std::size_t size);

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&&) = delete;
  MappedFile(const MappedFile&) = delete;
  ~MappedFile();

  std::string_view bytes() const { return {begin_, size_}; }

  // Whether the file has lost any of the mapped bytes since it was mapped.
  bool shrank() const;

 private:
  MappedFile(const char* begin, std::size_t size, std::size_t mapped, int fd)
      : begin_(begin), size_(size), mapped_(mapped), fd_(fd) {}

  const char* begin_;
  std::size_t size_;
  std::size_t mapped_;  // bytes of address space taken; 0 once moved from
  int fd_;              // kept open to learn the file's size later
};

}  // namespace vitae
