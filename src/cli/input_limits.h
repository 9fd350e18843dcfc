// How much a one-shot run reads, and how soon it stops reading input that
// cannot be JSON: a run on /dev/zero or on a stream that never ends must
// fail with a message, not read until memory runs out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vitae {

// The default of -max-input: hundreds of times the longest résumé, and
// about 90,000 positions of a generated one.
inline constexpr std::size_t kDefaultMaxInput = std::size_t{64} << 20;

// The failure of input named `name` that passes `limit` bytes, like
// "read big.json: larger than the limit of 64MiB (-max-input)".
Error inputTooLarge(std::string_view name, std::size_t limit);

// What the start of an input shows: only white space so far, a byte that
// can begin a JSON document, or one that no JSON document begins with.
enum class JsonStart { Undecided, Possible, Impossible };

// Looks at `read`, the input read so far, past the first `looked` bytes,
// which earlier calls found to be white space; moves `looked` on.
JsonStart jsonStart(std::string_view read, std::size_t& looked);

// A size as -max-input takes it: "64MiB", "512KiB" or "1000".
std::string sizeText(std::size_t bytes);

}  // namespace vitae
