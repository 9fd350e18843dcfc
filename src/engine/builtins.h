// The built-in template functions (not, and, or, eq, ne, lt, le, gt, ge,
// len, index, print, printf, println), one small function each, found by
// name in a table. A built-in reports a failure by throwing
// std::runtime_error; the executor turns it into an execution error naming
// the function, as it does for the caller's functions.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "engine/value.h"

namespace vitae::engine {

struct Builtin {
  // and/or evaluate their arguments themselves, one by one, and stop at the
  // first that decides the result; the others get every argument evaluated.
  enum class Mode { Eager, And, Or };

  std::string_view name;
  int min_args;
  int max_args;  // -1: no upper bound
  Mode mode;
  Value (*call)(std::span<const Value> args);  // null for And and Or
};

// The built-in called `name`, or nullptr.
const Builtin* findBuiltin(std::string_view name);

// Every built-in, in the table's order.
std::span<const Builtin> builtins();

// Equality as eq has it: texts, numbers and booleans compare by value; null
// may be compared with anything and equals only null; a text, number or
// boolean compared with a value of another kind is an error, as is comparing
// two lists, maps, records or functions. Throws std::runtime_error on
// error.
bool valuesEqual(const Value& a, const Value& b);

}  // namespace vitae::engine
