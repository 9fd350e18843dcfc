#include "system/atomic_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "system/errno_text.h"

namespace vitae {
namespace {

// As many links as the kernel follows before it gives up with ELOOP.
constexpr int kMaxLinks = 40;

// The mode a file created with 0666 would get: the umask is only readable
// by setting it, so it is set back at once.
mode_t newFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  // With a umask of 022 this gives 0644.
  return 0666 & ~mask;
}

// The folder part of `path` with its slash ("out/" of "out/cv.pdf"), or "".
std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// ".cv.pdf.XXXXXX" beside `path`.
std::string tempPattern(const std::string& path) {
  std::string folder = folderOf(path);
  return folder + "." + path.substr(folder.size()) + ".XXXXXX";
}

// The name that `path` leads to past any symbolic links: `path` itself
// when it is none, and a name that does not exist yet for a dangling link.
// Fails with the error number of the first name that cannot be looked at.
Result<std::string> linkTarget(const std::string& path) {
  std::string name = path;
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat info;
    if (::lstat(name.c_str(), &info) != 0) {
      if (errno == ENOENT) return name;
      return Error(errnoText(errno));
    }
    if (!S_ISLNK(info.st_mode)) return name;
    // Not sized by st_size, which some file systems leave at zero.
    std::string link(PATH_MAX, '\0');
    ssize_t length = ::readlink(name.c_str(), link.data(), link.size());
    if (length < 0) return Error(errnoText(errno));
    if (static_cast<size_t>(length) >= link.size()) {
      return Error(errnoText(ENAMETOOLONG));
    }
    link.resize(static_cast<size_t>(length));
    name = link.front() == '/' ? link : folderOf(name) + link;
  }
  return Error(errnoText(ELOOP));
}

Status copyAll(int from, int to) {
  char buffer[1 << 16];
  off_t offset = 0;
  while (true) {
    ssize_t got = ::pread(from, buffer, sizeof buffer, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Error(errnoText(errno));
    if (got == 0) return {};
    for (ssize_t put = 0; put < got;) {
      ssize_t n = ::pwrite(to, buffer + put, static_cast<size_t>(got - put),
                           offset + put);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Error(errnoText(errno));
      put += n;
    }
    offset += got;
  }
}

}  // namespace

Result<std::unique_ptr<AtomicFile>> AtomicFile::create(
    const std::string& path) {
  auto failed = [&path](const std::string& why) {
    return Error("open " + path + ": " + why);
  };
  if (path.empty() || path.back() == '/') return failed(errnoText(EISDIR));
  Result<std::string> target = linkTarget(path);
  if (!target) return failed(target.error().message());
  Old old;
  struct stat info;
  if (::lstat(target->c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return failed(errnoText(EISDIR));
    if (!S_ISREG(info.st_mode)) return failed("not a regular file");
    // Renaming over a file needs only its folder's permission; the file's
    // own is what a user means to grant or deny.
    if (::faccessat(AT_FDCWD, target->c_str(), W_OK, AT_EACCESS) != 0) {
      return failed(errnoText(errno));
    }
    old = {true, info.st_nlink > 1, info.st_mode, info.st_uid, info.st_gid};
  } else if (errno != ENOENT) {
    return failed(errnoText(errno));
  }
  std::string temp_path = tempPattern(*target);
  int fd = ::mkostemp(temp_path.data(), O_CLOEXEC);
  if (fd < 0) return failed(errnoText(errno));
  return std::unique_ptr<AtomicFile>(
      new AtomicFile(path, std::move(*target), temp_path, fd, old));
}

AtomicFile::AtomicFile(std::string path, std::string target,
                       std::string temp_path, int fd, Old old)
    : path_(std::move(path)),
      target_(std::move(target)),
      temp_path_(std::move(temp_path)),
      fd_(fd),
      old_(old),
      writer_(fd, /*owned=*/false),
      stream_(&writer_) {}

AtomicFile::~AtomicFile() {
  (void)writer_.close();
  ::close(fd_);
  if (!committed_) ::unlink(temp_path_.c_str());
}

Status AtomicFile::commit() {
  stream_.flush();
  Status written = writer_.flush();
  if (!written) return written.error().wrap("write " + path_);
  Status placed = old_.hard_linked ? writeOver() : replace();
  if (!placed) return placed;
  committed_ = true;
  return {};
}

Status AtomicFile::replace() {
  if (old_.exists) {
    // Giving a file away may fail for want of privilege; the permission
    // bits are set after it, since a change of owner clears set-ID bits.
    if (::fchown(fd_, old_.owner, old_.group) != 0) {
      (void)::fchown(fd_, static_cast<uid_t>(-1), old_.group);
    }
  }
  mode_t mode = old_.exists ? old_.mode & 01777 : newFileMode();
  if (::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0) {
    return Error(errnoText(errno)).wrap("write " + path_);
  }
  if (::rename(temp_path_.c_str(), target_.c_str()) != 0) {
    Error error("rename " + path_ + ": " + errnoText(errno));
    return error;
  }
  return {};
}

Status AtomicFile::writeOver() {
  auto failed = [this](const char* op) {
    Error error(std::string(op) + " " + path_ + ": " + errnoText(errno));
    return error;
  };
  struct stat text;
  if (::fstat(fd_, &text) != 0) return failed("write");
  int fd = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return failed("open");
  Status done;
  // Without room for the whole text, nothing of the old one is touched.
  if (text.st_size > 0 &&
      ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, text.st_size) != 0 &&
      errno != EOPNOTSUPP) {
    done = failed("write");
  } else if (Status copied = copyAll(fd_, fd); !copied) {
    done = copied.error().wrap("write " + path_);
  } else if (::ftruncate(fd, text.st_size) != 0 || ::fsync(fd) != 0) {
    done = failed("write");
  }
  if (::close(fd) != 0 && done) done = failed("write");
  if (!done) return done;
  ::unlink(temp_path_.c_str());
  return {};
}

}  // namespace vitae
