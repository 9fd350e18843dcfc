// A file that takes its new text only when the text is complete: the text
// is written to a new hidden file in the same folder, and commit() puts it
// in place. A file never committed is removed, so a failed run leaves
// neither a half-written file nor a stray temporary one, and an existing
// file of that name stays as it was. One AtomicFile belongs to one thread.
//
// What commit() does depends on what the name is when create() looks:
// - a name not taken becomes a new file with the permissions a new file
//   gets (0666 less the umask);
// - a regular file is replaced by renaming the new text over it, which
//   first takes the old file's permission bits (less set-user-ID and
//   set-group-ID, which a write clears too) and, where the process may give
//   them, its owner and group;
// - a regular file with more than one hard link is written over in place,
//   so that each of its names sees the new text: the room for the text is
//   reserved first, so that a full disk fails before anything is written;
// - a symbolic link, or a chain of them, leads to its target, which is
//   replaced or written over as above (or created, when missing) beside
//   itself; the link stays as it is.
// Any other name (a device, a FIFO, a socket, a folder) is refused.
#pragma once

#include <sys/types.h>

#include <memory>
#include <ostream>
#include <string>

#include "base/error.h"
#include "system/fd_writer.h"

namespace vitae {

class AtomicFile {
 public:
  // Starts the text of the file `path` names. Fails like "open
  // out/cv.pdf: no such file or directory", "open cv.pdf: permission
  // denied" (a file the process may not write) or "open dev-null: not a
  // regular file", naming `path` and never the temporary name, and leaves
  // nothing behind.
  static Result<std::unique_ptr<AtomicFile>> create(const std::string& path);

  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // Removes the temporary file unless commit() succeeded.
  ~AtomicFile();

  // The writer over the file's text.
  std::ostream& stream() { return stream_; }

  // The hidden file the text is written to until commit().
  const std::string& tempPath() const { return temp_path_; }

  // Writes everything out to disk and puts it in place as described above.
  // Fails like "write cv.pdf: no space left on device" or "rename cv.pdf:
  // read-only file system"; then the temporary file is gone too, and the
  // file as it was stays.
  Status commit();

 private:
  // What is there under the name when the file is started.
  struct Old {
    bool exists = false;
    bool hard_linked = false;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
  };

  AtomicFile(std::string path, std::string target, std::string temp_path,
             int fd, Old old);
  Status replace();
  Status writeOver();

  std::string path_;    // the name given, for messages
  std::string target_;  // the file it leads to, past symbolic links
  std::string temp_path_;
  int fd_;
  Old old_;
  FdWriter writer_;
  std::ostream stream_;
  bool committed_ = false;
};

}  // namespace vitae
