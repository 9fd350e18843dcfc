// The building blocks of a record's one field list. Every record type T of
// the résumé has a specialisation Schema<T> holding
//   - kName: the record's name as templates and messages show it;
//   - kFields: a tuple of Field<T, M>, one per member, in declared order;
//   - kAliases: other JSON keys that fill a field when the field's own key
//     is absent (may be empty);
// and everything that walks a record (decoding, the template view, test
// listings) iterates kFields, so that a new field is one line in the list.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <tuple>

namespace vitae {

// What a text field holds, where it matters to the reader.
enum class FieldText {
  Plain,
  Date,  // a date text; checked when the document is decoded
};

// One member of record type T: its JSON key, the name templates use, and the
// member it fills.
template <class T, class M>
struct Field {
  std::string_view key;   // lower camel case, as in the document
  std::string_view name;  // upper camel case, as templates write it
  M T::*member;
  FieldText text = FieldText::Plain;

  using Record = T;
  using Member = M;
};

template <class T, class M>
constexpr Field<T, M> field(std::string_view key, std::string_view name,
                            M T::*member) {
  return {key, name, member, FieldText::Plain};
}

template <class T, class M>
constexpr Field<T, M> dateField(std::string_view key, std::string_view name,
                                M T::*member) {
  return {key, name, member, FieldText::Date};
}

// A JSON key that fills the field whose own key is `target` when the
// document does not give that key itself; the own key wins wherever it
// stands in the object.
struct Alias {
  std::string_view key;
  std::string_view target;
};

template <class T>
struct Schema;

// A record type: one with a field list.
template <class T>
concept Record = requires {
  Schema<T>::kName;
  Schema<T>::kFields;
};

// Calls visit(field) for every field of T in declared order.
template <Record T, class Visit>
constexpr void forEachField(Visit&& visit) {
  std::apply([&](const auto&... fields) { (visit(fields), ...); },
             Schema<T>::kFields);
}

// Calls visit(field) for the fields of T in declared order until one
// returns true; returns whether one did.
template <Record T, class Visit>
constexpr bool findField(Visit&& visit) {
  return std::apply(
      [&](const auto&... fields) { return (visit(fields) || ...); },
      Schema<T>::kFields);
}

// The number of fields of T.
template <Record T>
constexpr std::size_t fieldCount() {
  return std::tuple_size_v<std::decay_t<decltype(Schema<T>::kFields)>>;
}

// The JSON key of the field at `index` of T's field list, or "" past the
// end.
template <Record T>
constexpr std::string_view fieldKey(std::size_t index) {
  std::string_view key;
  std::size_t at = 0;
  findField<T>([&](const auto& field) {
    if (at++ != index) return false;
    key = field.key;
    return true;
  });
  return key;
}

// The keys of T that fill nothing on purpose; empty unless the schema lists
// some (kKnownKeys).
template <Record T>
constexpr std::span<const std::string_view> knownKeysOf() {
  if constexpr (requires { Schema<T>::kKnownKeys; }) {
    return Schema<T>::kKnownKeys;
  } else {
    return {};
  }
}

// Keys that people write for a field of T, for "did you mean" (kHints);
// empty unless the schema lists some. They fill nothing.
template <Record T>
constexpr std::span<const Alias> hintsOf() {
  if constexpr (requires { Schema<T>::kHints; }) {
    return Schema<T>::kHints;
  } else {
    return {};
  }
}

// The aliases of T; empty unless the schema lists some.
template <Record T>
constexpr std::span<const Alias> aliasesOf() {
  if constexpr (requires { Schema<T>::kAliases; }) {
    return Schema<T>::kAliases;
  } else {
    return {};
  }
}

}  // namespace vitae
