#include "server/pdf.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "output/escapes.h"
#include "output/render.h"
#include "resume/decode.h"
#include "server/logger.h"
#include "system/errno_text.h"
#include "system/process.h"
#include "system/temp_file.h"

namespace vitae {
namespace {

// A checkbox of the form counts as set exactly when the browser sent "on".
bool isChecked(const Request& request, std::string_view name) {
  return request.formValue(name) == "on";
}

Result<std::string> readWholeFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error("open " + path + ": " + errnoText(errno));
  std::string content;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Error error("read " + path + ": " + errnoText(errno));
      ::close(fd);
      return error;
    }
    if (n == 0) break;
    content.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return content;
}

void fail(Response& response, int status, std::string_view log_message) {
  if (!log_message.empty()) logLine(log_message);
  response = Response{};
  response.status = status;
}

}  // namespace

Config formConfig(const Request& request, const FileTree& style_dir) {
  // "output" plays no part: every post yields the Typst résumé.
  return Config{
      .StyleDir = style_dir,
      .LimitHistory = isChecked(request, "limit"),
      .HistoryLimit = request.formValue("limitdate"),
      .PageNumber = isChecked(request, "pagenumber"),
      .HeadingFont = escapeTypstString(request.formValue("headerfont")),
      .BodyFont = escapeTypstString(request.formValue("bodyfont")),
      .OmitOmits = isChecked(request, "omitomits"),
      .ShowMilitary = isChecked(request, "showmilitary"),
      .ShowDates = false,
      .DateFormat = DateLayout::None,
      .SummarizeLimits = isChecked(request, "summarize"),
      .IncludeReferences = false,
      .IncludeInterests = false,
      .IncludeAchievements = false,
      .IncludeSkills = false,
      .Markup = isChecked(request, "markup"),
  };
}

Result<std::string> makeTypst(const std::string& source_path) {
  std::string pdf_path = source_path + ".pdf";
  ProcessOutput typst = runProcess("typst", {"compile", source_path, pdf_path},
                                   StderrMode::Capture);
  if (!typst.status) {
    logLine("typst command responded: " + typst.err);
    return typst.status.error();
  }
  return pdf_path;
}

void render(Response& response, const Request& request,
            const FileTree& style_dir) {
  Config config = formConfig(request, style_dir);

  Result<const FilePart*> part = request.formFile("file");
  if (!part) {
    return fail(response, 500,
                "error getting form file: " + part.error().message());
  }
  std::string upload = (*part)->read();
  if (upload.empty()) return fail(response, 400, "");

  Result<Resume> resume = decodeResume(upload);
  if (!resume) {
    return fail(response, 500,
                "error unmarshalling: " + resume.error().message());
  }

  Result<std::unique_ptr<TempFile>> source = TempFile::create(tempDir());
  if (!source) {
    return fail(response, 500,
                "error creating tmpfile: " + source.error().message());
  }
  TempFile& file = **source;  // removed with its folder on every return

  Status rendered = toTypst(file.stream(), false, config, *resume);
  if (!rendered) {
    return fail(response, 500,
                "error rendering: " + rendered.error().message());
  }
  // typst must see the whole text.
  if (Status closed = file.close(); !closed) {
    return fail(
        response, 500,
        "error writing tmpfile: " + closed.error().wrap(file.path()).message());
  }

  Result<std::string> pdf_path = makeTypst(file.path());
  if (!pdf_path) {
    return fail(response, 500,
                "error running typst: " + pdf_path.error().message());
  }
  Result<std::string> pdf = readWholeFile(*pdf_path);
  if (!pdf) {
    return fail(response, 500, "error reading pdf: " + pdf.error().message());
  }

  response.status = 200;
  response.headers = {
      {"Content-Length", std::to_string(pdf->size())},
      {"Content-Type", "application/pdf"},
      {"Content-Disposition", "attachment; filename=\"" + *pdf_path + "\""},
  };
  response.body = std::make_shared<const std::string>(std::move(*pdf));
}

}  // namespace vitae
