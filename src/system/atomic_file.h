// A file that appears under its name only when it is complete: the text is
// written to a new hidden file in the same folder, which commit() renames
// over the name. A file never committed is removed, so a failed run leaves
// neither a half-written file nor a stray temporary one, and an existing
// file of that name stays as it was. One AtomicFile belongs to one thread.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "base/error.h"
#include "system/fd_writer.h"

namespace vitae {

class AtomicFile {
 public:
  // Starts the file that will be called `path`. Fails like "open
  // out/cv.pdf: no such file or directory" (naming `path`, never the
  // temporary name), leaving nothing behind.
  static Result<std::unique_ptr<AtomicFile>> create(const std::string& path);

  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // Removes the temporary file unless commit() succeeded.
  ~AtomicFile();

  // The writer over the file's text.
  std::ostream& stream() { return stream_; }

  // Writes everything out to disk and gives the file its name, with the
  // permissions a new file gets (0666 less the umask). Fails like "write
  // cv.pdf: no space left on device" or "rename cv.pdf: is a directory",
  // and then the temporary file is gone too.
  Status commit();

 private:
  AtomicFile(std::string path, std::string temp_path, int fd);

  std::string path_;
  std::string temp_path_;
  int fd_;
  FdWriter writer_;
  std::ostream stream_;
  bool committed_ = false;
};

}  // namespace vitae
