// Any: one JSON value held as decoded, for the fields of the résumé whose
// elements may be of any kind (keywords, courses, interests): null, a
// boolean, a number (double), a text, a list or an object (keys sorted,
// each once). Values are immutable once made; copies share their lists and
// objects, so they are cheap and safe to share between threads.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vitae {

class Any {
 public:
  enum class Kind { Null, Bool, Number, Text, List, Object };
  using List = std::vector<Any>;
  using Object = std::map<std::string, Any, std::less<>>;

  Any() = default;  // null
  Any(std::nullptr_t) {}
  Any(bool flag) : data_(flag) {}
  Any(double number) : data_(number) {}
  Any(int number) : data_(static_cast<double>(number)) {}
  Any(std::string text) : data_(std::move(text)) {}
  Any(const char* text) : data_(std::string(text)) {}
  Any(List list) : data_(std::make_shared<const List>(std::move(list))) {}
  Any(Object object)
      : data_(std::make_shared<const Object>(std::move(object))) {}

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool isNull() const { return kind() == Kind::Null; }

  // Accessors; each asserts the kind.
  bool asBool() const { return std::get<bool>(data_); }
  double asNumber() const { return std::get<double>(data_); }
  const std::string& asText() const { return std::get<std::string>(data_); }
  const List& asList() const { return *std::get<ListPtr>(data_); }
  const Object& asObject() const { return *std::get<ObjectPtr>(data_); }

 private:
  using ListPtr = std::shared_ptr<const List>;
  using ObjectPtr = std::shared_ptr<const Object>;
  std::variant<std::monostate, bool, double, std::string, ListPtr, ObjectPtr>
      data_;
};

}  // namespace vitae
