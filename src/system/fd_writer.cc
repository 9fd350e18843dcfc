/*
 * Collects output in a fixed buffer and passes it to write() when the buffer is full or a flush is
 * asked for. Everything goes through writeBuffer(), which records the first error; the stream
 * functions report only failure, while flush() and close() give the reason.
 */
#include "system/fd_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "system/errno_text.h"

namespace vitae {

FdWriter::FdWriter(int fd, bool owned) : fd_(fd), owned_(owned) {
  setp(buffer_, buffer_ + sizeof buffer_);
}

FdWriter::~FdWriter() { (void)close(); }

bool FdWriter::writeBuffer() {
  const char* data = pbase();
  size_t left = static_cast<size_t>(pptr() - pbase());
  // Emptied before writing, so bytes that cannot be written are dropped, not retried. `data` still
  // points at them.
  setp(buffer_, buffer_ + sizeof buffer_);
  if (left == 0) return write_error_ == 0;
  if (fd_ < 0 || write_error_ != 0) {
    if (write_error_ == 0) write_error_ = EBADF;
    return false;
  }
  while (left > 0) {
    // write() may take only part, so the loop goes on with the rest.
    ssize_t n = ::write(fd_, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      write_error_ = n < 0 ? errno : ENOSPC;
      return false;
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

Status FdWriter::failure() const {
  if (write_error_ != 0) return Error(errnoText(write_error_));
  return {};
}

Status FdWriter::flush() {
  writeBuffer();
  return failure();
}

Status FdWriter::close() {
  if (fd_ < 0) return failure();
  writeBuffer();
  // The descriptor is closed even after a failed write, but the earlier error is kept.
  if (owned_ && ::close(fd_) != 0 && write_error_ == 0) write_error_ = errno;
  // Makes a second close(), such as the destructor's, harmless.
  fd_ = -1;
  return failure();
}

FdWriter::int_type FdWriter::overflow(int_type c) {
  if (!writeBuffer()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

std::streamsize FdWriter::xsputn(const char* data, std::streamsize size) {
  // Most pieces are small and fit whole.
  if (size <= epptr() - pptr()) {
    traits_type::copy(pptr(), data, static_cast<size_t>(size));
    pbump(static_cast<int>(size));
    return size;
  }
  std::streamsize written = 0;
  // With an empty buffer, 100000 bytes go in as 65536, a write, then 34464.
  while (written < size) {
    std::streamsize room = epptr() - pptr();
    if (room == 0) {
      if (!writeBuffer()) return written;
      continue;
    }
    std::streamsize n = std::min(room, size - written);
    traits_type::copy(pptr(), data + written, static_cast<size_t>(n));
    pbump(static_cast<int>(n));
    written += n;
  }
  return written;
}

int FdWriter::sync() { return writeBuffer() ? 0 : -1; }

}  // namespace vitae
