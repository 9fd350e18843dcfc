#include "cli/one_shot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "cli/input_note.h"
#include "output/resume_view.h"
#include "resume/decode.h"

namespace vitae {
namespace {

// "<op> <name>: <system's reason>", the reason starting in lower case.
Error systemError(std::string_view op, const std::string& name, int error) {
  std::string reason = std::strerror(error);
  if (!reason.empty()) {
    reason[0] =
        static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  }
  return Error(std::string(op) + " " + name + ": " + reason);
}

Result<std::string> readAll(int fd, const std::string& name) {
  std::string bytes;
  // A file's size is known: holding it in one allocation of that size
  // keeps the copies that growing would make out of the peak memory.
  struct stat status;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    bytes.reserve(static_cast<std::size_t>(status.st_size));
  }
  char buffer[1 << 16];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return bytes;
    if (n < 0) {
      if (errno == EINTR) continue;
      return systemError("read", name, errno);
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

Result<std::string> readInput(const std::vector<std::string>& args) {
  if (args.empty()) return readAll(STDIN_FILENO, "/dev/stdin");
  int fd = ::open(args[0].c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return systemError("open", args[0], errno);
  Result<std::string> bytes = readAll(fd, args[0]);
  ::close(fd);
  return bytes;
}

}  // namespace

Status noServer(const Renderer& renderer, const std::vector<std::string>& args,
                std::ostream& out, RunNote* note) {
  Result<std::string> bytes = readInput(args);
  if (!bytes) return bytes.error().wrap("reading file");
  std::vector<UnknownKey> unknown;
  Result<Resume> decoded = decodeResume(*bytes, &unknown);
  if (!decoded) return decoded.error().wrap("unmarshalling");
  // The process ends after this run and drops its memory whole; freeing a
  // large résumé piece by piece first would only add to the run's time.
  const Resume* resume = new Resume(std::move(*decoded));
  ResumeReadLog read;
  if (Status rendered = renderer(out, *resume); !rendered) {
    return rendered.error().wrap("rendering");
  }
  if (note != nullptr) {
    note->text = inputNote(unknown, *resume, note->sections ? &read : nullptr,
                           note->style);
  }
  return {};
}

}  // namespace vitae
