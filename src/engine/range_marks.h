// Which ranges of a template may run their iterations apart: those where no
// iteration can change what a later one does. An iteration ties itself to
// the next by a break that ends the range, or by assigning a variable
// ("$x = ...", "range $i = ..."), which may outlive it; declaring one
// (":=") does not, as it lives only to the end of the iteration. A
// template called inside sees none of the caller's variables and cannot
// break the caller's range, so its body never ties iterations.
#pragma once

#include "engine/node.h"

namespace vitae::engine {

// Sets iterations_apart on every range under `node`.
void markApartRanges(Node& node);

}  // namespace vitae::engine
