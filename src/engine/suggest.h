// "Did you mean": the known name that a misspelt one was most likely meant
// as, for the messages that name a field or function a template lacks.
#pragma once

#include <span>
#include <string_view>

namespace vitae::engine {

// The name of `known` closest to `name` by edits (insertions, removals,
// replacements and swaps of neighbours, ignoring ASCII letter case), when
// it is close enough to be a likely slip: one edit for names of up to
// four letters, two for longer ones, and any name equal but for letter
// case. The earliest of equally close names wins; "" when none is close.
std::string_view closestName(std::string_view name,
                             std::span<const std::string_view> known);

// " (did you mean <closest>?)", or "" when closestName() finds none.
std::string didYouMean(std::string_view name,
                       std::span<const std::string_view> known);

}  // namespace vitae::engine
