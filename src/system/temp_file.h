// The scratch space of one typesetting run: a fresh private folder (mode
// 0700) in the temporary directory holding one new source file named
// res_<random digits>.typ (or another ending), created exclusively with mode
// 0600. Whatever the
// request leaves in the folder (the PDF beside the source) goes with it when
// the TempFile is destroyed, however the request ends. One TempFile belongs
// to one request; different requests never share a folder or a name.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "base/error.h"
#include "system/fd_writer.h"

namespace vitae {

class TempFile {
 public:
  // Creates the folder in `temp_dir` and the file in it, open for writing;
  // the file is called `stem` (res_<random digits> when empty) followed by
  // `suffix`. Fails like "mkdtemp /tmp/vitae-XXXXXX: permission denied" or
  // "open /tmp/vitae-Ab12Cd/res_42.typ: ...", leaving nothing behind.
  static Result<std::unique_ptr<TempFile>> create(
      const std::string& temp_dir, std::string_view suffix = ".typ",
      std::string_view stem = "");

  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  // Closes the file, then removes the folder with everything in it.
  ~TempFile();

  // The source file's full path.
  const std::string& path() const { return path_; }
  const std::string& folder() const { return folder_; }

  // The writer over the source file.
  std::ostream& stream() { return stream_; }

  // Writes out everything buffered and closes the file; the failure of any
  // write since creation, if there was one.
  Status close();

 private:
  TempFile(std::string folder, std::string path, int fd);

  std::string folder_;
  std::string path_;
  FdWriter buffer_;
  std::ostream stream_;
};

// The temporary directory: TMPDIR, or /tmp when it is empty.
std::string tempDir();

}  // namespace vitae
