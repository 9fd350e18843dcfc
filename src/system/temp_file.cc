/*
 * Makes a private folder with one freshly created file in it, hands out a buffered stream over
 * that file, and removes the whole folder when the object goes. create() makes the folder, then
 * the file, and takes the folder away again if the file cannot be opened. A writer calls close()
 * before relying on the file, since the destructor drops any write failure.
 */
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
                                                   std::string_view suffix,
                                                   std::string_view stem) {
  std::string pattern = temp_dir + "/vitae-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    return Error("mkdtemp " + temp_dir + "/vitae-XXXXXX: " + errnoText(errno));
  }
  const std::string& folder = pattern;  // mkdtemp made it 0700
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    // The folder is new and ours alone: a given name cannot clash.
    std::string name =
        stem.empty() ? "res_" + randomDigits() : std::string(stem);
    std::string path = folder + "/" + name + std::string(suffix);
    int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      return std::unique_ptr<TempFile>(new TempFile(folder, path, fd));
    }
    if (errno == EEXIST) continue;
    // Built before rmdir, which may overwrite errno.
    Error error("open " + path + ": " + errnoText(errno));
    ::rmdir(folder.c_str());
    return error;
  }
  ::rmdir(folder.c_str());
  return Error("open " + folder + "/res_*" + std::string(suffix) +
               ": too many name clashes");
}

// stream_ points at buffer_ inside this same object, so buffer_ must stay declared before it and
// the object must not move; create() therefore hands out a pointer.
TempFile::TempFile(std::string folder, std::string path, int fd)
    : folder_(std::move(folder)),
      path_(std::move(path)),
      buffer_(fd, /*owned=*/true),
      stream_(&buffer_) {}

TempFile::~TempFile() {
  (void)buffer_.close();
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

Status TempFile::close() {
  stream_.flush();
  Status closed = buffer_.close();
  if (!closed) return closed.error().wrap("write");
  return {};
}

}  // namespace vitae
