// printf's formatting: a subset of Go's fmt verbs over template values.
// Verbs: %v %s %q %d %f %F %e %E %g %G %t %x %X %c and %%, with the flags
// "-", "+", " ", "0", a width and a precision. Mistakes are shown in the
// output as Go shows them ("%!d(text=x)", "%!v(MISSING)", "%!(EXTRA ...)")
// rather than raised.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "engine/value.h"

namespace vitae::engine {

std::string formatPrintf(std::string_view format, std::span<const Value> args);

}  // namespace vitae::engine
