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
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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
  // Optional: every name that `field` answers, in the record's own order,
  // for "did you mean" and for listings of what templates can read.
  std::span<const std::string_view> (*names)() = nullptr;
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

  Value() noexcept {}  // null
  Value(const Value& other) { copyFrom(other); }
  Value(Value&& other) noexcept { moveFrom(other); }
  ~Value() { release(); }
  // Safe when `other` lives inside this value (v = v.asList()[0]): the copy
  // is taken before the old contents are released.
  Value& operator=(const Value& other) {
    if (this == &other) return *this;
    Value copy(other);
    release();
    moveFrom(copy);
    return *this;
  }
  Value& operator=(Value&& other) noexcept {
    if (this == &other) return *this;
    // A value that holds nothing shared cannot hold `other`.
    if (tag_ <= Tag::Number) {
      moveFrom(other);
      return *this;
    }
    Value moved(std::move(other));
    release();
    moveFrom(moved);
    return *this;
  }
  Value(std::nullptr_t) noexcept {}
  Value(bool b) noexcept : tag_(Tag::Bool) { bool_ = b; }
  Value(double d) noexcept : tag_(Tag::Number) { number_ = d; }
  Value(int i) noexcept : tag_(Tag::Number) {
    number_ = static_cast<double>(i);
  }
  Value(std::string s) : tag_(Tag::Text) {
    new (&text_) std::string(std::move(s));
  }
  Value(std::string_view s) : Value(std::string(s)) {}
  Value(const char* s) : Value(std::string(s)) {}
  Value(List list)
      : Value(Tag::List, std::make_shared<const List>(std::move(list))) {}
  Value(Map map)
      : Value(Tag::Map, std::make_shared<const Map>(std::move(map))) {}
  Value(Function f)
      : Value(Tag::Function, std::make_shared<const Function>(std::move(f))) {}

  // A record value for the object `object` of type T.
  template <class T>
  static Value record(std::shared_ptr<const T> object) {
    Value v(Tag::Record, std::move(object));
    v.ref_.type = &recordTypeOf<T>();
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
    Value v(Tag::TextRef, owner);
    v.ref_.text = text.data();
    v.ref_.size = text.size();
    return v;
  }

  // A copy that keeps nothing alive, for use while this value lives: a
  // text is viewed where this value holds it, and a shared object is
  // referred to without counting the reference, so copying the copy, or
  // reading fields through it, never touches a reference count that other
  // threads may share.
  Value borrowed() const {
    Value v;
    if (tag_ == Tag::Text) {
      new (&v.ref_) Ref{nullptr, {nullptr}, text_.size()};
      v.ref_.text = text_.data();
      v.tag_ = Tag::TextRef;
    } else if (holdsRef()) {
      new (&v.ref_) Ref{std::shared_ptr<const void>(
                            std::shared_ptr<const void>(), ref_.object.get()),
                        {nullptr},
                        ref_.size};
      if (tag_ == Tag::TextRef) {
        v.ref_.text = ref_.text;
      } else {
        v.ref_.type = ref_.type;
      }
      v.tag_ = tag_;
    } else {
      v.copyScalar(*this);
      v.tag_ = tag_;
    }
    return v;
  }

  Kind kind() const {
    return tag_ == Tag::TextRef ? Kind::Text : static_cast<Kind>(tag_);
  }
  bool isNull() const { return tag_ == Tag::Null; }

  // Accessors; each asserts the kind (and throws what std::get throws for
  // a wrong kind).
  bool asBool() const {
    if (tag_ != Tag::Bool) wrongKind();
    return bool_;
  }
  double asNumber() const {
    if (tag_ != Tag::Number) wrongKind();
    return number_;
  }
  std::string_view asText() const {
    if (tag_ == Tag::TextRef) return std::string_view(ref_.text, ref_.size);
    if (tag_ != Tag::Text) wrongKind();
    return text_;
  }
  const List& asList() const { return shared<List>(Tag::List); }
  const Map& asMap() const { return shared<Map>(Tag::Map); }
  const Function& asFunction() const { return shared<Function>(Tag::Function); }

  // The record's object when this is a record of type T, else nullptr.
  template <class T>
  std::shared_ptr<const T> as() const {
    if (tag_ != Tag::Record || ref_.type != &recordTypeOf<T>()) return nullptr;
    return std::static_pointer_cast<const T>(ref_.object);
  }
  // The record's type, or nullptr when this is not a record.
  const RecordType* recordType() const {
    return tag_ == Tag::Record ? ref_.type : nullptr;
  }
  // The field `name` of a record, or nullopt when this is not a record or
  // the record has no such field.
  std::optional<Value> field(std::string_view name) const {
    if (tag_ != Tag::Record) return std::nullopt;
    return ref_.type->field(ref_.object, name);
  }
  // The field numbered `slot` (RecordType::slotOf) of a record whose type
  // has numbered fields.
  Value fieldAt(int slot) const {
    if (tag_ != Tag::Record) wrongKind();
    return ref_.type->fieldAt(ref_.object, slot);
  }

 private:
  // Kind's values first, in its order; then a text viewed elsewhere.
  enum class Tag : unsigned char {
    Null,
    Bool,
    Number,
    Text,
    List,
    Map,
    Record,
    Function,
    TextRef,
  };
  // What the kinds that share an object hold: the object (a List, Map or
  // Function, the record, or the owner of a viewed text) and, for a record,
  // its type or, for a viewed text, where the text lies.
  struct Ref {
    std::shared_ptr<const void> object;
    union {
      const RecordType* type;
      const char* text;
    };
    std::size_t size = 0;
  };

  Value(Tag tag, std::shared_ptr<const void> object) noexcept : tag_(tag) {
    new (&ref_) Ref{std::move(object), {nullptr}, 0};
  }

  bool holdsRef() const { return tag_ >= Tag::List; }

  template <class T>
  const T& shared(Tag tag) const {
    if (tag_ != tag) wrongKind();
    return *static_cast<const T*>(ref_.object.get());
  }

  [[noreturn]] static void wrongKind();

  // The tag is set last: a copy that throws leaves this null.
  void copyFrom(const Value& other) {
    if (other.tag_ == Tag::Text) {
      new (&text_) std::string(other.text_);
    } else if (other.holdsRef()) {
      new (&ref_) Ref(other.ref_);
    } else {
      copyScalar(other);
    }
    tag_ = other.tag_;
  }
  void copyScalar(const Value& other) noexcept {
    if (other.tag_ == Tag::Bool) {
      bool_ = other.bool_;
    } else if (other.tag_ == Tag::Number) {
      number_ = other.number_;
    }
  }
  // Leaves `other` null.
  void moveFrom(Value& other) noexcept {
    tag_ = other.tag_;
    if (other.tag_ == Tag::Text) {
      new (&text_) std::string(std::move(other.text_));
      std::destroy_at(&other.text_);
    } else if (other.holdsRef()) {
      new (&ref_) Ref(std::move(other.ref_));
      std::destroy_at(&other.ref_);
    } else {
      copyScalar(other);
    }
    other.tag_ = Tag::Null;
  }
  void release() noexcept {
    if (tag_ == Tag::Text) {
      std::destroy_at(&text_);
    } else if (holdsRef()) {
      std::destroy_at(&ref_);
    }
    tag_ = Tag::Null;
  }

  Tag tag_ = Tag::Null;
  union {
    bool bool_;
    double number_ = 0;
    std::string text_;
    Ref ref_;
  };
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
