// TextStore: where the texts of a decoded Resume live. It keeps the
// document whole, and beside it the texts that decoding had to make
// because the document does not hold them as they read (escapes decoded,
// bytes repaired, texts put together); the résumé's texts are views into
// the two. It also holds the résumé's lists of texts, each in one piece. A
// kept text or list stays where it is for as long as the store lives.
// A store is filled by one thread at a time.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "resume/document.h"

namespace vitae {

// The texts and lists of texts made for one document.
class TextPart {
 public:
  // A part for texts of `document`, which must outlive it.
  explicit TextPart(std::string_view document) : document_(document) {}
  TextPart(const TextPart&) = delete;
  TextPart& operator=(const TextPart&) = delete;
  // A moved part keeps every text and list where it was.
  TextPart(TextPart&&) = default;

  // A view of `text` that lives as long as the part: `text` itself when it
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

  // A copy of `texts` (views that already live as long as the part) that
  // lives as long as the part; empty for an empty list.
  std::span<const std::string_view> keepList(
      std::span<const std::string_view> texts);

 private:
  std::string_view keepCopy(std::string_view text);

  std::string_view document_;
  // A deque never moves its elements, not even when it is moved itself,
  // so views of short texts held inside their string stay valid.
  std::deque<std::string> made_;
  // Lists are laid end to end in blocks that never move; a list that does
  // not fit in what is left of the last block starts a new one.
  std::vector<std::unique_ptr<std::string_view[]>> list_blocks_;
  std::size_t block_size_ = 0;  // places in the last block
  std::size_t block_used_ = 0;  // of which taken
};

class TextStore {
 public:
  explicit TextStore(Document document)
      : document_(std::move(document)), made_(document_.bytes()) {}
  TextStore(const TextStore&) = delete;
  TextStore& operator=(const TextStore&) = delete;

  // The document, as given.
  std::string_view document() const { return document_.bytes(); }

  // Where decoding keeps what it makes; the store's texts live as long as
  // the store.
  TextPart& made() { return made_; }

 private:
  Document document_;
  TextPart made_;
};

}  // namespace vitae
