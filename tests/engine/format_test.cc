/*
 * Runs formatPrintf over one table of rows, each holding a format, its argument values and the
 * exact text wanted. Mistakes in a format, such as a wrong type, a missing argument or an extra
 * one, are compared as ordinary output, because they show up inside the returned string and not as
 * a separate error.
 */
#include "engine/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vitae::engine {
namespace {

TEST(FormatTest, GoVerbs) {
  struct Case {
    std::string_view format;
    std::vector<Value> args;
    std::string want;
  };
  // Numbers name themselves float64 even when built from an int, so %z of 1 gives %!z(float64=1);
  // %d takes a whole number but refuses 2.5. A sign counts in the width: %05d of -42 is -0042,
  // five characters. The width of %99999d is cut, leaving 999 spaces and the digit, 1000
  // characters.
  const Case cases[] = {
      {"", {}, ""},
      {"plain 100%%", {}, "plain 100%"},
      {"%v %v %v %v",
       {Value("s"), Value(2.5), Value(true), Value()},
       "s 2.5 true <nil>"},
      {"%v", {Value(List{Value(1), Value("a")})}, "[1 a]"},
      {"%s|%5s|%-5s|%.2s",
       {Value("ab"), Value("ab"), Value("ab"), Value("abc")},
       "ab|   ab|ab   |ab"},
      {"%d|%5d|%-5d|%05d|%+d|% d",
       {Value(42), Value(42), Value(42), Value(-42), Value(7), Value(7)},
       "42|   42|42   |-0042|+7| 7"},
      {"%x %X %x", {Value(255), Value(255), Value("hi")}, "ff FF 6869"},
      {"%f %.2f %8.3f %e %g %g",
       {Value(0.5), Value(3.14159), Value(2.5), Value(1234.5678), Value(1e6),
        Value(0.1)},
       "0.500000 3.14    2.500 1.234568e+03 1e+06 0.1"},
      {"%.1f",
       {Value(std::ldexp(1.0, 100))},
       "1267650600228229401496703205376.0"},
      {"%t %q %c",
       {Value(false), Value("a\"b\n"), Value(0x263A)},
       "false \"a\\\"b\\n\" \xe2\x98\xba"},
      {"%d", {Value(2.5)}, "%!d(float64=2.5)"},
      {"%d %s", {Value("x"), Value(true)}, "%!d(string=x) %!s(bool=true)"},
      {"%s %d", {Value(), Value()}, "%!s(<nil>) %!d(<nil>)"},
      {"%s %s", {Value("a")}, "a %!s(MISSING)"},
      {"%s", {Value("a"), Value(1), Value()}, "a%!(EXTRA float64=1, <nil>)"},
      {"tail %", {}, "tail %!(NOVERB)"},
      {"%z", {Value(1)}, "%!z(float64=1)"},
      {"%99999d", {Value(1)}, std::string(999, ' ') + "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(formatPrintf(c.format, c.args), c.want);
  }
}

}  // namespace
}  // namespace vitae::engine
