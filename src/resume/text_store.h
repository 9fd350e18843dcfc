// TextStore: where the texts of a decoded Resume live. It keeps the
// document whole, and beside it the texts that decoding had to make
// because the document does not hold them as they read (escapes decoded,
// bytes repaired, texts put together); the résumé's texts are views into
// the two. A kept text stays where it is for as long as the store lives.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>

namespace vitae {

class TextStore {
 public:
  explicit TextStore(std::string document) : document_(std::move(document)) {}
  TextStore(const TextStore&) = delete;
  TextStore& operator=(const TextStore&) = delete;

  // The document, as given.
  std::string_view document() const { return document_; }

  // A view of `text` that lives as long as the store: `text` itself when it
  // lies within the document or is empty, else a view of a kept copy.
  std::string_view keep(std::string_view text) {
    // Most texts are views of the document already.
    std::less<const char*> before;
    const char* begin = document_.data();
    if (!before(text.data(), begin) &&
        !before(begin + document_.size(), text.data() + text.size())) {
      return text;
    }
    return keepCopy(text);
  }

 private:
  std::string_view keepCopy(std::string_view text);

  std::string document_;
  // A deque never moves its elements, so views of short texts held inside
  // their string stay valid as more are kept.
  std::deque<std::string> made_;
};

}  // namespace vitae
