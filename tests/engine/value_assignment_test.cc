/*
 * Assigns to a Value a part of its own contents, first a list element read straight from it and
 * then a copied map entry, and checks that the part survives.
 */
#include <gtest/gtest.h>

#include "engine/value.h"

namespace vitae::engine {
namespace {

TEST(ValueAssignmentTest, AssigningAPartOfItselfKeepsThePart) {
  const std::string text(64, 'x');  // long enough to live on the heap
  Value v(List{Value(text), Value(2.0)});
  v = v.asList()[0];
  ASSERT_EQ(v.kind(), Value::Kind::Text);
  EXPECT_EQ(v.asText(), text);

  Value m(Map{{"k", Value(List{Value(text)})}});
  m = Value(m.asMap().at("k"));
  ASSERT_EQ(m.kind(), Value::Kind::List);
  EXPECT_EQ(m.asList()[0].asText(), text);
}

}  // namespace
}  // namespace vitae::engine
