// A test-only, unambiguous rendering of engine values, so that tests can
// compare whole values as text: texts quoted, numbers shortest, maps and
// lists in brackets, records by type name.
#pragma once

#include <charconv>
#include <string>

#include "engine/value.h"
#include "resume/any.h"

namespace vitae {

inline std::string describeValue(const engine::Value& value) {
  using Kind = engine::Value::Kind;
  switch (value.kind()) {
    case Kind::Null:
      return "null";
    case Kind::Bool:
      return value.asBool() ? "true" : "false";
    case Kind::Number: {
      char buffer[32];
      auto end =
          std::to_chars(buffer, buffer + sizeof buffer, value.asNumber()).ptr;
      return std::string(buffer, end);
    }
    case Kind::Text:
      return "\"" + std::string(value.asText()) + "\"";
    case Kind::List: {
      std::string text = "[";
      for (const engine::Value& item : value.asList()) {
        if (text.size() > 1) text += ", ";
        text += describeValue(item);
      }
      return text + "]";
    }
    case Kind::Map: {
      std::string text = "{";
      for (const auto& [key, item] : value.asMap()) {
        if (text.size() > 1) text += ", ";
        text += key + ": " + describeValue(item);
      }
      return text + "}";
    }
    case Kind::Record:
      return "<" + std::string(value.recordType()->name) + ">";
    case Kind::Function:
      return "<function>";
  }
  return "?";
}

// The same rendering for a JSON value as the résumé holds it.
inline std::string describeValue(const Any& value) {
  switch (value.kind()) {
    case Any::Kind::Null:
      return describeValue(engine::Value());
    case Any::Kind::Bool:
      return describeValue(engine::Value(value.asBool()));
    case Any::Kind::Number:
      return describeValue(engine::Value(value.asNumber()));
    case Any::Kind::Text:
      return describeValue(engine::Value(value.asText()));
    case Any::Kind::List: {
      std::string text = "[";
      for (const Any& item : value.asList()) {
        if (text.size() > 1) text += ", ";
        text += describeValue(item);
      }
      return text + "]";
    }
    case Any::Kind::Object: {
      std::string text = "{";
      for (const auto& [key, item] : value.asObject()) {
        if (text.size() > 1) text += ", ";
        text += key + ": " + describeValue(item);
      }
      return text + "}";
    }
  }
  return "?";
}

}  // namespace vitae
