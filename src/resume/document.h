// Document: the bytes of one JSON document, held whole for as long as what
// was read from it lives. A zero byte follows the last, as in a string.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace vitae {

class Document {
 public:
  // A text is a document. NOLINTNEXTLINE(google-explicit-constructor)
  Document(std::string text) : text_(std::move(text)) {}
  Document(const char* text) : text_(text) {}  // NOLINT: as above

  std::string_view bytes() const { return text_; }

 private:
  std::string text_;
};

}  // namespace vitae
