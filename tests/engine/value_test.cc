/*
 * Pins down how a Value prints, when it counts as true, and how text views and records behave
 * beside plain values. The printing and truth tests each run a table of values against expected
 * results. Point serves as the sample record: its recordTypeOf specialization supplies the name
 * and the field lookup that a Value needs to work with an otherwise untyped pointer.
 */
#include "engine/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace vitae::engine {
namespace {

struct Point {
  double x = 0;
};

}  // namespace

// Stands outside the unnamed namespace because a specialization must be declared in a namespace
// enclosing its template, and ahead of the tests because it must be seen before its first use.
template <>
const RecordType& recordTypeOf<Point>() {
  // Static because callers receive a reference, which has to outlast the call.
  static const RecordType type{
      "Point",
      [](const std::shared_ptr<const void>& self,
         std::string_view field) -> std::optional<Value> {
        if (field == "X") return static_cast<const Point*>(self.get())->x;
        return std::nullopt;
      }};
  return type;
}

namespace {

TEST(ValueTest, PrintsLikeGo) {
  struct Case {
    Value value;
    std::string want;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // An empty Value prints <no value> on its own but <nil> inside a list. Map keys come out sorted,
  // so b and a print as map[a:x b:2]. Numbers turn to exponents between 123456 and 1e+06, and
  // between 0.0001 and 1e-05.
  const Case cases[] = {
      {Value(), "<no value>"},
      {Value(true), "true"},
      {Value(false), "false"},
      {Value(2020), "2020"},
      {Value(2.5), "2.5"},
      {Value(0.0001), "0.0001"},
      {Value(123456.0), "123456"},
      {Value(1e6), "1e+06"},
      {Value(1234567.0), "1.234567e+06"},
      {Value(1e-5), "1e-05"},
      {Value(0.1 + 0.2), "0.30000000000000004"},
      {Value(-0.0), "-0"},
      {Value(5e-324), "5e-324"},
      {Value(std::nan("")), "NaN"},
      {Value(inf), "+Inf"},
      {Value(-inf), "-Inf"},
      {Value("text as is <&>"), "text as is <&>"},
      {Value(""), ""},
      {Value(List{}), "[]"},
      {Value(List{Value("a"), Value("b")}), "[a b]"},
      {Value(List{Value(1), Value(), Value(true)}), "[1 <nil> true]"},
      {Value(List{Value(List{Value("x")}), Value(Map{})}), "[[x] map[]]"},
      {Value(Map{{"b", Value(2)}, {"a", Value("x")}}), "map[a:x b:2]"},
      {Value(Map{{"k", Value(List{Value(1), Value(2)})}}), "map[k:[1 2]]"},
      {Value::record(std::make_shared<const Point>()), "{Point}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(toText(c.value), c.want);
  }
}

TEST(ValueTest, TruthFollowsGo) {
  struct Case {
    Value value;
    bool want;
  };
  // Emptiness decides for texts, lists and maps, not what they hold: a single space or a list of
  // one nil is true. NaN is true because it is not zero.
  const Case cases[] = {
      {Value(), false},
      {Value(false), false},
      {Value(true), true},
      {Value(0), false},
      {Value(-0.0), false},
      {Value(0.5), true},
      {Value(std::nan("")), true},
      {Value(""), false},
      {Value(" "), true},
      {Value(List{}), false},
      {Value(List{Value()}), true},
      {Value(Map{}), false},
      {Value(Map{{"a", Value()}}), true},
      {Value::record(std::make_shared<const Point>()), true},
      {Value(Function{}), true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(isTrue(cases[i].value), cases[i].want);
  }
}

TEST(ValueTest, TextViewsActAsTexts) {
  auto owner = std::make_shared<const std::string>("viewed text");
  const Value views[] = {
      Value::textIn(owner, *owner),
      Value::textIn(owner, std::string_view(*owner).substr(0, 0))};
  const Value owned[] = {Value("viewed text"), Value("")};
  for (std::size_t i = 0; i < std::size(views); ++i) {
    SCOPED_TRACE(toText(owned[i]));
    EXPECT_EQ(views[i].kind(), Value::Kind::Text);
    EXPECT_EQ(views[i].asText(), owned[i].asText());
    EXPECT_EQ(toText(views[i]), toText(owned[i]));
    EXPECT_EQ(toText(Value(List{views[i]})), toText(Value(List{owned[i]})));
    EXPECT_EQ(isTrue(views[i]), isTrue(owned[i]));
    EXPECT_EQ(typeName(views[i]), "text");
  }
  // Equal addresses show that the view still points into the owner's characters instead of a copy.
  EXPECT_EQ(views[0].asText().data(), owner->data());
}

TEST(ValueTest, DeeplyNestedListPrintsWithoutRecursion) {
  Value v("x");
  constexpr int kDepth = 100000;
  for (int i = 0; i < kDepth; ++i) v = Value(List{v});
  std::string text = toText(v);
  EXPECT_EQ(text, std::string(kDepth, '[') + "x" + std::string(kDepth, ']'));
  // Dismantle from the top so that destruction does not recurse either.
  while (v.kind() == Value::Kind::List) {
    // The next level is copied out before v is overwritten, so the value assigned does not lie
    // inside the one being replaced.
    Value inner = v.asList()[0];
    v = inner;
  }
}

TEST(ValueTest, RecordFieldsReadThroughTheirType) {
  auto point = std::make_shared<const Point>(Point{3});
  Value v = Value::record(point);
  ASSERT_TRUE(v.field("X").has_value());
  EXPECT_EQ(v.field("X")->asNumber(), 3);
  EXPECT_FALSE(v.field("Y").has_value());
  // The record hands back the very pointer it was made from, not a copy of the Point.
  EXPECT_EQ(v.as<Point>(), point);
  EXPECT_EQ(v.recordType()->name, "Point");
  // Asking a number for a field gives an empty answer, not a failure.
  EXPECT_FALSE(Value(1).field("X").has_value());
}

}  // namespace
}  // namespace vitae::engine
