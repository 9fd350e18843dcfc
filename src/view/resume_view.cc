/*
 * Lets templates read a résumé and its nested records by field name, without copying their texts.
 * For each record type T, the field list in Schema<T> becomes a table of names and a matching
 * table of functions, and the view() overloads turn a member into a Value according to its C++
 * type. A RecordType bundles the ways in: by name through fieldOf(), or by a number that slotOf()
 * finds and fieldAt() uses. Resume offers only the first, since its reads are noted in the
 * thread's current ResumeReadLog. Free-form Any values are converted into new lists and maps by
 * anyValue().
 */
#include "view/resume_view.h"

#include <array>
#include <cctype>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace vitae {
namespace {

using engine::List;
using engine::Map;
using engine::RecordType;
using engine::Value;
using Self = std::shared_ptr<const void>;

// Texts are viewed where the document holds them: nothing is copied.
Value view(const Self& owner, std::string_view text) {
  return Value::textIn(owner, text);
}
Value view(const Self&, bool flag) { return Value(flag); }

Value view(const Self& owner, TextList texts) {
  List list;
  list.reserve(texts.size());
  for (std::string_view text : texts) {
    list.push_back(Value::textIn(owner, text));
  }
  return Value(std::move(list));
}

// Free-form values are rebuilt by anyValue(), so the owner is not needed.
Value view(const Self&, const std::vector<Any>& values) {
  List list;
  list.reserve(values.size());
  for (const Any& value : values) list.push_back(anyValue(value));
  return Value(std::move(list));
}

// A nested record lies inside its owner, so its value holds on to the whole owner.
template <Record T>
Value view(const Self& owner, const T& record) {
  return Value::recordIn(owner, record);
}

// Records are referred to in place: the vector must not grow or shrink while such values are in
// use.
template <Record T>
Value view(const Self& owner, const std::vector<T>& records) {
  List list;
  list.reserve(records.size());
  for (const T& record : records)
    list.push_back(Value::recordIn(owner, record));
  return Value(std::move(list));
}

// Interests print as words wherever a template puts them.
Value viewInterests(const std::vector<Any>& interests) {
  List list;
  list.reserve(interests.size());
  for (const Any& interest : interests) list.push_back(interestValue(interest));
  return Value(std::move(list));
}

// Fields that are not members: accessors and changed readings.
std::optional<Value> specialField(const Work& work, const Self& self,
                                  std::string_view name) {
  if (name == "StartDate") return Value::textIn(self, work.StartDate());
  if (name == "EndDate") return Value::textIn(self, work.EndDate());
  return std::nullopt;
}

// Null while no log exists on this thread. Reads made on another thread do not reach this log.
thread_local ResumeReadLog* current_log = nullptr;

// Notes the name before looking it up, so a name that Resume lacks is noted as well. "Interests"
// is answered here, ahead of the member, to get its worded form.
std::optional<Value> specialField(const Resume& resume, const Self&,
                                  std::string_view name) {
  if (current_log != nullptr) current_log->note(name);
  if (name == "Interests") return viewInterests(resume.Interests);
  return std::nullopt;
}

// For the other record types: overload resolution prefers the plain functions above for Work and
// Resume.
template <class T>
std::optional<Value> specialField(const T&, const Self&, std::string_view) {
  return std::nullopt;
}

// The names templates use for T's fields, in the order of its field list.
template <Record T>
constexpr std::array<std::string_view, fieldCount<T>()> kFieldNames = [] {
  std::array<std::string_view, fieldCount<T>()> names{};
  std::size_t at = 0;
  forEachField<T>([&](const auto& field) { names[at++] = field.name; });
  return names;
}();

template <Record T, std::size_t I>
Value viewFieldAt(const Self& self, const T& record) {
  return view(self, record.*std::get<I>(Schema<T>::kFields).member);
}

// One function for each field, in the order of kFieldNames, so that an index found in the names
// fits this table too.
template <Record T, std::size_t... I>
constexpr std::array<Value (*)(const Self&, const T&), sizeof...(I)> fieldViews(
    std::index_sequence<I...>) {
  return {&viewFieldAt<T, I>...};
}

// specialField() is asked first, so its reading wins over a member of the same name. An unknown
// name gives nullopt, which differs from a field whose value is empty.
template <Record T>
std::optional<Value> fieldOf(const Self& self, std::string_view name) {
  const T& record = *static_cast<const T*>(self.get());
  if (std::optional<Value> special = specialField(record, self, name)) {
    return special;
  }
  static constexpr std::array kViews =
      fieldViews<T>(std::make_index_sequence<fieldCount<T>()>());
  const auto& names = kFieldNames<T>;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return kViews[i](self, record);
  }
  return std::nullopt;
}

// The accessors of T that templates read like fields; specialField() gives
// them. They are numbered after the members.
template <class T>
constexpr std::array<std::string_view, 0> kAccessorNames{};
// accessorAt() relies on this order: 0 is StartDate, 1 is EndDate.
template <>
constexpr std::array<std::string_view, 2> kAccessorNames<Work> = {"StartDate",
                                                                  "EndDate"};

Value accessorAt(const Work& work, const Self& self, std::size_t at) {
  return Value::textIn(self, at == 0 ? work.StartDate() : work.EndDate());
}
// Needed for fieldAt() to compile for types without accessors; slotOf() gives them no number that
// leads here.
template <class T>
Value accessorAt(const T&, const Self&, std::size_t) {
  return Value();
}

// Accessors first, as fieldOf() looks for them first.
template <Record T>
int slotOf(std::string_view name) {
  const auto& accessors = kAccessorNames<T>;
  for (std::size_t i = 0; i < accessors.size(); ++i) {
    // If T had 10 members, StartDate would be 10 and EndDate 11.
    if (accessors[i] == name) return static_cast<int>(fieldCount<T>() + i);
  }
  const auto& names = kFieldNames<T>;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<int>(i);
  }
  return -1;
}

// `slot` must come from slotOf<T>() for the same T and must not be -1, which the cast to unsigned
// would turn into a huge index.
template <Record T>
Value fieldAt(const Self& self, int slot) {
  const T& record = *static_cast<const T*>(self.get());
  static constexpr std::array kViews =
      fieldViews<T>(std::make_index_sequence<fieldCount<T>()>());
  auto at = static_cast<std::size_t>(slot);
  if (at < kViews.size()) return kViews[at](self, record);
  // Takes the members off again: with 10 of them, slot 11 becomes accessor 1, EndDate.
  return accessorAt(record, self, at - kViews.size());
}

// The fields of T and then its accessors.
template <Record T>
std::span<const std::string_view> namesOf() {
  // Built once and kept for the life of the process, so the returned span stays valid.
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> all(kFieldNames<T>.begin(),
                                      kFieldNames<T>.end());
    all.insert(all.end(), kAccessorNames<T>.begin(), kAccessorNames<T>.end());
    return all;
  }();
  return names;
}

// The Resume notes every read in the current log, so it is read by name.
template <Record T>
const RecordType& recordType() {
  if constexpr (std::is_same_v<T, Resume>) {
    // No slot functions here: fieldAt() does not pass through specialField(), so a read by number
    // would go unnoted and give Interests in their raw form.
    static const RecordType type{Schema<T>::kName, &fieldOf<T>, nullptr,
                                 nullptr, &namesOf<T>};
    return type;
  } else {
    static const RecordType type{Schema<T>::kName, &fieldOf<T>, &slotOf<T>,
                                 &fieldAt<T>, &namesOf<T>};
    return type;
  }
}

// The object's value under `key` ignoring letter case, the exact key first.
const Any* member(const Any::Object& map, std::string_view key) {
  if (auto it = map.find(key); it != map.end()) return &it->second;
  // Where several names differ from `key` only in case, the first in the map's order is taken.
  for (const auto& [name, value] : map) {
    if (name.size() != key.size()) continue;
    bool same = true;
    for (std::size_t i = 0; same && i < key.size(); ++i) {
      // tolower() is undefined for negative values, which a plain char may hold for bytes outside
      // ASCII; hence the casts.
      same = std::tolower(static_cast<unsigned char>(name[i])) ==
             std::tolower(static_cast<unsigned char>(key[i]));
    }
    if (same) return &value;
  }
  return nullptr;
}

}  // namespace

// Lists and objects are converted recursively, to the full depth of the input. Null becomes an
// empty Value.
Value anyValue(const Any& value) {
  switch (value.kind()) {
    case Any::Kind::Null:
      return Value();
    case Any::Kind::Bool:
      return Value(value.asBool());
    case Any::Kind::Number:
      return Value(value.asNumber());
    case Any::Kind::Text:
      return Value(value.asText());
    case Any::Kind::List: {
      List list;
      list.reserve(value.asList().size());
      for (const Any& item : value.asList()) list.push_back(anyValue(item));
      return Value(std::move(list));
    }
    case Any::Kind::Object: {
      Map map;
      for (const auto& [key, item] : value.asObject()) {
        map.emplace(key, anyValue(item));
      }
      return Value(std::move(map));
    }
  }
  return Value();
}

// An object with the name "Music" and the keywords "Jazz" and "Blues" gives "Music (Jazz, Blues)";
// without keywords "Music", without a name "Jazz, Blues". The two keys are found in any letter
// case. Whatever is not an object, or has neither key, is converted as it stands.
Value interestValue(const Any& interest) {
  if (interest.kind() != Any::Kind::Object) return anyValue(interest);
  const Any* name = member(interest.asObject(), "name");
  const Any* keywords = member(interest.asObject(), "keywords");
  if (name == nullptr && keywords == nullptr) return anyValue(interest);
  std::string text = name == nullptr ? "" : engine::toText(anyValue(*name));
  std::string words;
  if (keywords != nullptr && keywords->kind() == Any::Kind::List) {
    for (const Any& keyword : keywords->asList()) {
      if (!words.empty()) words += ", ";
      words += engine::toText(anyValue(keyword));
    }
  } else if (keywords != nullptr && !keywords->isNull()) {
    // Keywords given as a single value rather than a list are taken whole; null counts as none.
    words = engine::toText(anyValue(*keywords));
  }
  // Also covers the case where both are empty, which gives an empty text.
  if (words.empty()) return Value(text);
  if (text.empty()) return Value(words);
  return Value(text + " (" + words + ")");
}

// Logs nest: the initialiser saves the previous log before the body replaces it. Until this one is
// destroyed, reads go to it alone and the outer log gets none.
ResumeReadLog::ResumeReadLog() : outer_(current_log) { current_log = this; }

// Logs must end in the reverse of their order of creation and on the thread that made them, as
// local variables do; otherwise the wrong log would become current.
ResumeReadLog::~ResumeReadLog() { current_log = outer_; }

bool ResumeReadLog::wasRead(std::string_view field) const {
  return read_.find(field) != read_.end();
}

void ResumeReadLog::note(std::string_view field) {
  // A field read repeatedly is entered once.
  if (read_.find(field) == read_.end()) read_.emplace(field);
}

// The record shares ownership of the résumé, so values read from it stay valid after the caller
// lets go of its pointer.
Value resumeValue(std::shared_ptr<const Resume> resume) {
  return Value::record(std::move(resume));
}

}  // namespace vitae

namespace vitae::engine {

// These specialisations tie each type to its descriptor, a static made on the first call and
// returned by reference from then on.
template <>
const RecordType& recordTypeOf<Resume>() {
  return recordType<Resume>();
}
template <>
const RecordType& recordTypeOf<Basics>() {
  return recordType<Basics>();
}
template <>
const RecordType& recordTypeOf<Location>() {
  return recordType<Location>();
}
template <>
const RecordType& recordTypeOf<Profile>() {
  return recordType<Profile>();
}
// Work is the one type here with accessor names, so its names and slots run on past its members.
template <>
const RecordType& recordTypeOf<Work>() {
  return recordType<Work>();
}
template <>
const RecordType& recordTypeOf<Volunteer>() {
  return recordType<Volunteer>();
}
template <>
const RecordType& recordTypeOf<Achievement>() {
  return recordType<Achievement>();
}
template <>
const RecordType& recordTypeOf<Education>() {
  return recordType<Education>();
}
template <>
const RecordType& recordTypeOf<Award>() {
  return recordType<Award>();
}
template <>
const RecordType& recordTypeOf<Certificate>() {
  return recordType<Certificate>();
}
template <>
const RecordType& recordTypeOf<Publication>() {
  return recordType<Publication>();
}
template <>
const RecordType& recordTypeOf<Skill>() {
  return recordType<Skill>();
}
template <>
const RecordType& recordTypeOf<Language>() {
  return recordType<Language>();
}
template <>
const RecordType& recordTypeOf<Project>() {
  return recordType<Project>();
}
template <>
const RecordType& recordTypeOf<Reference>() {
  return recordType<Reference>();
}

}  // namespace vitae::engine
