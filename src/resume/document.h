// Document: the bytes of one JSON document, held whole for as long as what
// was read from it lives: a string, or a file mapped into memory (a large
// file, which reading would copy). Either way a zero byte follows the
// last, as in a string.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "system/mapped_file.h"

namespace vitae {

class Document {
 public:
  // A text is a document. NOLINTNEXTLINE(google-explicit-constructor)
  Document(std::string text) : text_(std::move(text)) {}
  Document(const char* text) : text_(text) {}  // NOLINT: as above
  // The mapping's reader asks it whether the file shrank while it was read
  // (MappedFile::shrank()) before trusting what was read from it.
  explicit Document(std::shared_ptr<const MappedFile> file)
      : file_(std::move(file)) {}

  std::string_view bytes() const {
    return file_ ? file_->bytes() : std::string_view(text_);
  }

 private:
  std::string text_;
  std::shared_ptr<const MappedFile> file_;
};

}  // namespace vitae
