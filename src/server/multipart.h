// Reads a multipart/form-data body (RFC 7578) as it arrives, in pieces of
// any size: each part's name and file name, then its content, handed on as
// it is found, so that a large file never has to be held whole here. A
// reader serves one body; it is not shared between threads.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vitae {

// The boundary parameter of a Content-Type of multipart/form-data, or
// nothing when the type is another or names no usable boundary.
std::optional<std::string> multipartBoundary(std::string_view content_type);

// The media type of a Content-Type value, lower-cased, without parameters.
std::string mediaType(std::string_view content_type);

// One part's heading.
struct PartHeading {
  std::string name;      // "" when the part names none
  std::string filename;  // "" when it names none
  bool has_filename = false;
};

class MultipartReader {
 public:
  // Called at each part's start; returning false stops the reading.
  using PartStart = std::function<bool(const PartHeading&)>;
  // Called with the next piece of the current part's content.
  using PartData = std::function<bool(std::string_view)>;

  MultipartReader(std::string boundary, PartStart on_part, PartData on_data);

  // Reads the next piece of the body. False once the body is malformed or
  // a callback stopped the reading; nothing more is read then.
  bool feed(std::string_view bytes);

  // Whether the body ended as a multipart body must (its closing boundary
  // seen); call once the whole body has been fed.
  bool complete() const { return step_ == Step::Done; }

  // Whether the reading failed or was stopped.
  bool failed() const { return step_ == Step::Failed; }

 private:
  enum class Step { Preamble, AfterBoundary, Headers, Content, Done, Failed };
  bool step(std::string& pending);
  bool readPreamble(std::string& pending);
  bool readAfterBoundary(std::string& pending);
  bool readHeaders(std::string& pending);
  bool readContent(std::string& pending);

  std::string delimiter_;  // "\r\n--" + boundary
  PartStart on_part_;
  PartData on_data_;
  Step step_ = Step::Preamble;
  std::string pending_;  // bytes not yet read
  bool named_part_ = false;
};

}  // namespace vitae
