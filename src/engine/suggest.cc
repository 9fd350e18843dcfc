/*
 * Scores known names against the misspelt one with a table of edit distances and keeps the nearest
 * within a small allowance, which is then worded as a hint for an error message. An empty view
 * means no match throughout.
 */
#include "engine/suggest.h"

#include <algorithm>
#include <string>
#include <vector>

namespace vitae::engine {
namespace {

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Edits from a to b, letter case aside, counting a swap of neighbours as
// one (optimal string alignment).
std::size_t editDistance(std::string_view a, std::string_view b) {
  // d[i][j] is the distance between the first i characters of a and the first j of b.
  std::vector<std::vector<std::size_t>> d(a.size() + 1,
                                          std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                          d[i - 1][j - 1] + cost});
      // For "naem" and "name", i = j = 4 gives d[2][2] + 1 = 1, where two replacements would cost
      // 2.
      if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) &&
          lower(a[i - 2]) == lower(b[j - 1])) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::string_view closestName(std::string_view name,
                             std::span<const std::string_view> known) {
  // Names far longer than any known one are not slips; the bound also
  // keeps the table small.
  constexpr std::size_t kLongest = 64;
  if (name.empty() || name.size() > kLongest) return {};
  std::size_t allowed = name.size() <= 4 ? 1 : 2;
  std::string_view best;
  // Starting one above the allowance lets the strict comparison below both enforce the limit and
  // keep the earlier of equals.
  std::size_t best_distance = allowed + 1;
  for (std::string_view candidate : known) {
    // A name differing only in letter case is not skipped here and scores 0.
    if (candidate == name || candidate.size() > kLongest) continue;
    std::size_t distance = editDistance(name, candidate);
    if (distance < best_distance) {
      best = candidate;
      best_distance = distance;
    }
  }
  return best;
}

std::string didYouMean(std::string_view name,
                       std::span<const std::string_view> known) {
  std::string_view closest = closestName(name, known);
  if (closest.empty()) return "";
  return " (did you mean " + std::string(closest) + "?)";
}

}  // namespace vitae::engine
