/*
 * Implements the functions that templates can call and the table that findBuiltin() searches by
 * name. Eager functions receive their operands as a span of values and return one value; an error
 * leaves them as an exception thrown by raise(). The comparison functions are built on lessThan()
 * and valuesEqual(), so the two decide together which kinds may be compared.
 */
#include "engine/builtins.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "engine/format.h"

namespace vitae::engine {
namespace {

using Args = std::span<const Value>;

// Being noreturn, it can end a branch of a function that must return a value.
[[noreturn]] void raise(const std::string& message) {
  throw std::runtime_error(message);
}

bool isBasic(const Value& v) {
  return v.kind() == Value::Kind::Bool || v.kind() == Value::Kind::Number ||
         v.kind() == Value::Kind::Text;
}

// lt's order: numbers by value, texts byte by byte; everything else is an
// error.
bool lessThan(const Value& a, const Value& b) {
  if (!isBasic(a) || !isBasic(b)) raise("invalid type for comparison");
  if (a.kind() != b.kind()) raise("incompatible types for comparison");
  switch (a.kind()) {
    case Value::Kind::Number:
      return a.asNumber() < b.asNumber();
    case Value::Kind::Text:
      return a.asText() < b.asText();
    // Two Bools get this far, being basic and of one kind, but they have no order.
    default:
      raise("invalid type for comparison");
  }
}

Value notFn(Args args) { return !isTrue(args[0]); }

// Compares the first operand with each later one and stops at the first match, so a later operand
// of another kind goes unnoticed: 1, 1, "x" gives true, while 1, "x", 1 raises.
Value eqFn(Args args) {
  if (args.size() < 2) raise("missing argument for comparison");
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (valuesEqual(args[0], args[i])) return true;
  }
  return false;
}

Value neFn(Args args) { return !valuesEqual(args[0], args[1]); }
Value ltFn(Args args) { return lessThan(args[0], args[1]); }
Value leFn(Args args) {
  // lessThan() runs first, so operands without an order, such as two Bools or two nulls, raise
  // here although valuesEqual() would accept them.
  return lessThan(args[0], args[1]) || valuesEqual(args[0], args[1]);
}
Value gtFn(Args args) { return !leFn(args).asBool(); }
Value geFn(Args args) { return !lessThan(args[0], args[1]); }

Value lenFn(Args args) {
  const Value& v = args[0];
  switch (v.kind()) {
    case Value::Kind::Text:
      // Counts bytes, not characters: "é" in UTF-8 has length 2.
      return static_cast<double>(v.asText().size());
    case Value::Kind::List:
      return static_cast<double>(v.asList().size());
    case Value::Kind::Map:
      return static_cast<double>(v.asMap().size());
    case Value::Kind::Null:
      raise("len of nil");
    default:
      raise("len of type " + typeName(v));
  }
}

// A list or text position: a whole number from 0 to the length, exclusive.
std::size_t position(const Value& index, std::size_t size) {
  if (index.isNull()) raise("cannot index slice/array with nil");
  // Comparing with the floor refuses 1.5, and NaN as well, since NaN is unequal to itself.
  if (index.kind() != Value::Kind::Number ||
      index.asNumber() != std::floor(index.asNumber())) {
    raise("cannot index slice/array with type " + typeName(index));
  }
  double x = index.asNumber();
  // Compared as doubles before the cast, because converting a negative or too large double to
  // size_t is undefined. With size 0 every index is refused.
  if (x < 0 || x >= static_cast<double>(size)) {
    raise("index out of range: " + toText(index));
  }
  return static_cast<std::size_t>(x);
}

// Applies the indexes from left to right, each to the result of the one before. Without any index
// the first operand comes back as it is.
Value indexFn(Args args) {
  Value item = args[0];
  if (item.isNull()) raise("index of untyped nil");
  for (std::size_t i = 1; i < args.size(); ++i) {
    const Value& index = args[i];
    switch (item.kind()) {
      case Value::Kind::List: {
        // The element lives inside `item`, so it is copied out first; assigning it directly could
        // release the list while it is being read.
        Value element = item.asList()[position(index, item.asList().size())];
        item = std::move(element);
        break;
      }
      case Value::Kind::Text: {
        std::string_view text = item.asText();
        // One byte as a number, so "abc" at 1 gives 98. The unsigned cast keeps bytes from 128 up
        // from turning negative.
        item = static_cast<double>(
            static_cast<unsigned char>(text[position(index, text.size())]));
        break;
      }
      case Value::Kind::Map: {
        if (index.kind() != Value::Kind::Text) {
          raise("value has type " + typeName(index) + "; should be text");
        }
        auto found = item.asMap().find(index.asText());
        // A missing key gives null, not an error; only a further index into that null raises.
        Value element = found == item.asMap().end() ? Value() : found->second;
        item = std::move(element);
        break;
      }
      case Value::Kind::Null:
        raise("index of nil pointer");
      default:
        raise("can't index item of type " + typeName(item));
    }
  }
  return item;
}

// What print shows of one operand: null as "<nil>", as Go's fmt does.
std::string operandText(const Value& v) {
  return v.isNull() ? "<nil>" : toText(v);
}

// Operands joined with a blank where neither neighbour is a text.
Value printFn(Args args) {
  std::string out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // A text on either side suppresses the blank: 1, 2, "a", 3 prints as "1 2a3".
    if (i > 0 && args[i - 1].kind() != Value::Kind::Text &&
        args[i].kind() != Value::Kind::Text) {
      out += ' ';
    }
    out += operandText(args[i]);
  }
  return out;
}

// Operands joined with blanks, then a line break.
Value printlnFn(Args args) {
  std::string out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out += ' ';
    out += operandText(args[i]);
  }
  return out + "\n";
}

Value printfFn(Args args) {
  if (args[0].kind() != Value::Kind::Text) {
    raise("format has type " + typeName(args[0]) + "; should be text");
  }
  return formatPrintf(args[0].asText(), args.subspan(1));
}

// The functions read args[0] and args[1] without checking, relying on the operand counts given
// here. "and" and "or" have no function, so the mode must be looked at before calling through the
// pointer.
constexpr Builtin kBuiltins[] = {
    {"and", 1, -1, Builtin::Mode::And, nullptr},
    {"eq", 1, -1, Builtin::Mode::Eager, eqFn},
    {"ge", 2, 2, Builtin::Mode::Eager, geFn},
    {"gt", 2, 2, Builtin::Mode::Eager, gtFn},
    {"index", 1, -1, Builtin::Mode::Eager, indexFn},
    {"le", 2, 2, Builtin::Mode::Eager, leFn},
    {"len", 1, 1, Builtin::Mode::Eager, lenFn},
    {"lt", 2, 2, Builtin::Mode::Eager, ltFn},
    {"ne", 2, 2, Builtin::Mode::Eager, neFn},
    {"not", 1, 1, Builtin::Mode::Eager, notFn},
    {"or", 1, -1, Builtin::Mode::Or, nullptr},
    {"print", 0, -1, Builtin::Mode::Eager, printFn},
    {"printf", 1, -1, Builtin::Mode::Eager, printfFn},
    {"println", 0, -1, Builtin::Mode::Eager, printlnFn},
};

}  // namespace

std::span<const Builtin> builtins() { return kBuiltins; }

// The pointer refers to the constant table and stays valid for the whole run; null means there is
// no such name.
const Builtin* findBuiltin(std::string_view name) {
  for (const Builtin& b : kBuiltins) {
    if (b.name == name) return &b;
  }
  return nullptr;
}

// The order of the tests matters: null is settled before the mixed-kind test, so null against 3 is
// false, while a list against 3 raises.
bool valuesEqual(const Value& a, const Value& b) {
  if (isBasic(a) && isBasic(b)) {
    if (a.kind() != b.kind()) raise("incompatible types for comparison");
    switch (a.kind()) {
      case Value::Kind::Bool:
        return a.asBool() == b.asBool();
      case Value::Kind::Number:
        return a.asNumber() == b.asNumber();
      default:
        return a.asText() == b.asText();
    }
  }
  // Null compares with anything and equals only null.
  if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
  if (isBasic(a) || isBasic(b)) raise("incompatible types for comparison");
  if (a.kind() != b.kind()) {
    raise("non-comparable types " + typeName(a) + " and " + typeName(b));
  }
  // Two non-null values of the same non-basic kind end here, so even a list compared with itself
  // raises.
  raise("non-comparable type " + typeName(a));
}
}  // namespace vitae::engine
