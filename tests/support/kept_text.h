// Texts for résumé records that tests make by hand: a record views its
// texts, so a text made on the fly must be kept somewhere that outlives it.
#pragma once

#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vitae {

// A view of a copy of `text` that lives until the test program ends.
inline std::string_view keptText(std::string text) {
  static std::mutex guard;
  static std::deque<std::string> kept;
  std::lock_guard lock(guard);
  return kept.emplace_back(std::move(text));
}

// A list of views of copies of `texts` that lives until the test program
// ends.
inline std::span<const std::string_view> keptTexts(
    const std::vector<std::string>& texts) {
  static std::mutex guard;
  static std::deque<std::vector<std::string_view>> kept;
  std::vector<std::string_view> views;
  for (const std::string& text : texts) views.push_back(keptText(text));
  std::lock_guard lock(guard);
  return kept.emplace_back(std::move(views));
}

// The texts of a list, as a vector that tests can compare.
inline std::vector<std::string_view> textsOf(
    std::span<const std::string_view> texts) {
  return {texts.begin(), texts.end()};
}

}  // namespace vitae
