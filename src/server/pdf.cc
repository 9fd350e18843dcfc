#include "server/pdf.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <memory>
#include <regex>
#include <sstream>

#include "funcmap/words.h"
#include "output/escapes.h"
#include "output/render.h"
#include "output/style_catalog.h"
#include "output/style_folder.h"
#include "resume/dates.h"
#include "resume/decode.h"
#include "server/logger.h"
#include "system/errno_text.h"
#include "system/temp_file.h"
#include "typeset/locate.h"
#include "typeset/typeset.h"

namespace vitae {
namespace {

// A checkbox of the form counts as set exactly when the browser sent "on".
bool isChecked(const Request& request, std::string_view name) {
  return request.formValue(name) == "on";
}

// The field's value when it is one of `allowed`; otherwise (absent, or a
// value no form offers) `fallback`.
std::string formChoice(const Request& request, std::string_view name,
                       const std::vector<std::string_view>& allowed,
                       std::string_view fallback) {
  std::string value = request.formValue(name);
  for (std::string_view choice : allowed) {
    if (value == choice) return value;
  }
  return std::string(fallback);
}

Result<std::string> readWholeFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error("open " + path + ": " + errnoText(errno));
  std::string content;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal that interrupts the read before any data came is no failure; the same read is tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The message is built before the close, which could overwrite errno.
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

// Answers `status` with `explanation` for the person at the form, after
// logging `log_message` (unless it is empty).
void fail(Response& response, int status, std::string_view log_message,
          std::string_view explanation) {
  if (!log_message.empty()) logLine(log_message);
  // Starting from a fresh Response drops any header or body that an earlier step had set.
  response = Response{};
  response.status = status;
  response.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
  // Both causes of a 503, a full service and a stopping one, are expected to pass, so the client
  // is told to retry after 5 seconds.
  if (status == 503) response.headers.push_back({"Retry-After", "5"});
  response.write(explanation);
  response.write("\n");
}

// The address of the client of `socket`; empty when unknown.
std::string clientAddress(int socket) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (socket < 0 ||
      ::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) !=
          0) {
    return "";
  }
  return clientKey(reinterpret_cast<const sockaddr*>(&address));
}

// Whether the client of `socket` has hung up.
bool clientGone(int socket) {
  // Without a socket to watch, the client counts as present and the work goes on.
  if (socket < 0) return false;
  // POLLRDHUP has to be asked for, while POLLHUP and POLLERR are reported unasked. The zero
  // timeout makes this a mere look that never blocks, so it can be called repeatedly. A client
  // that only shuts down its sending side counts as gone too.
  pollfd p{socket, POLLRDHUP, 0};
  return ::poll(&p, 1, 0) > 0 &&
         (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}


// Fills in the successful answer. The length is taken from `body` before the last line moves the
// text into the shared string; after that move `body` no longer holds it.
void answerDocument(Response& response, std::string body, std::string_view type,
                    const std::string& disposition) {
  response.status = 200;
  response.headers = {
      {"Content-Length", std::to_string(body.size())},
      {"Content-Type", std::string(type)},
      {"Content-Disposition", disposition},
  };
  response.body = std::make_shared<const std::string>(std::move(body));
}

// Whole seconds read as seconds and the rest as milliseconds: 20000 gives "20 s", 1500 gives "1500
// ms".
std::string describeDuration(std::chrono::milliseconds duration) {
  long long ms = duration.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

// A decoding failure as the log may keep it: where it happened ("work[0].
// startDate", "parse error at line 3, column 7") without the rest, which
// may quote the résumé ("last read: ...", the date that did not read).
std::string placeOnly(const Error& error) {
  const std::string& message = error.message();
  std::size_t end = message.find(": ");
  if (end == std::string::npos) return message;
  return message.substr(0, end) + " (the rest is not logged)";
}

// What went wrong while rendering, for the person at the form.
std::string renderingExplanation(const Error& error) {
  return "The résumé could not be rendered: " + error.message();
}

// The typesetter's diagnostic, its place told against the document made
// from the résumé (the person never sees our file's name).
std::string typesettingExplanation(std::string_view diagnostic,
                                   std::string_view failure) {
  if (diagnostic.empty()) return "Typesetting failed: " + std::string(failure);
  static const std::regex placed(
      R"(^res_[0-9]+\.(typ|lout):([0-9]+):([0-9]+): (.*)$)");
  std::string text(diagnostic);
  std::smatch m;
  if (std::regex_match(text, m, placed)) {
    return "Typesetting failed at line " + m[2].str() + ", column " +
           m[3].str() + " of the document made from the résumé: " + m[4].str();
  }
  return "Typesetting failed: " + text;
}

std::string toLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(c));
  return lower;
}

// Bytes from 0x80 up pass so that UTF-8 letters survive into the encoded file name. Quotes,
// backslashes, semicolons and control characters do not, as they could end or split the quoted
// header value.
bool isSafeNameByte(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == ' ' ||
         c >= 0x80;
}

}  // namespace

bool canTypesetLout() { return locateTool("lout") && locateTool("ps2pdf"); }

Config formConfig(const Request& request, const FileTree& style_dir) {
  std::string limit_date = request.formValue("limitdate");
  return Config{
      .StyleDir = style_dir,
      // An empty cut-off is no cut, as on the command line.
      .LimitHistory = isChecked(request, "limit") && !limit_date.empty(),
      .HistoryLimit = limit_date,
      .PageNumber = isChecked(request, "pagenumber"),
      .HeadingFont = escapeTypstString(request.formValue("headerfont")),
      .BodyFont = escapeTypstString(request.formValue("bodyfont")),
      .OmitOmits = isChecked(request, "omitomits"),
      .ShowMilitary = isChecked(request, "showmilitary"),
      .ShowDates = isChecked(request, "showdates"),
      .DateFormat = request.formValue("dateformat") == "monthyear"
                        ? DateLayout::MonthYear
                        : DateLayout::Year,
      .SummarizeLimits = isChecked(request, "summarize"),
      .IncludeReferences = isChecked(request, "includereferences"),
      .IncludeInterests = isChecked(request, "includeinterests"),
      .IncludeAchievements = isChecked(request, "includeachievements"),
      .IncludeSkills = isChecked(request, "includeskills"),
      .Paper = formChoice(request, "paper", paperSizes(), "letter"),
      .Lang = formChoice(request, "lang", languageCodes(), "en"),
      .Today = "",
      .Markup = isChecked(request, "markup"),
  };
}

const OutputKind& requestedKind(std::string_view field) {
  std::string lower = toLower(field);
  if (lower == "lout-pdf") return loutKind();
  for (const OutputKind& kind : outputKinds()) {
    // The entry itself is returned, not a copy, because renderKind and textKindInfo later compare
    // its address with htmlKind() and the others.
    if (toLower(kind.name) == lower) return kind;
  }
  return typstKind();
}

std::string downloadDisposition(std::string_view upload_name,
                                std::string_view extension) {
  std::string_view base = upload_name;
  // Either separator ends the folder part, so "C:\cv\Ann.json" gives "Ann.json" as well as a path
  // with "/" does.
  size_t slash = base.find_last_of("/\\");
  if (slash != std::string_view::npos) base = base.substr(slash + 1);
  size_t dot = base.rfind('.');
  // Only the last extension goes: "cv.tar.json" leaves "cv.tar". A dot in first place is not taken
  // for one, so ".json" stays whole here and becomes "json" once leading dots are stripped.
  if (dot != std::string_view::npos && dot > 0) base = base.substr(0, dot);
  std::string stem;
  bool wide = false;
  for (unsigned char c : base) {
    // The limit counts the bytes of the stem; the extension comes on top.
    if (stem.size() >= 100) break;
    stem.push_back(isSafeNameByte(c) ? static_cast<char>(c) : '_');
    wide = wide || c >= 0x80;
  }
  // No hidden files and no names of dots alone.
  size_t start = stem.find_first_not_of(". ");
  stem = start == std::string::npos ? "" : stem.substr(start);
  if (stem.find_first_not_of("_ ") == std::string::npos) {
    stem = "resume";
    wide = false;
  }
  std::string ascii;
  // Each byte of a non-ASCII letter becomes its own "_", so "résumé" in UTF-8 turns into
  // "r__sum__" in the plain file name.
  for (unsigned char c : stem) ascii.push_back(c < 0x80 ? char(c) : '_');
  std::string disposition =
      "attachment; filename=\"" + ascii + std::string(extension) + "\"";
  if (wide) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    // Percent-encodes byte by byte, high half first: "é" is C3 A9 and becomes "%C3%A9", a space
    // becomes "%20". The extension is added unencoded, so callers must pass plain ASCII.
    for (unsigned char c : stem) {
      if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
        encoded.push_back(static_cast<char>(c));
      } else {
        encoded += {'%', kHex[c >> 4], kHex[c & 15]};
      }
    }
    disposition += "; filename*=UTF-8''" + encoded + std::string(extension);
  }
  return disposition;
}

namespace {

constexpr const char* kMarkupAdvice =
    " (\"Mark-up in fields\" is ticked, so the résumé's mark-up is typeset "
    "as written: check it, or untick the box.)";

// A setup without the flag never counts as stopping.
bool isStopping(const RenderSetup& setup) {
  return setup.stopping != nullptr && *setup.stopping;
}

// The steps of a render: each returns whether the request goes on, having
// filled `response` with the failure when it does not.

bool decodeUpload(const FilePart& part, Response& response, Resume& resume) {
  // The résumé keeps what it was decoded from.
  std::string upload = part.spilled() ? part.read() : std::string(part.view());
  if (upload.empty()) {
    fail(
        response, 400, "",
        "The file " + part.filename() + " is empty: there is no résumé in it.");
    return false;
  }
  // A file called *.yaml or *.yml is read as YAML.
  Result<Resume> decoded =
      decodeResumeIn(formatOfName(part.filename()), std::move(upload));
  if (!decoded) {
    // No JSON at all is a bad request; JSON that fits no résumé is a
    // document that cannot be used.
    fail(response, isSyntaxError(decoded.error()) ? 400 : 422,
         "error unmarshalling: " + placeOnly(decoded.error()),
         "The file " + part.filename() +
             " is not a résumé this service can read: " +
             decoded.error().message());
    return false;
  }
  resume = std::move(*decoded);
  return true;
}

// A history limit that is no date (a browser's date input sends none such)
// is refused rather than cutting nothing.
bool checkLimitDate(const Config& config, Response& response) {
  if (!config.LimitHistory) return true;
  Status date = checkCalendarDate(config.HistoryLimit);
  if (date) return true;
  fail(response, 400, "",
       "The date to limit the work history to, \"" + config.HistoryLimit +
           "\", cannot be read: " + date.error().message() + ".");
  return false;
}

// The style the form names, or the service's own when it names none.
bool chooseStyle(const Request& request, const RenderSetup& setup,
                 Response& response, FileTree& style_dir) {
  std::string style = request.formValue("style");
  if (style.empty() || style == styleFolderName(setup.style_dir)) {
    style_dir = setup.style_dir;
    return true;
  }
  Result<FileTree> chosen = setup.styles.sub(style);
  if (!chosen || !isValidTreePath(style) || chosen->entries().empty()) {
    fail(response, 400, "", "There is no style named \"" + style + "\".");
    return false;
  }
  style_dir = *chosen;
  return true;
}

// Whether the chosen style has a template for `kind`; otherwise answers 400
// naming the kinds it has, as the form offers them.
bool checkStyleHasKind(const Request& request, const FileTree& style_dir,
                       const OutputKind& kind, Response& response) {
  StyleDescription style(request.formValue("style"), style_dir);
  if (style.has(kind, false)) return true;
  std::string kinds;
  std::vector<const OutputKind*> has = style.kinds(StyleDocument::Resume);
  for (std::size_t i = 0; i < has.size(); ++i) {
    if (i > 0) kinds += i + 1 == has.size() ? " or " : ", ";
    kinds += has[i]->name;
  }
  fail(response, 400, "",
       "This style has no " + std::string(kind.name) + " output" +
           (kinds.empty() ? "." : ": choose " + kinds + "."));
  return false;
}

// The log line of a failed run: the command that failed and where, never
// the typesetter's message, which may quote the résumé's own text.
std::string typesetLogLine(const TypesetOutcome& outcome) {
  std::string why = outcome.status ? "" : outcome.status.error().message();
  std::string program = why.substr(0, why.find(':'));
  std::string lead = "error running " + program + ": ";
  if (outcome.end != TypesetEnd::Failed || outcome.diagnostic.empty()) {
    return lead + why;
  }
  static const std::regex placed(
      R"(^(res_[0-9]+\.(typ|lout)):([0-9]+):([0-9]+): .*$)");
  std::smatch m;
  if (std::regex_match(outcome.diagnostic, m, placed)) {
    return lead + program + ": failed at " + m[1].str() + ":" + m[3].str() +
           ":" + m[4].str() + " (its message is not logged)";
  }
  return lead + program + ": failed (its message is not logged)";
}

// With mark-up in fields the résumé's own mark-up reaches the typesetter,
// so a document it refuses is the résumé's mistake (422); otherwise the
// document is all of the service's making (500).
void answerTypesetFailure(Response& response, const TypesetOutcome& outcome,
                          const RenderSetup& setup, bool markup) {
  std::string why = outcome.status ? "" : outcome.status.error().message();
  std::string log_line = typesetLogLine(outcome);
  switch (outcome.end) {
    case TypesetEnd::Cancelled:
      return fail(response, 503, log_line,
                  isStopping(setup) ? "The service is shutting down. Please "
                                      "try again in a moment."
                                    : "The request was cancelled.");
    case TypesetEnd::TimedOut:
      setup.metrics->countTypesetFailure();
      setup.metrics->countTypesetTimeout();
      return fail(response, 500, log_line,
                  "Typesetting took longer than " +
                      describeDuration(setup.time_limit) +
                      " and was stopped. The résumé may hold a construct "
                      "that never ends.");
    case TypesetEnd::Refused:
      return fail(response, 400, log_line,
                  "This service cannot typeset mark-up in fields with Lout: "
                  "it cannot confine Lout on this machine. Turn \"Mark-up in "
                  "fields\" off, or choose another output.");
    case TypesetEnd::Broken:
      setup.metrics->countTypesetFailure();
      return fail(response, 503, log_line,
                  "The service's typesetter failed while making this "
                  "document (a problem on the server's side, not in the "
                  "résumé); it has been restarted. Please try again.");
    case TypesetEnd::Failed:
    case TypesetEnd::Done:
      break;
  }
  setup.metrics->countTypesetFailure();
  bool refused = markup && outcome.end == TypesetEnd::Failed &&
                 !outcome.diagnostic.empty();
  fail(response, refused ? 422 : 500, log_line,
       typesettingExplanation(outcome.diagnostic, why) +
           (refused ? kMarkupAdvice : ""));
}

// Renders into a private folder, typesets and answers with the PDF, or
// with the pages as one SVG image for a preview (Typst only).
void typesetAndAnswer(Response& response, const Request& request,
                      const RenderSetup& setup, const OutputKind& kind,
                      const Config& config, const Resume& resume,
                      const std::string& filename, bool svg_preview) {
  auto give_up = [&] {
    return clientGone(request.client_socket) || isStopping(setup);
  };
  auto began = std::chrono::steady_clock::now();

  Result<std::unique_ptr<TempFile>> source =
      TempFile::create(tempDir(), kind.file_endings[0]);
  if (!source) {
    return fail(response, 500,
                "error creating tmpfile: " + source.error().message(),
                "The service could not make room for the document (a "
                "problem on the server's side).");
  }
  TempFile& file = **source;  // removed with its folder on every return

  Status rendered = renderKind(kind, file.stream(), false, config, resume);
  if (!rendered) {
    return fail(response, 500, "error rendering: " + rendered.error().message(),
                renderingExplanation(rendered.error()));
  }
  // The typesetter must see the whole text.
  if (Status closed = file.close(); !closed) {
    return fail(
        response, 500,
        "error writing tmpfile: " + closed.error().wrap(file.path()).message(),
        "The service could not write the document (a problem on the "
        "server's side).");
  }

  std::string pdf_path = file.path() + (svg_preview ? ".svg" : ".pdf");
  TypesetLimits limits;
  limits.time_limit = setup.time_limit;
  limits.cancelled = give_up;
  limits.memory_limit = setup.memory_limit;
  limits.markup = config.Markup;
  limits.client = clientAddress(request.client_socket);
  TypesetOutcome outcome =
      typesetPdf(*kind.typesetter, file.path(), pdf_path, limits);
  if (outcome.end != TypesetEnd::Done) {
    return answerTypesetFailure(response, outcome, setup, config.Markup);
  }
  Result<std::string> pdf = readWholeFile(pdf_path);
  if (!pdf) {
    return fail(response, 500, "error reading pdf: " + pdf.error().message(),
                "The typesetter finished but left no PDF (a problem on the "
                "server's side).");
  }
  setup.metrics->observeRender(
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began)
          .count());
  if (svg_preview) {
    answerDocument(response, std::move(*pdf), "image/svg+xml",
                   downloadDisposition(filename, ".svg"));
    return;
  }
  answerDocument(response, std::move(*pdf), "application/pdf",
                 downloadDisposition(filename, ".pdf"));
}

}  // namespace

void render(Response& response, const Request& request,
            const RenderSetup& setup) {
  if (request.method != "POST") {
    fail(response, 405, "",
         "Documents are made from a form posted here: open / and press "
         "Render.");
    response.headers.push_back({"Allow", "POST"});
    return;
  }
  Result<const FilePart*> part = request.formFile("file");
  if (!part) {
    return fail(
        response, 400, "error getting form file: " + part.error().message(),
        "No résumé file arrived with the form (" + part.error().message() +
            "). Choose a JSON file and press Render again.");
  }
  // Decoding, rendering and typesetting all pass the gate, which bounds the
  // memory and processors that requests in flight take.
  auto give_up = [&] {
    return clientGone(request.client_socket) || isStopping(setup);
  };
  if (setup.gate->enter(give_up) != RenderGate::Entry::Admitted) {
    if (isStopping(setup)) {
      return fail(response, 503, "",
                  "The service is shutting down. Please try again in a "
                  "moment.");
    }
    setup.metrics->countBusy();
    return fail(response, 503, "",
                "The service is busy making other documents. Please try "
                "again in a moment.");
  }
  GateSlot slot(*setup.gate);
  Resume resume;
  FileTree style_dir;
  if (!decodeUpload(**part, response, resume) ||
      !chooseStyle(request, setup, response, style_dir)) {
    return;
  }
  Config config = formConfig(request, style_dir);
  if (!checkLimitDate(config, response)) return;
  const OutputKind& kind = requestedKind(request.formValue("output"));
  if (!checkStyleHasKind(request, style_dir, kind, response)) return;
  const std::string& filename = (*part)->filename();
  if (kind.typesetter == Typesetter::Typst ||
      (kind.typesetter == Typesetter::Lout && canTypesetLout())) {
    // The editor page previews Typst as images, which a browser shows
    // in the page itself, keeping its place in them.
    bool svg_preview = request.formValue("preview") == "svg" &&
                       kind.typesetter == Typesetter::Typst;
    return typesetAndAnswer(response, request, setup, kind, config, resume,
                            filename, svg_preview);
  }
  std::ostringstream text;
  Status rendered = renderKind(kind, text, false, config, resume);
  if (!rendered) {
    return fail(response, 500, "error rendering: " + rendered.error().message(),
                renderingExplanation(rendered.error()));
  }
  answerDocument(response, std::move(text).str(),
                 std::string(kind.content_type),
                 downloadDisposition(filename, kind.file_endings[0]));
}

}  // namespace vitae
