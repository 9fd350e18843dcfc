// The limits of one typesetting run unless its caller says otherwise: the
// command line, the service and the typesetting code all start from these.
#pragma once

#include <chrono>
#include <cstddef>

namespace vitae {

// How long one typesetting run may take.
constexpr std::chrono::seconds kDefaultTypesetTimeLimit{20};

// How much memory one typesetting command may take.
constexpr size_t kDefaultTypesetMemoryLimit = size_t{512} << 20;

}  // namespace vitae
