// A buffered writer over a file descriptor that remembers why a write
// failed, which a standard stream cannot tell. Once a write has failed,
// later writes are dropped and the first failure is kept. One writer
// belongs to one thread.
#pragma once

#include <streambuf>

#include "base/error.h"

namespace vitae {

class FdWriter : public std::streambuf {
 public:
  // Writes to `fd`; with `owned` the writer closes it.
  FdWriter(int fd, bool owned);
  FdWriter(const FdWriter&) = delete;
  FdWriter& operator=(const FdWriter&) = delete;
  // Writes out what is buffered and closes an owned descriptor, ignoring
  // failures: call close() or flush() first to learn of them.
  ~FdWriter() override;

  // Writes out what is buffered; the first failure of any write so far, in
  // the system's words ("no space left on device").
  Status flush();

  // The error number of the first failed write, or 0.
  int writeError() const { return write_error_; }

  // flush(), then closes an owned descriptor (a failing close counts as a
  // failed write). Later writes fail.
  Status close();

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* data, std::streamsize size) override;
  int sync() override;

 private:
  bool writeBuffer();
  Status failure() const;

  int fd_;
  bool owned_;
  int write_error_ = 0;
  char buffer_[65536];
};

}  // namespace vitae
