// Value: what templates see. A value is null, a boolean, a number (double),
// a text, a list, a map (text keys, sorted), a record or a function.
// Records refer to C++ objects owned elsewhere (a record value keeps its
// owner alive through an aliasing shared_ptr), so a document reaches a
// template without being copied, and functions get the typed object back
// with as<T>(). A text may likewise be a view of a text owned elsewhere
// (textIn), so reading a field copies no characters. Values are immutable
// once made and safe to share between threads.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vitae::engine {

class Value;
using List = std::vector<Value>;
using Map = std::map<std::string, Value, std::less<>>;

// Describes one C++ record type to the engine: its name for messages and
// how to read a field or a zero-argument accessor by name.
struct RecordType {
  std::string_view name;
  // Returns the field `field` of the record at `self`, or nullopt when the
  // record has no field or accessor of that name. `self` points at an object
  // of this type.
  std::optional<Value> (*field)(const std::shared_ptr<const void>& self,
                                std::string_view field);
  // Optional, both or neither: a type whose fields are known in advance
  // lets the engine resolve a name once and read by number afterwards.
  // slotOf returns the number of the field `field` (-1 when there is
  // none); fieldAt(self, slotOf(name)) must give what field(self, name)
  // gives.
  int (*slotOf)(std::string_view field) = nullptr;
  Value (*fieldAt)(const std::shared_ptr<const void>& self, int slot) = nullptr;
};

// The RecordType of T. Each record module defines the specialisations for
// its own types.
template <class T>
const RecordType& recordTypeOf();

// A template function: called with the evaluated arguments, returns one
// value. It raises a failure by throwing an exception derived from
// std::exception; the engine reports it as an execution error naming the
// function, with what() as the function's own message.
struct Function {
  // Number of arguments; -1 accepts any number.
  int arity = -1;
  std::function<Value(std::span<const Value> args)> call;
};

// The table of functions a template may call, by exact name.
using FuncMap = std::map<std::string, Function, std::less<>>;

class Value {
 public:
  enum class Kind { Null, Bool, Number, Text, List, Map, Record, Function };

  Value() = default;  // null
  Value(const Value&) = default;
  Value(Value&&) noexcept = default;
  // Safe when `other` lives inside this value (v = v.asList()[0]): the copy
  // is taken before the old contents are released.
  Value& operator=(const Value& other) {
    auto copy = other.data_;
    data_ = std::move(copy);
    return *this;
  }
  Value& operator=(Value&& other) noexcept {
    // A null value holds nothing that `other` could live in.
    if (data_.index() == 0) {
      data_ = std::move(other.data_);
      return *this;
    }
    auto moved = std::move(other.data_);
    data_ = std::move(moved);
    return *this;
  }
  Value(std::nullptr_t) {}
  Value(bool b) : data_(b) {}
  Value(double d) : data_(d) {}
  Value(int i) : data_(static_cast<double>(i)) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(std::string_view s) : data_(std::string(s)) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(List list) : data_(std::make_shared<const List>(std::move(list))) {}
  Value(Map map) : data_(std::make_shared<const Map>(std::move(map))) {}
  Value(Function f) : data_(std::make_shared<const Function>(std::move(f))) {}

  // A record value for the object `object` of type T.
  template <class T>
  static Value record(std::shared_ptr<const T> object) {
    Value v;
    v.data_ = RecordRef{std::move(object), &recordTypeOf<T>()};
    return v;
  }
  // A record value for `member`, a sub-object of what `owner` keeps alive.
  template <class T, class Owner>
  static Value recordIn(const std::shared_ptr<Owner>& owner, const T& member) {
    return record(std::shared_ptr<const T>(owner, &member));
  }
  // A text value that views `text`, which `owner` keeps alive and which
  // must not change while any copy of the value exists.
  template <class Owner>
  static Value textIn(const std::shared_ptr<Owner>& owner,
                      std::string_view text) {
    Value v;
    v.data_ = TextRef{owner, text};
    return v;
  }

  Kind kind() const {
    std::size_t index = data_.index();
    return index == kTextRefIndex ? Kind::Text : static_cast<Kind>(index);
  }
  bool isNull() const { return kind() == Kind::Null; }

  // Accessors; each asserts the kind.
  bool asBool() const { return std::get<bool>(data_); }
  double asNumber() const { return std::get<double>(data_); }
  std::string_view asText() const {
    if (const TextRef* ref = std::get_if<TextRef>(&data_)) return ref->text;
    return std::get<std::string>(data_);
  }
  const List& asList() const { return *std::get<ListPtr>(data_); }
  const Map& asMap() const { return *std::get<MapPtr>(data_); }
  const Function& asFunction() const { return *std::get<FunctionPtr>(data_); }

  // The record's object when this is a record of type T, else nullptr.
  template <class T>
  std::shared_ptr<const T> as() const {
    const RecordRef* ref = std::get_if<RecordRef>(&data_);
    if (ref == nullptr || ref->type != &recordTypeOf<T>()) return nullptr;
    return std::static_pointer_cast<const T>(ref->object);
  }
  // The record's type, or nullptr when this is not a record.
  const RecordType* recordType() const {
    const RecordRef* ref = std::get_if<RecordRef>(&data_);
    return ref ? ref->type : nullptr;
  }
  // The field `name` of a record, or nullopt when this is not a record or
  // the record has no such field.
  std::optional<Value> field(std::string_view name) const {
    const RecordRef* ref = std::get_if<RecordRef>(&data_);
    if (ref == nullptr) return std::nullopt;
    return ref->type->field(ref->object, name);
  }
  // The field numbered `slot` (RecordType::slotOf) of a record whose type
  // has numbered fields.
  Value fieldAt(int slot) const {
    const RecordRef& ref = std::get<RecordRef>(data_);
    return ref.type->fieldAt(ref.object, slot);
  }

 private:
  struct RecordRef {
    std::shared_ptr<const void> object;
    const RecordType* type;
  };
  using ListPtr = std::shared_ptr<const List>;
  using MapPtr = std::shared_ptr<const Map>;
  using FunctionPtr = std::shared_ptr<const Function>;
  struct TextRef {
    std::shared_ptr<const void> owner;
    std::string_view text;
  };
  // The alternatives up to FunctionPtr are in the order of Kind.
  static constexpr std::size_t kTextRefIndex = 8;

  std::variant<std::monostate, bool, double, std::string, ListPtr, MapPtr,
               RecordRef, FunctionPtr, TextRef>
      data_;
};

// The name of a value's type in messages: "nil", "bool", "number", "text",
// "list", "map", "function", or the record type's name.
std::string typeName(const Value& value);

// Whether a condition holds: false, 0, the empty text, an empty list or map
// and null are false; everything else, records included, is true.
bool isTrue(const Value& value);

// The default textual form of a value: texts as they are, "true"/"false",
// numbers as the shortest text that reads back to the same double (plain
// decimal for decimal exponents -4 to 5, else exponent form: 1e+06; NaN,
// +Inf, -Inf), null as "<no value>", lists as "[a b]", maps as "map[k:v]"
// in key order. Inside a list or map null shows as "<nil>", as Go prints
// it; a record shows as "{<type name>}" and a function as "<func>".
std::string toText(const Value& value);

}  // namespace vitae::engine
