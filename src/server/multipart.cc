#include "server/multipart.h"

#include <strings.h>

#include <cctype>
#include <utility>

namespace vitae {
namespace {

// A part's headers are a few lines; more is no form a browser sends.
constexpr size_t kMaxPartHeaderBytes = 8 * 1024;
// Spaces a sender may put after a boundary, on its line.
constexpr size_t kMaxPadding = 256;

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Calls `each(name, value)` for the parameters after the first ";" of a
// header value; quoted values lose their quotes and backslashes.
template <typename Each>
void forEachParameter(std::string_view value, Each each) {
  size_t pos = value.find(';');
  while (pos != std::string_view::npos && pos < value.size()) {
    ++pos;
    size_t eq = value.find('=', pos);
    size_t semi = value.find(';', pos);
    if (eq == std::string_view::npos ||
        (semi != std::string_view::npos && semi < eq)) {
      pos = semi;
      continue;
    }
    std::string_view name = trimmed(value.substr(pos, eq - pos));
    size_t at = eq + 1;
    while (at < value.size() && (value[at] == ' ' || value[at] == '\t')) ++at;
    std::string text;
    if (at < value.size() && value[at] == '"') {
      for (++at; at < value.size() && value[at] != '"'; ++at) {
        if (value[at] == '\\' && at + 1 < value.size()) ++at;
        text.push_back(value[at]);
      }
      pos = value.find(';', at);
    } else {
      semi = value.find(';', at);
      text = std::string(trimmed(value.substr(at, semi - at)));
      pos = semi;
    }
    each(name, text);
  }
}

PartHeading readHeading(std::string_view headers) {
  PartHeading heading;
  while (!headers.empty()) {
    // Header lines end with CRLF, as the headers do.
    size_t crlf = headers.find("\r\n");
    std::string_view line = headers.substr(0, crlf);
    headers.remove_prefix(crlf == std::string_view::npos ? headers.size()
                                                         : crlf + 2);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos ||
        !sameName(trimmed(line.substr(0, colon)), "Content-Disposition")) {
      continue;
    }
    forEachParameter(line.substr(colon + 1),
                     [&](std::string_view name, const std::string& value) {
                       if (sameName(name, "name")) heading.name = value;
                       if (sameName(name, "filename")) {
                         heading.filename = value;
                         heading.has_filename = true;
                       }
                     });
  }
  return heading;
}

}  // namespace

std::string mediaType(std::string_view content_type) {
  std::string type(trimmed(content_type.substr(0, content_type.find(';'))));
  for (char& c : type) c = static_cast<char>(std::tolower(c));
  return type;
}

std::optional<std::string> multipartBoundary(std::string_view content_type) {
  if (mediaType(content_type) != "multipart/form-data") return std::nullopt;
  std::optional<std::string> boundary;
  forEachParameter(content_type,
                   [&](std::string_view name, const std::string& value) {
                     if (!boundary && sameName(name, "boundary")) {
                       boundary = value;
                     }
                   });
  // RFC 2046: one to seventy characters.
  if (boundary && (boundary->empty() || boundary->size() > 70)) {
    return std::nullopt;
  }
  return boundary;
}

MultipartReader::MultipartReader(std::string boundary, PartStart on_part,
                                 PartData on_data)
    : delimiter_("\r\n--" + boundary),
      on_part_(std::move(on_part)),
      on_data_(std::move(on_data)),
      // The first boundary may open the body; a line end before it makes
      // it look like every other.
      pending_("\r\n") {}

bool MultipartReader::feed(std::string_view bytes) {
  if (step_ == Step::Failed) return false;
  if (step_ == Step::Done) return true;  // the epilogue is ignored
  pending_.append(bytes);
  while (step(pending_)) {
  }
  return step_ != Step::Failed;
}

// Reads what it can of `pending` in the current step; true when it moved
// on to another step and there may be more to read.
bool MultipartReader::step(std::string& pending) {
  switch (step_) {
    case Step::Preamble:
      return readPreamble(pending);
    case Step::AfterBoundary:
      return readAfterBoundary(pending);
    case Step::Headers:
      return readHeaders(pending);
    case Step::Content:
      return readContent(pending);
    case Step::Done:
      pending.clear();
      return false;
    case Step::Failed:
      return false;
  }
  return false;
}

bool MultipartReader::readPreamble(std::string& pending) {
  size_t at = pending.find(delimiter_);
  if (at == std::string::npos) {
    // Keep only what may begin the delimiter.
    if (pending.size() >= delimiter_.size()) {
      pending.erase(0, pending.size() - (delimiter_.size() - 1));
    }
    return false;
  }
  pending.erase(0, at + delimiter_.size());
  step_ = Step::AfterBoundary;
  return true;
}

bool MultipartReader::readAfterBoundary(std::string& pending) {
  if (pending.size() < 2) return false;
  if (pending.compare(0, 2, "--") == 0) {
    step_ = Step::Done;
    pending.clear();
    return false;
  }
  size_t lf = pending.find('\n');
  if (lf == std::string::npos || lf > kMaxPadding) {
    if (lf != std::string::npos || pending.size() > kMaxPadding) {
      step_ = Step::Failed;
    }
    return false;
  }
  // Transport padding may follow the boundary on its line.
  std::string_view padding = trimmed(std::string_view(pending).substr(0, lf));
  if (!padding.empty()) {
    step_ = Step::Failed;
    return false;
  }
  pending.erase(0, lf + 1);
  step_ = Step::Headers;
  return true;
}

bool MultipartReader::readHeaders(std::string& pending) {
  // A part with no headers opens with the blank line at once.
  size_t end =
      pending.compare(0, 2, "\r\n") == 0 ? 0 : pending.find("\r\n\r\n");
  size_t skip = end == 0 ? 2 : 4;
  if (end == std::string::npos) {
    // Past this, an end found later would lie beyond the limit too.
    if (pending.size() >= kMaxPartHeaderBytes + 4) step_ = Step::Failed;
    return false;
  }
  if (end > kMaxPartHeaderBytes) {
    step_ = Step::Failed;
    return false;
  }
  PartHeading heading = readHeading(std::string_view(pending).substr(0, end));
  pending.erase(0, end + skip);
  named_part_ = !heading.name.empty();
  if (named_part_ && !on_part_(heading)) {
    step_ = Step::Failed;
    return false;
  }
  step_ = Step::Content;
  return true;
}

bool MultipartReader::readContent(std::string& pending) {
  size_t at = pending.find(delimiter_);
  if (at == std::string::npos) {
    // All but what may begin the delimiter is content.
    if (pending.size() < delimiter_.size()) return false;
    size_t content = pending.size() - (delimiter_.size() - 1);
    if (named_part_ &&
        !on_data_(std::string_view(pending).substr(0, content))) {
      step_ = Step::Failed;
      return false;
    }
    pending.erase(0, content);
    return false;
  }
  if (named_part_ && at > 0 &&
      !on_data_(std::string_view(pending).substr(0, at))) {
    step_ = Step::Failed;
    return false;
  }
  pending.erase(0, at + delimiter_.size());
  step_ = Step::AfterBoundary;
  return true;
}

}  // namespace vitae
