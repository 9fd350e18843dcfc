#include "system/temp_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "system/errno_text.h"

namespace vitae {
namespace {

constexpr int kNameAttempts = 10000;

std::string randomDigits() {
  thread_local std::mt19937 generator{std::random_device{}()};
  return std::to_string(static_cast<uint32_t>(generator()));
}

}  // namespace

std::string tempDir() {
  const char* dir = std::getenv("TMPDIR");
  if (dir == nullptr || *dir == '\0') return "/tmp";
  return dir;
}

Result<std::unique_ptr<TempFile>> TempFile::create(const std::string& temp_dir,
                                                   std::string_view suffix) {
  std::string pattern = temp_dir + "/vitae-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    return Error("mkdtemp " + temp_dir + "/vitae-XXXXXX: " + errnoText(errno));
  }
  const std::string& folder = pattern;  // mkdtemp made it 0700
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string path = folder + "/res_" + randomDigits() + std::string(suffix);
    int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      return std::unique_ptr<TempFile>(new TempFile(folder, path, fd));
    }
    if (errno == EEXIST) continue;
    Error error("open " + path + ": " + errnoText(errno));
    ::rmdir(folder.c_str());
    return error;
  }
  ::rmdir(folder.c_str());
  return Error("open " + folder + "/res_*" + std::string(suffix) +
               ": too many name clashes");
}

TempFile::TempFile(std::string folder, std::string path, int fd)
    : folder_(std::move(folder)),
      path_(std::move(path)),
      buffer_(fd),
      stream_(&buffer_) {}

TempFile::~TempFile() {
  (void)buffer_.close();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

Status TempFile::close() {
  stream_.flush();
  return buffer_.close();
}

TempFile::FdBuffer::FdBuffer(int fd) : fd_(fd) {
  setp(buffer_, buffer_ + sizeof buffer_);
}

TempFile::FdBuffer::~FdBuffer() { (void)close(); }

bool TempFile::FdBuffer::flushBuffer() {
  const char* data = pbase();
  size_t left = static_cast<size_t>(pptr() - pbase());
  setp(buffer_, buffer_ + sizeof buffer_);
  if (fd_ < 0) return false;
  while (left > 0) {
    ssize_t n = ::write(fd_, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (write_error_ == 0) write_error_ = n < 0 ? errno : ENOSPC;
      return false;
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

TempFile::FdBuffer::int_type TempFile::FdBuffer::overflow(int_type c) {
  if (!flushBuffer()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

std::streamsize TempFile::FdBuffer::xsputn(const char* data,
                                           std::streamsize size) {
  std::streamsize written = 0;
  while (written < size) {
    std::streamsize room = epptr() - pptr();
    if (room == 0) {
      if (!flushBuffer()) return written;
      continue;
    }
    std::streamsize n = std::min(room, size - written);
    traits_type::copy(pptr(), data + written, static_cast<size_t>(n));
    pbump(static_cast<int>(n));
    written += n;
  }
  return written;
}

int TempFile::FdBuffer::sync() { return flushBuffer() ? 0 : -1; }

Status TempFile::FdBuffer::close() {
  if (fd_ >= 0) {
    flushBuffer();
    if (::close(fd_) != 0 && write_error_ == 0) write_error_ = errno;
    fd_ = -1;
  }
  if (write_error_ != 0) return Error("write: " + errnoText(write_error_));
  return {};
}

}  // namespace vitae
