/*
 * Turns the bytes after a request's head into a finished Request. feed() passes them to the body
 * decoder, whose pieces reach takeBody, which counts them and drives the multipart reader; that
 * calls back into startPart and takePartData. Trouble takes two routes: refuse() ends the reading
 * with an answer, while failForm() only marks form_status, so the body is still read to its end
 * and the request becomes Ready for its handler. In both, the first report is the one kept.
 */
#include "server/request_reader.h"

#include <algorithm>
#include <utility>

#include "system/temp_file.h"

namespace vitae {
namespace {

// Plain form values count against their own cap, as file parts count
// against the memory budget; beyond it the form is refused.
constexpr size_t kFormValueBytes = size_t{32} << 20;
// What a part may hold in memory beyond what the body still announces.
constexpr size_t kPartSlack = 64 * 1024;

std::string mebibytes(size_t bytes) {
  if (bytes % (size_t{1} << 20) == 0) {
    return std::to_string(bytes >> 20) + " MiB";
  }
  return std::to_string(bytes) + " bytes";
}

BodyDecoder decoderFor(const RequestHead& head) {
  if (head.framing == BodyFraming::Chunked) return BodyDecoder::chunked();
  return BodyDecoder::ofLength(
      head.framing == BodyFraming::Length ? head.content_length : 0);
}

}  // namespace

std::string tooLargeText(size_t limit) {
  return "The upload is too large: this service takes at most " +
         mebibytes(limit) + " per request.\n";
}

// The decoder is made from the member head_, because the parameter has been moved from by then;
// head_ must stay declared before body_. Route and limits are held by reference and must outlive
// the reader.
RequestReader::RequestReader(RequestHead head, const Route& route,
                             const ServerLimits& limits)
    : head_(std::move(head)),
      route_(route),
      limits_(limits),
      body_(decoderFor(head_)) {
  request_.method = head_.method;
  request_.path = targetPath(head_.target);
  request_.query = targetQuery(head_.target);
  // Only a declared length can be judged this early; a chunked body is counted in takeBody as it
  // arrives.
  if (head_.framing == BodyFraming::Length &&
      head_.content_length > limits_.max_body_bytes) {
    refuse(413, tooLargeText(limits_.max_body_bytes));
    return;
  }
  // The form is set up before the check for a body that is already over, so that endBody can mark
  // it as incomplete.
  if (route_.reads_form) startForm();
  if (body_.state() == BodyDecoder::State::Done) endBody();
}

void RequestReader::refuse(int status, std::string text) {
  if (state_ == State::Refused) return;
  state_ = State::Refused;
  refusal_.status = status;
  refusal_.text = std::move(text);
}

void RequestReader::failForm(Error error) {
  if (request_.form_status) request_.form_status = std::move(error);
}

void RequestReader::startForm() {
  std::string_view content_type = head_.header("Content-Type");
  if (mediaType(content_type) != "multipart/form-data") {
    return failForm(Error("request Content-Type isn't multipart/form-data"));
  }
  std::optional<std::string> boundary = multipartBoundary(content_type);
  if (!boundary) {
    return failForm(Error("no multipart boundary param in Content-Type"));
  }
  temp_dir_ = tempDir();
  // The callbacks capture `this`, so the reader must stay at one address.
  form_ = std::make_unique<MultipartReader>(
      *boundary,
      [this](const PartHeading& heading) { return startPart(heading); },
      [this](std::string_view data) { return takePartData(data); });
}

size_t RequestReader::feed(std::string_view bytes) {
  if (state_ != State::Body) return 0;
  size_t used =
      body_.feed(bytes, [this](std::string_view piece) { takeBody(piece); });
  // A piece may have led to a refusal inside the callback; the decoder's state no longer matters
  // then.
  if (state_ != State::Body) return used;
  if (body_.state() == BodyDecoder::State::Malformed) {
    refuse(400, "The request is malformed: " + body_.problem() + ".\n");
  } else if (body_.state() == BodyDecoder::State::Done) {
    endBody();
  }
  return used;
}

void RequestReader::takeBody(std::string_view piece) {
  // The decoder may deliver further pieces in the same feed() after a refusal; they are dropped.
  if (state_ != State::Body) return;
  body_bytes_ += piece.size();
  if (body_bytes_ > limits_.max_body_bytes) {
    return refuse(413, tooLargeText(limits_.max_body_bytes));
  }
  // The state is looked at again after the feed because startPart may have refused the request,
  // which is then no form error.
  if (form_ != nullptr && request_.form_status && !form_->failed() &&
      !form_->feed(piece) && state_ == State::Body) {
    failForm(Error("multipart: malformed body"));
  }
}

bool RequestReader::startPart(const PartHeading& heading) {
  if (++parts_ > limits_.max_form_parts) {
    refuse(413, "The form has too many parts: this service takes at most " +
                    std::to_string(limits_.max_form_parts) + ".\n");
    return false;
  }
  // A part with an empty filename, as browsers send for a file field left blank, is kept as a
  // plain value.
  in_file_ = heading.has_filename && !heading.filename.empty();
  if (!in_file_) {
    request_.form.emplace_back(heading.name, "");
    return true;
  }
  request_.files.emplace_back(heading.name, heading.filename);
  // What is left of the body bounds the part.
  uint64_t left =
      head_.framing == BodyFraming::Length && head_.content_length > body_bytes_
          ? head_.content_length - body_bytes_
          : 0;
  // body_bytes_ already includes the piece being parsed, so the slack makes room for part data in
  // it. With 1000000 bytes declared and 16384 taken, 983616 + 65536 = 1049152 are asked for, or
  // memory_left_ if that is less. Chunked bodies ask for the slack alone.
  request_.files.back().reserve(
      static_cast<size_t>(std::min<uint64_t>(left + kPartSlack, memory_left_)));
  return true;
}

bool RequestReader::takePartData(std::string_view data) {
  if (in_file_) {
    Status appended =
        request_.files.back().append(data, memory_left_, temp_dir_);
    if (!appended) failForm(appended.error());
    return static_cast<bool>(appended);
  }
  // Adds up over all plain values of the form, not per part: two values of 20 MiB go over the cap
  // together.
  value_bytes_ += data.size();
  if (value_bytes_ > kFormValueBytes) {
    failForm(Error("multipart: message too large"));
    return false;
  }
  request_.form.back().second.append(data);
  return true;
}

void RequestReader::endBody() {
  if (state_ != State::Body) return;
  state_ = State::Ready;
  if (form_ != nullptr && request_.form_status && !form_->complete()) {
    failForm(Error("multipart: malformed body"));
  }
}

}  // namespace vitae
