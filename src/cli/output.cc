#include "cli/output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <fstream>

#include "cli/interrupts.h"
#include "system/atomic_file.h"
#include "system/errno_text.h"
#include "system/fd_writer.h"
#include "system/temp_file.h"

namespace vitae {
namespace {

constexpr std::string_view kPdfEnding = ".pdf";

std::string baseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The ending of the file name in `path` (".md"), in lower case; "" when the
// name has none (a leading dot starts no ending).
std::string fileEnding(const std::string& path) {
  std::string name = baseName(path);
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  std::string ending = name.substr(dot);
  for (char& c : ending) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return ending;
}

// Whether `path` names a PDF: ".pdf" in any letter case.
bool isPdfName(const std::string& path) {
  return fileEnding(path) == kPdfEnding;
}

bool isKindEnding(const OutputKind& kind, std::string_view ending) {
  for (std::string_view own : kind.file_endings) {
    if (!own.empty() && own == ending) return true;
  }
  return false;
}

// "; -m writes Markdown" when `ending` belongs to another kind than
// `chosen`, else "".
std::string otherKindHint(const OutputKind& chosen, std::string_view ending) {
  for (const OutputKind& kind : outputKinds()) {
    if (&kind == &chosen || !isKindEnding(kind, ending)) continue;
    if (kind.flag.empty()) {
      return "; Lout is written without -" + std::string(chosen.flag);
    }
    return "; -" + std::string(kind.flag) + " writes " + std::string(kind.name);
  }
  return "";
}

// A FIFO or a character device (a terminal, /dev/null) named with -o, here
// or at the end of symbolic links, is written into as it is, as a shell's
// redirection would: the descriptor open for writing, which for a FIFO
// waits for a reader. -1 for a name that AtomicFile takes: a regular file,
// a name not taken, and anything it reports on. A block device, which
// holds a file system that a résumé written over it would destroy, and a
// socket are refused. With `interrupted`, the wait for a FIFO's reader
// ends as soon as it says so: a signal that arrived just before the wait
// began must not leave the run waiting for ever.
Result<int> openInPlace(const std::string& path,
                        const InterruptCatcher* interrupted = nullptr) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return -1;
  if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) return -1;
  if (S_ISBLK(info.st_mode)) {
    return Error("open " + path + ": a block device is never written over");
  }
  if (!S_ISFIFO(info.st_mode) && !S_ISCHR(info.st_mode)) {
    return Error("open " + path + ": not a file, a FIFO or a device");
  }
  if (S_ISFIFO(info.st_mode) && interrupted != nullptr) {
    // Without a reader, a FIFO opened without blocking answers ENXIO.
    while (true) {
      int fd =
          ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (fd >= 0) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
      }
      if (errno != ENXIO && errno != EINTR) {
        return Error("open " + path + ": " + errnoText(errno));
      }
      if (interrupted->interrupted()) return Error(path + ": interrupted");
      ::usleep(20000);
    }
  }
  int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Error("open " + path + ": " + errnoText(errno));
  return fd;
}

// Text written as it comes, to standard output (`name` empty) or to a FIFO
// or a device: what a failed run wrote stays written, as on a terminal.
class StreamOutput : public RunOutput {
 public:
  StreamOutput(int fd, bool owned, std::string name)
      : name_(std::move(name)), writer_(fd, owned), stream_(&writer_) {}

  std::ostream& stream() override { return stream_; }

  Status finish() override {
    stream_.flush();
    Status flushed = writer_.close();
    if (!flushed) {
      // A reader that went away ends the run the way it always has: by
      // SIGPIPE, or quietly where that signal is ignored.
      if (writer_.writeError() == EPIPE) return {};
      if (!name_.empty()) flushed = flushed.error().wrap("write " + name_);
      return flushed.error().wrap("writing output");
    }
    return {};
  }

 private:
  std::string name_;
  // Declared before stream_, which is built on its address and must be destroyed first.
  FdWriter writer_;
  std::ostream stream_;
};

class FileOutput : public RunOutput {
 public:
  // To be made with interrupts held, so that the file is never left.
  explicit FileOutput(std::unique_ptr<AtomicFile> file)
      : removed_(file->tempPath()), file_(std::move(file)) {}

  std::ostream& stream() override { return file_->stream(); }

  Status finish() override {
    InterruptsHeld held;
    Status committed = file_->commit();
    if (!committed) return committed.error().wrap("writing output");
    return {};
  }

 private:
  RemovedOnInterrupt removed_;  // outlives the file it names
  std::unique_ptr<AtomicFile> file_;
};

// The source goes to a private temporary folder, named after the PDF so
// that a diagnostic names something the user recognises ("cv.typ:3:5").
class PdfOutput : public RunOutput {
 public:
  // To be made with interrupts held, so that the folder is never left.
  PdfOutput(std::string path, Typesetter typesetter, TypesetLimits limits,
            std::unique_ptr<TempFile> source)
      : path_(std::move(path)),
        typesetter_(typesetter),
        limits_(std::move(limits)),
        removed_folder_(source->folder()),
        removed_source_(source->path()),
        source_(std::move(source)) {}

  std::ostream& stream() override { return source_->stream(); }

  Status finish() override {
    if (Status closed = source_->close(); !closed) {
      return closed.error().wrap("writing output");
    }
    // The typesetter may leave files of its own in the folder: until the
    // folder is gone, an interrupt only asks the run to end.
    InterruptCatcher interrupts;
    Status done = typesetAndCopy(interrupts);
    source_.reset();
    return done;
  }

 private:
  Status typesetAndCopy(const InterruptCatcher& interrupts) {
    std::string pdf_path = source_->path() + kPdfEnding.data();
    TypesetLimits limits = limits_;
    limits.cancelled = [&interrupts] { return interrupts.interrupted(); };
    TypesetOutcome outcome =
        typesetPdf(typesetter_, source_->path(), pdf_path, limits);
    if (!outcome.status) {
      return outcome.status.error().wrap("typesetting " + path_);
    }
    Status copied = copyInto(pdf_path, interrupts);
    if (!copied && interrupts.interrupted()) {
      return Error(path_ + ": interrupted").wrap("writing output");
    }
    return copied;
  }

  // The PDF is made in the temporary folder, which may lie on another file
  // system, so it is copied rather than renamed into place.
  Status copyInto(const std::string& pdf_path,
                  const InterruptCatcher& interrupts) {
    std::ifstream pdf(pdf_path, std::ios::binary);
    if (!pdf) {
      return Error("open " + baseName(pdf_path) + ": " + errnoText(errno))
          .wrap("typesetting " + path_);
    }
    Result<int> in_place = openInPlace(path_, &interrupts);
    if (!in_place) return in_place.error().wrap("writing output");
    if (*in_place >= 0) {
      // A reader that goes away must not end the program by SIGPIPE before
      // the folder is gone; the write then fails instead.
      struct sigaction ignore {
      }, old{};
      ignore.sa_handler = SIG_IGN;
      sigaction(SIGPIPE, &ignore, &old);
      StreamOutput device(*in_place, /*owned=*/true, path_);
      device.stream() << pdf.rdbuf();
      Status copied = device.finish();
      sigaction(SIGPIPE, &old, nullptr);
      return copied;
    }
    Result<std::unique_ptr<AtomicFile>> file = AtomicFile::create(path_);
    if (!file) return file.error().wrap("writing output");
    (*file)->stream() << pdf.rdbuf();
    if (interrupts.interrupted()) return Error("interrupted");
    Status committed = (*file)->commit();
    if (!committed) return committed.error().wrap("writing output");
    return {};
  }

  std::string path_;
  Typesetter typesetter_;
  TypesetLimits limits_;
  RemovedOnInterrupt removed_folder_;  // these outlive the folder they name
  RemovedOnInterrupt removed_source_;
  std::unique_ptr<TempFile> source_;
};

}  // namespace

std::optional<Typesetter> typesetterFor(const Options& options) {
  return chosenKind(options).typesetter;
}

Status checkOutputName(const std::string& path, const OutputKind& kind) {
  std::string ending = fileEnding(path);
  if (ending.empty() || isKindEnding(kind, ending)) return {};
  // A PDF of a kind without a typesetter is refused by openOutput().
  if (ending == kPdfEnding) return {};
  // A FIFO or a device is written into whatever its name.
  struct stat info;
  if (::stat(path.c_str(), &info) == 0 &&
      (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode))) {
    return {};
  }
  std::string want = "a " + std::string(kind.name) + " document goes in a " +
                     std::string(kind.file_endings[0]) + " file";
  if (kind.typesetter) want += ", or a .pdf to typeset it";
  return Error(path + ": " + want + otherKindHint(kind, ending))
      .wrap("writing output");
}

Result<std::unique_ptr<RunOutput>> openOutput(
    const std::string& path, std::optional<Typesetter> typesetter,
    const TypesetLimits& limits) {
  if (path.empty()) {
    return std::unique_ptr<RunOutput>(
        new StreamOutput(STDOUT_FILENO, /*owned=*/false, ""));
  }
  if (!isPdfName(path)) {
    Result<int> in_place = openInPlace(path);
    if (!in_place) return in_place.error().wrap("writing output");
    if (*in_place >= 0) {
      return std::unique_ptr<RunOutput>(
          new StreamOutput(*in_place, /*owned=*/true, path));
    }
    InterruptsHeld held;
    Result<std::unique_ptr<AtomicFile>> file = AtomicFile::create(path);
    if (!file) return file.error().wrap("writing output");
    return std::unique_ptr<RunOutput>(new FileOutput(std::move(*file)));
  }
  if (!typesetter) {
    return Error(path +
                 ": only Lout and Typst output can be typeset into a PDF")
        .wrap("writing output");
  }
  std::string stem = baseName(path);
  stem.resize(stem.size() - kPdfEnding.size());
  std::string_view suffix = *typesetter == Typesetter::Typst ? ".typ" : ".lout";
  InterruptsHeld held;
  Result<std::unique_ptr<TempFile>> source =
      TempFile::create(tempDir(), suffix, stem);
  if (!source) return source.error().wrap("writing output");
  return std::unique_ptr<RunOutput>(
      new PdfOutput(path, *typesetter, limits, std::move(*source)));
}

}  // namespace vitae
