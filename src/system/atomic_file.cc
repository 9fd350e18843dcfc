/*
 * Writes a file under a temporary name and moves it into place once its contents are safely out.
 * create() opens the temporary file, the stream fills it through the FdWriter, and commit()
 * flushes, syncs, closes and renames, in that order. The committed flag tells the destructor
 * whether the temporary file still has to be removed.
 */
#include "system/atomic_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "system/errno_text.h"

namespace vitae {
namespace {

// The mode a file created with 0666 would get: the umask is only readable
// by setting it, so it is set back at once.
mode_t newFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  // With a umask of 022 this gives 0644.
  return 0666 & ~mask;
}

// ".cv.pdf.XXXXXX" beside `path`.
std::string tempPattern(const std::string& path) {
  // The folder is kept, since a rename cannot cross file systems: "out/cv.pdf" gives
  // "out/.cv.pdf.XXXXXX".
  size_t slash = path.rfind('/');
  std::string folder =
      slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return folder + "." + name + ".XXXXXX";
}

}  // namespace

Result<std::unique_ptr<AtomicFile>> AtomicFile::create(
    const std::string& path) {
  if (path.empty() || path.back() == '/') {
    return Error("open " + path + ": " + errnoText(EISDIR));
  }
  std::string temp_path = tempPattern(path);
  // Replaces the X's in `temp_path` itself, so the string then holds the real name.
  int fd = ::mkostemp(temp_path.data(), O_CLOEXEC);
  if (fd < 0) return Error("open " + path + ": " + errnoText(errno));
  // mkostemp creates files with mode 0600, private to the owner.
  if (::fchmod(fd, newFileMode()) != 0) {
    // Built before the clean-up calls, which may overwrite errno.
    Error error("open " + path + ": " + errnoText(errno));
    ::close(fd);
    ::unlink(temp_path.c_str());
    return error;
  }
  return std::unique_ptr<AtomicFile>(new AtomicFile(path, temp_path, fd));
}

AtomicFile::AtomicFile(std::string path, std::string temp_path, int fd)
    : path_(std::move(path)),
      temp_path_(std::move(temp_path)),
      fd_(fd),
      writer_(fd, /*owned=*/true),
      stream_(&writer_) {}

AtomicFile::~AtomicFile() {
  (void)writer_.close();
  if (!committed_) ::unlink(temp_path_.c_str());
}

Status AtomicFile::commit() {
  stream_.flush();
  Status written = writer_.flush();
  // Must precede close(), which gives up the descriptor.
  if (written && ::fsync(fd_) != 0) written = Error(errnoText(errno));
  if (written) written = writer_.close();
  if (!written) return written.error().wrap("write " + path_);
  if (::rename(temp_path_.c_str(), path_.c_str()) != 0) {
    return Error("rename " + path_ + ": " + errnoText(errno));
  }
  // Any earlier return leaves this false, and the destructor removes the file.
  committed_ = true;
  return {};
}

}  // namespace vitae
