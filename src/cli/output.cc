#include "cli/output.h"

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

// Whether `path` names a PDF: ".pdf" in any letter case.
bool isPdfName(std::string_view path) {
  if (path.size() < kPdfEnding.size()) return false;
  std::string_view ending = path.substr(path.size() - kPdfEnding.size());
  for (size_t i = 0; i < ending.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(ending[i])) != kPdfEnding[i]) {
      return false;
    }
  }
  return true;
}

std::string baseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

class StandardOutput : public RunOutput {
 public:
  StandardOutput()
      : writer_(STDOUT_FILENO, /*owned=*/false), stream_(&writer_) {}

  std::ostream& stream() override { return stream_; }

  Status finish() override {
    stream_.flush();
    if (Status flushed = writer_.flush(); !flushed) {
      // A reader that went away ends the run the way it always has: by
      // SIGPIPE, or quietly where that signal is ignored.
      if (writer_.writeError() == EPIPE) return {};
      return flushed.error().wrap("writing output");
    }
    return {};
  }

 private:
  FdWriter writer_;
  std::ostream stream_;
};

class FileOutput : public RunOutput {
 public:
  explicit FileOutput(std::unique_ptr<AtomicFile> file)
      : file_(std::move(file)) {}

  std::ostream& stream() override { return file_->stream(); }

  Status finish() override {
    Status committed = file_->commit();
    if (!committed) return committed.error().wrap("writing output");
    return {};
  }

 private:
  std::unique_ptr<AtomicFile> file_;
};

// The source goes to a private temporary folder, named after the PDF so
// that a diagnostic names something the user recognises ("cv.typ:3:5").
class PdfOutput : public RunOutput {
 public:
  PdfOutput(std::string path, Typesetter typesetter, TypesetLimits limits,
            std::unique_ptr<TempFile> source)
      : path_(std::move(path)),
        typesetter_(typesetter),
        limits_(std::move(limits)),
        source_(std::move(source)) {}

  std::ostream& stream() override { return source_->stream(); }

  Status finish() override {
    if (Status closed = source_->close(); !closed) {
      return closed.error().wrap("writing output");
    }
    std::string pdf_path = source_->path() + kPdfEnding.data();
    TypesetOutcome outcome;
    {
      InterruptCatcher interrupts;
      TypesetLimits limits = limits_;
      limits.cancelled = [&interrupts] { return interrupts.interrupted(); };
      outcome = typesetPdf(typesetter_, source_->path(), pdf_path, limits);
    }
    if (!outcome.status) {
      return outcome.status.error().wrap("typesetting " + path_);
    }
    return copyInto(pdf_path);
  }

 private:
  // The PDF is made in the temporary folder, which may lie on another file
  // system, so it is copied rather than renamed into place.
  Status copyInto(const std::string& pdf_path) {
    Result<std::unique_ptr<AtomicFile>> file = AtomicFile::create(path_);
    if (!file) return file.error().wrap("writing output");
    std::ifstream pdf(pdf_path, std::ios::binary);
    if (!pdf) {
      return Error("open " + baseName(pdf_path) + ": " + errnoText(errno))
          .wrap("typesetting " + path_);
    }
    (*file)->stream() << pdf.rdbuf();
    Status committed = (*file)->commit();
    if (!committed) return committed.error().wrap("writing output");
    return {};
  }

  std::string path_;
  Typesetter typesetter_;
  TypesetLimits limits_;
  std::unique_ptr<TempFile> source_;
};

}  // namespace

std::optional<Typesetter> typesetterFor(const Options& options) {
  return chosenKind(options).typesetter;
}

Result<std::unique_ptr<RunOutput>> openOutput(
    const std::string& path, std::optional<Typesetter> typesetter,
    const TypesetLimits& limits) {
  if (path.empty()) return std::unique_ptr<RunOutput>(new StandardOutput());
  if (!isPdfName(path)) {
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
  Result<std::unique_ptr<TempFile>> source =
      TempFile::create(tempDir(), suffix, stem);
  if (!source) return source.error().wrap("writing output");
  return std::unique_ptr<RunOutput>(
      new PdfOutput(path, *typesetter, limits, std::move(*source)));
}

}  // namespace vitae
