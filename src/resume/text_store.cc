/*
 * Copies texts and lists into storage that stays put, so that the views handed out hold for the
 * part's life.
 */
#include "resume/text_store.h"

#include <algorithm>

namespace vitae {

std::string_view TextPart::keepCopy(std::string_view text) {
  if (text.empty()) return {};
  return made_.emplace_back(text);
}

std::span<const std::string_view> TextPart::keepList(
    std::span<const std::string_view> texts) {
  if (texts.empty()) return {};
  // Blocks of 4 KB, the last one partly unused.
  constexpr std::size_t kBlock = 256;
  // What is left of the last block is given up: with 250 of 256 places taken, a list of 10 starts
  // a new block.
  if (texts.size() > block_size_ - block_used_) {
    block_size_ = std::max(kBlock, texts.size());
    block_used_ = 0;
    list_blocks_.push_back(std::make_unique<std::string_view[]>(block_size_));
  }
  std::string_view* at = list_blocks_.back().get() + block_used_;
  std::copy(texts.begin(), texts.end(), at);
  block_used_ += texts.size();
  return {at, texts.size()};
}

}  // namespace vitae
