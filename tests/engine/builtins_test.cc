/*
 * Tests the template built-ins directly, without parsing or executing a template. One table looks
 * each function up with findBuiltin, calls it through a helper that turns results and raised
 * errors alike into text, and compares that text. A second table checks the argument bounds stored
 * beside each function. The helper does not apply those bounds, so a function called here sees
 * exactly the arguments of its case.
 */
#include "engine/builtins.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vitae::engine {
namespace {

// Calls the built-in `name`; returns its result as text, or "error: " and
// the message it raised.
std::string call(std::string_view name, std::vector<Value> args) {
  // The lookup has three outcomes: an unknown name, a known name with a null call pointer, as for
  // "and", and a callable function. The first two get texts of their own so that the table can
  // expect them.
  const Builtin* b = findBuiltin(name);
  if (b == nullptr) return "no such built-in";
  if (b->call == nullptr) return "evaluated by the executor";
  try {
    return toText(b->call(args));
  } catch (const std::runtime_error& e) {
    // The prefix keeps a raised message apart from a result with the same words. Only
    // std::runtime_error is turned into text; another exception type would fail the test.
    return std::string("error: ") + e.what();
  }
}

TEST(BuiltinsTest, Table) {
  struct Case {
    std::string_view name;
    std::vector<Value> args;
    std::string_view want;
  };
  const Value list(List{Value("a"), Value("b")});
  const Value map(Map{{"k", Value(1)}});
  // Some results need care. "eq" compares the first argument with each later one, so 1, 2, 1 is
  // true. "len" counts bytes: "h\xc3\xa9" is two characters but 3 bytes. "index" on text gives the
  // byte's number, 97 for 'a'. "print" puts a space only between neighbours that are both not
  // text: a, 1, 2, b, nil gives "a1 2b<nil>".
  const Case cases[] = {
      {"not", {Value(0)}, "true"},
      {"not", {Value("x")}, "false"},
      {"eq", {Value("a"), Value("a")}, "true"},
      {"eq", {Value(1), Value(2), Value(1)}, "true"},
      {"eq", {Value(true), Value(false)}, "false"},
      {"eq", {Value(), Value()}, "true"},
      {"eq", {Value(), Value("a")}, "false"},
      {"eq", {Value(), list}, "false"},
      {"eq", {Value(1)}, "error: missing argument for comparison"},
      {"eq",
       {Value(1), Value("1")},
       "error: incompatible types for comparison"},
      {"eq", {Value("a"), list}, "error: incompatible types for comparison"},
      {"eq", {list, list}, "error: non-comparable type list"},
      {"eq", {list, map}, "error: non-comparable types list and map"},
      {"ne", {Value("a"), Value("b")}, "true"},
      {"lt", {Value(1), Value(2)}, "true"},
      {"lt", {Value("b"), Value("a")}, "false"},
      {"lt", {Value(true), Value(false)}, "error: invalid type for comparison"},
      {"lt", {Value(), Value(1)}, "error: invalid type for comparison"},
      {"lt",
       {Value(1), Value("a")},
       "error: incompatible types for comparison"},
      {"le", {Value(2), Value(2)}, "true"},
      {"gt", {Value(3), Value(2)}, "true"},
      {"gt", {Value(2), Value(2)}, "false"},
      {"ge", {Value("a"), Value("a")}, "true"},
      {"len", {list}, "2"},
      {"len", {map}, "1"},
      {"len", {Value("h\xc3\xa9")}, "3"},
      {"len", {Value(1)}, "error: len of type number"},
      {"len", {Value()}, "error: len of nil"},
      {"index", {list, Value(1)}, "b"},
      {"index", {list}, "[a b]"},
      {"index", {map, Value("k")}, "1"},
      {"index", {map, Value("nope")}, "<no value>"},
      {"index", {Value("abc"), Value(0)}, "97"},
      {"index", {list, Value(2)}, "error: index out of range: 2"},
      {"index", {list, Value(-1)}, "error: index out of range: -1"},
      {"index",
       {list, Value(0.5)},
       "error: cannot index slice/array with type number"},
      {"index", {list, Value()}, "error: cannot index slice/array with nil"},
      {"index",
       {map, Value(1)},
       "error: value has type number; should be text"},
      {"index", {Value(), Value(1)}, "error: index of untyped nil"},
      {"index",
       {Value(List{Value()}), Value(0), Value(0)},
       "error: index of nil pointer"},
      {"index",
       {Value(true), Value(0)},
       "error: can't index item of type bool"},
      {"print",
       {Value("a"), Value(1), Value(2), Value("b"), Value()},
       "a1 2b<nil>"},
      {"println", {Value("a"), Value(1)}, "a 1\n"},
      {"printf", {Value("%s=%v"), Value("k"), list}, "k=[a b]"},
      {"printf", {Value(1)}, "error: format has type number; should be text"},
      {"and", {Value(1)}, "evaluated by the executor"},
      {"slice", {}, "no such built-in"},
  };
  for (const Case& c : cases) {
    // The trace shows just the name and argument count; for cases that share both, the compared
    // texts tell which one failed.
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.args.size()));
    EXPECT_EQ(call(c.name, c.args), c.want);
  }
}

// A maximum of -1 means no upper bound, as for "print", which the table above calls with five
// arguments.
TEST(BuiltinsTest, ArityBounds) {
  struct Case {
    std::string_view name;
    int min_args;
    int max_args;
  };
  const Case cases[] = {
      {"and", 1, -1},    {"or", 1, -1},      {"not", 1, 1},    {"eq", 1, -1},
      {"ne", 2, 2},      {"lt", 2, 2},       {"le", 2, 2},     {"gt", 2, 2},
      {"ge", 2, 2},      {"len", 1, 1},      {"index", 1, -1}, {"print", 0, -1},
      {"printf", 1, -1}, {"println", 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Builtin* b = findBuiltin(c.name);
    // Must be fatal, since the lines below read through the pointer.
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->min_args, c.min_args);
    EXPECT_EQ(b->max_args, c.max_args);
  }
}

}  // namespace
}  // namespace vitae::engine
