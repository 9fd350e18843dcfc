#include "output/style_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <vector>

#include "system/errno_text.h"

namespace vitae {
namespace {

namespace fs = std::filesystem;

// The folder as messages name it: as written, without trailing slashes
// (but "/" stays "/").
std::string shownFolder(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

// The files of a folder's tree and the bytes they view.
struct FolderFiles {
  std::vector<std::unique_ptr<std::string>> bytes;
  FileTree::Files files;
};

bool isTemplateName(const std::string& name) {
  return name.size() > 5 && name.ends_with(".tmpl") && name.front() != '.';
}

// Whether `inner` (made canonical) lies inside the canonical folder `outer`.
bool isInside(const fs::path& inner, const fs::path& outer) {
  auto [end, at] = std::mismatch(outer.begin(), outer.end(), inner.begin(),
                                 inner.end());
  return end == outer.end() && at != inner.end();
}

// Reads the regular file `file` whole, at most kMaxStyleFileBytes.
Result<std::string> readTemplate(const fs::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error(errnoText(errno));
  std::string text;
  char buffer[1 << 14];
  while (true) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int error = errno;
      ::close(fd);
      return Error(errnoText(error));
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > kMaxStyleFileBytes) {
      ::close(fd);
      return Error("larger than " + std::to_string(kMaxStyleFileBytes >> 20) +
                   " MiB");
    }
  }
  ::close(fd);
  return text;
}

// Writes `bytes` into the new file `file`, shown as `shown`; a file that
// exists already is not overwritten (O_EXCL).
Status writeNew(const fs::path& file, std::string_view bytes,
                const std::string& shown) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return Error("open " + shown + ": " + errnoText(errno));
  while (!bytes.empty()) {
    ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) {
      int error = errno;
      ::close(fd);
      ::unlink(file.c_str());
      return Error("write " + shown + ": " + errnoText(error));
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  if (::close(fd) != 0) {
    int error = errno;
    ::unlink(file.c_str());
    return Error("close " + shown + ": " + errnoText(error));
  }
  return {};
}

}  // namespace

std::string styleFolderName(const FileTree& tree) {
  std::string shown = tree.shownPath("");
  if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  return shown;
}

bool isStyleFolder(std::string_view style) {
  return style.find('/') != std::string_view::npos;
}

Result<FileTree> readStyleFolder(std::string_view path) {
  std::string shown = shownFolder(path);
  auto fail = [&](const std::string& what) {
    return Error("style folder " + shown + ": " + what);
  };
  std::error_code error;
  fs::path folder = fs::canonical(fs::path(std::string(path)), error);
  if (error) return fail(errnoText(error.value()));
  if (!fs::is_directory(folder, error)) return fail("not a folder");
  auto owned = std::make_shared<FolderFiles>();
  fs::directory_iterator it(folder, error);
  if (error) return fail(errnoText(error.value()));
  for (; it != fs::directory_iterator(); it.increment(error)) {
    std::string name = it->path().filename().string();
    if (!isTemplateName(name)) continue;
    fs::path target = fs::canonical(it->path(), error);
    if (error) return fail(name + ": " + errnoText(error.value()));
    if (!isInside(target, folder)) {
      return fail(name + " leads outside the folder");
    }
    if (!fs::is_regular_file(target, error)) continue;
    if (owned->files.size() == kMaxStyleFiles) {
      return fail("more than " + std::to_string(kMaxStyleFiles) + " templates");
    }
    Result<std::string> text = readTemplate(target);
    if (!text) return fail(name + ": " + text.error().message());
    owned->bytes.push_back(std::make_unique<std::string>(std::move(*text)));
    owned->files.emplace(name, *owned->bytes.back());
  }
  if (error) return fail(errnoText(error.value()));
  if (owned->files.empty()) return fail("holds no templates (*.tmpl)");
  std::shared_ptr<const FileTree::Files> files(owned, &owned->files);
  return FileTree(files).shownAs(shown + "/");
}

Result<std::vector<std::string>> exportStyle(const FileTree& style,
                                             std::string_view path) {
  std::string shown = shownFolder(path);
  auto fail = [](const std::string& what) {
    return Error("export-style: " + what);
  };
  std::vector<std::string> names;
  for (const std::string& entry : style.entries()) {
    if (!entry.ends_with("/")) names.push_back(entry);
  }
  fs::path folder{std::string(path)};
  std::error_code error;
  for (const std::string& name : names) {
    if (fs::symlink_status(folder / name, error).type() !=
        fs::file_type::not_found) {
      return fail(shown + "/" + name + " exists already");
    }
  }
  if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
    return fail("mkdir " + shown + ": " + errnoText(errno));
  }
  // A failure part-way takes back the files this call made.
  std::vector<fs::path> made;
  auto undo = [&](const Error& failure) {
    for (const fs::path& file : made) fs::remove(file, error);
    return failure;
  };
  for (const std::string& name : names) {
    Status written = writeNew(folder / name, *style.readFile(name),
                              shown + "/" + name);
    if (!written) return undo(fail(written.error().message()));
    made.push_back(folder / name);
  }
  return names;
}

}  // namespace vitae
