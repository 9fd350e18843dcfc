#include "engine/value.h"

#include <charconv>
#include <cmath>
#include <variant>
#include <vector>

namespace vitae::engine {
namespace {

void appendNumber(std::string& out, double d) {
  if (std::isnan(d)) {
    out += "NaN";
  } else if (std::isinf(d)) {
    out += d > 0 ? "+Inf" : "-Inf";
  } else {
    char buf[32];
    std::to_chars_result r =
        std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general);
    out.append(buf, r.ptr);
  }
}

// A value that holds no other value. Inside a list or map null shows as
// "<nil>", at the top as "<no value>", as Go's templates print them.
void appendScalar(std::string& out, const Value& value, bool nested) {
  switch (value.kind()) {
    case Value::Kind::Null:
      out += nested ? "<nil>" : "<no value>";
      break;
    case Value::Kind::Bool:
      out += value.asBool() ? "true" : "false";
      break;
    case Value::Kind::Number:
      appendNumber(out, value.asNumber());
      break;
    case Value::Kind::Text:
      out += value.asText();
      break;
    case Value::Kind::Record:
      out += '{';
      out += value.recordType()->name;
      out += '}';
      break;
    case Value::Kind::Function:
      out += "<func>";
      break;
    case Value::Kind::List:
    case Value::Kind::Map:
      break;
  }
}

}  // namespace

void Value::wrongKind() {
  // What std::get raises for a wrong alternative, as these accessors
  // always have.
  std::variant<std::monostate, bool> probe;
  (void)std::get<bool>(probe);
  throw std::bad_variant_access();
}

bool isTrue(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Null:
      return false;
    case Value::Kind::Bool:
      return value.asBool();
    case Value::Kind::Number:
      return value.asNumber() != 0;  // NaN is true, as in Go
    case Value::Kind::Text:
      return !value.asText().empty();
    case Value::Kind::List:
      return !value.asList().empty();
    case Value::Kind::Map:
      return !value.asMap().empty();
    case Value::Kind::Record:
    case Value::Kind::Function:
      return true;
  }
  return false;
}

// Lists and maps are walked with an explicit stack rather than by
// recursion, so that data nested however deeply cannot exhaust the stack.
std::string toText(const Value& value) {
  struct Frame {
    const List* list = nullptr;
    const Map* map = nullptr;
    std::size_t index = 0;
    Map::const_iterator it;
  };
  std::string out;
  std::vector<Frame> stack;
  const Value* current = &value;
  for (;;) {
    if (current != nullptr) {
      if (current->kind() == Value::Kind::List) {
        out += '[';
        stack.push_back(Frame{&current->asList(), nullptr, 0, {}});
      } else if (current->kind() == Value::Kind::Map) {
        out += "map[";
        const Map& map = current->asMap();
        stack.push_back(Frame{nullptr, &map, 0, map.begin()});
      } else {
        appendScalar(out, *current, !stack.empty());
      }
      current = nullptr;
    }
    if (stack.empty()) return out;
    Frame& frame = stack.back();
    if (frame.list != nullptr ? frame.index == frame.list->size()
                              : frame.it == frame.map->end()) {
      out += ']';
      stack.pop_back();
      continue;
    }
    if (frame.index > 0) out += ' ';
    if (frame.list != nullptr) {
      current = &(*frame.list)[frame.index];
    } else {
      out += frame.it->first;
      out += ':';
      current = &frame.it->second;
      ++frame.it;
    }
    ++frame.index;
  }
}

std::string typeName(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null:
      return "nil";
    case Value::Kind::Bool:
      return "bool";
    case Value::Kind::Number:
      return "number";
    case Value::Kind::Text:
      return "text";
    case Value::Kind::List:
      return "list";
    case Value::Kind::Map:
      return "map";
    case Value::Kind::Record:
      return std::string(v.recordType()->name);
    case Value::Kind::Function:
      return "function";
  }
  return "value";
}

}  // namespace vitae::engine
