#include "resume/decode.h"

#include <bitset>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "resume/dates.h"
#include "resume/json_tree.h"

namespace vitae {
namespace {

using Kind = JsonNode::Kind;

// Where a value sits in the document: a chain of steps from the value up
// to the top, turned into text ("work[0].omit") only for a message.
struct Path {
  const Path* parent = nullptr;  // nullptr: the whole document
  std::string_view key;          // the field's key, unless an element
  std::size_t index = 0;         // the element's index
  bool element = false;
  std::vector<UnknownKey>* unknown = nullptr;  // at the top: where to note
};

std::vector<UnknownKey>* unknownKeys(const Path& path) {
  const Path* top = &path;
  while (top->parent != nullptr) top = top->parent;
  return top->unknown;
}

std::string pathText(const Path& path) {
  if (path.parent == nullptr) return "";
  std::string text = pathText(*path.parent);
  if (path.element) return text + "[" + std::to_string(path.index) + "]";
  if (!text.empty()) text += '.';
  return text + std::string(path.key);
}

std::string_view kindName(Kind kind) {
  switch (kind) {
    case Kind::Null:
      return "null";
    case Kind::Bool:
      return "boolean";
    case Kind::Number:
      return "number";
    case Kind::Text:
      return "text";
    case Kind::List:
      return "list";
    case Kind::Object:
      return "object";
  }
  return "value";
}

// "cannot decode <found> into <wanted> field <path>"
Error kindError(const JsonNode& node, Kind wanted, const Path& path) {
  std::string text =
      "cannot decode " + std::string(kindName(node.kind)) + " into ";
  if (path.parent == nullptr) return Error(text + "top-level object");
  text += std::string(kindName(wanted)) +
          (path.element ? " element " : " field ") + pathText(path);
  return Error(std::move(text));
}

// Whether key equals name ignoring letter case. name is ASCII; in key,
// U+017F (long s) and U+212A (Kelvin sign) fold to s and k as well.
bool equalFold(std::string_view key, std::string_view name) {
  auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  std::size_t i = 0;
  for (char want : name) {
    want = lower(want);
    if (i < key.size() && lower(key[i]) == want) {
      ++i;
    } else if (want == 's' && key.substr(i, 2) == "\xC5\xBF") {
      i += 2;
    } else if (want == 'k' && key.substr(i, 3) == "\xE2\x84\xAA") {
      i += 3;
    } else {
      return false;
    }
  }
  return i == key.size();
}

template <Record T>
Status decodeValue(T& record, const JsonNode& node, const Path& path);

Status decodeValue(std::string& out, const JsonNode& node, const Path& path) {
  if (node.kind == Kind::Null) return {};
  if (node.kind != Kind::Text) return kindError(node, Kind::Text, path);
  out = node.text;
  return {};
}

Status decodeValue(bool& out, const JsonNode& node, const Path& path) {
  if (node.kind == Kind::Null) return {};
  if (node.kind != Kind::Bool) return kindError(node, Kind::Bool, path);
  out = node.boolean;
  return {};
}

Any toAny(const JsonNode& node) {
  switch (node.kind) {
    case Kind::Null:
      return Any();
    case Kind::Bool:
      return Any(node.boolean);
    case Kind::Number:
      return Any(node.number);
    case Kind::Text:
      return Any(node.text);
    case Kind::List: {
      Any::List list;
      list.reserve(node.items.size());
      for (const JsonNode& item : node.items) list.push_back(toAny(item));
      return Any(std::move(list));
    }
    case Kind::Object: {
      Any::Object object;
      for (const JsonMember& member : node.members) {
        object.insert_or_assign(member.key, toAny(member.value));
      }
      return Any(std::move(object));
    }
  }
  return Any();
}

// A list of any: every element is decoded afresh.
Status decodeValue(std::vector<Any>& out, const JsonNode& node,
                   const Path& path) {
  if (node.kind == Kind::Null) {
    out.clear();
    return {};
  }
  if (node.kind != Kind::List) return kindError(node, Kind::List, path);
  std::vector<Any> list;
  list.reserve(node.items.size());
  for (const JsonNode& item : node.items) list.push_back(toAny(item));
  out = std::move(list);
  return {};
}

// A list of texts or records: element i decodes into the element i already
// there, so a null element keeps it (or stays empty when new).
template <class T>
Status decodeValue(std::vector<T>& out, const JsonNode& node,
                   const Path& path) {
  if (node.kind == Kind::Null) {
    out.clear();
    return {};
  }
  if (node.kind != Kind::List) return kindError(node, Kind::List, path);
  out.resize(node.items.size());
  for (std::size_t i = 0; i < node.items.size(); ++i) {
    Path element{&path, {}, i, true};
    if (Status status = decodeValue(out[i], node.items[i], element); !status) {
      return status;
    }
  }
  return {};
}

// The place in T's field list of the field whose key is `key` (exactly, or
// else ignoring letter case), or -1.
template <Record T>
int fieldIndex(std::string_view key) {
  for (bool fold : {false, true}) {
    int index = 0;
    bool found = findField<T>([&](const auto& field) {
      if (fold ? equalFold(key, field.key) : key == field.key) return true;
      ++index;
      return false;
    });
    if (found) return index;
  }
  return -1;
}

// The alias of T whose key is `key` (exactly, or else ignoring letter
// case), or nullptr.
template <Record T>
const Alias* findAlias(std::string_view key) {
  for (bool fold : {false, true}) {
    for (const Alias& alias : aliasesOf<T>()) {
      if (fold ? equalFold(key, alias.key) : key == alias.key) return &alias;
    }
  }
  return nullptr;
}

// "<path>: <text>: <fault>" unless `text` is a date text.
Status checkDate(const std::string& text, const Path& path) {
  Status date = checkDateText(text);
  if (date) return {};
  return Error(pathText(path) + ": " + printable(text) + ": " +
               date.error().message());
}

// Whether a and b differ by at most one inserted, removed, replaced or
// swapped pair of characters, ignoring ASCII letter case.
bool oneEditApart(std::string_view a, std::string_view b) {
  auto same = [](char x, char y) {
    auto lower = [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return lower(x) == lower(y);
  };
  if (a.size() < b.size()) std::swap(a, b);
  if (a.size() - b.size() > 1) return false;
  std::size_t i = 0;
  while (i < b.size() && same(a[i], b[i])) ++i;
  if (i == b.size()) return true;
  if (a.size() == b.size()) {
    if (i + 1 < a.size() && same(a[i], b[i + 1]) && same(a[i + 1], b[i])) {
      bool rest = true;
      for (std::size_t j = i + 2; rest && j < a.size(); ++j) {
        rest = same(a[j], b[j]);
      }
      if (rest) return true;
    }
    for (std::size_t j = i + 1; j < a.size(); ++j) {
      if (!same(a[j], b[j])) return false;
    }
    return true;
  }
  for (std::size_t j = i; j < b.size(); ++j) {
    if (!same(a[j + 1], b[j])) return false;
  }
  return true;
}

// The key of T that `key` was likely meant as: a hint's field, or a field
// or alias one edit away; empty when there is none.
template <Record T>
std::string suggestionFor(std::string_view key) {
  for (const Alias& hint : hintsOf<T>()) {
    if (equalFold(key, hint.key)) return std::string(hint.target);
  }
  std::string found;
  findField<T>([&](const auto& field) {
    if (oneEditApart(key, field.key)) found = field.key;
    return !found.empty();
  });
  if (!found.empty()) return found;
  for (const Alias& alias : aliasesOf<T>()) {
    if (oneEditApart(key, alias.key)) return std::string(alias.key);
  }
  return "";
}

// Notes `key` of a T at `path` as filling nothing, unless T knows it.
template <Record T>
void noteUnknown(std::string_view key, const Path& path) {
  std::vector<UnknownKey>* unknown = unknownKeys(path);
  if (unknown == nullptr) return;
  for (std::string_view known : knownKeysOf<T>()) {
    if (equalFold(key, known)) return;
  }
  unknown->push_back(
      {printable(pathText(Path{&path, key})), suggestionFor<T>(key)});
}

// Decodes `node` into the field at `index` of T's field list; `path` names
// the key as the document's field.
template <Record T>
Status decodeField(T& record, int index, const JsonNode& node,
                   const Path& path) {
  Status status;
  int at = 0;
  findField<T>([&](const auto& field) {
    if (at++ != index) return false;
    status = decodeValue(record.*field.member, node, path);
    if constexpr (std::is_same_v<typename std::decay_t<decltype(field)>::Member,
                                 std::string>) {
      if (status && field.text == FieldText::Date) {
        status = checkDate(record.*field.member, path);
      }
    }
    return true;
  });
  return status;
}

// What a record adds once all its keys are read.
template <class T>
void complete(T&) {}

// A LinkedIn profile fills LinkedIn when the document gives none.
void complete(Basics& basics) {
  if (!basics.LinkedIn.empty()) return;
  for (const Profile& profile : basics.Profiles) {
    if (!equalFold(profile.Network, "linkedin")) continue;
    if (!profile.Url.empty()) {
      basics.LinkedIn = profile.Url;
    } else if (!profile.Username.empty()) {
      basics.LinkedIn = "linkedin.com/in/" + profile.Username;
    }
    if (!basics.LinkedIn.empty()) return;
  }
}

// The field that one key of a record's object fills, and under which key a
// message names it.
struct KeyTarget {
  int index;             // the field's place in the record's field list
  std::string_view key;  // the field's own key, or the alias's
};

// Routes the keys of one object of record type T, in document order, to
// the fields they fill. It sees keys only, never how the JSON is read: a
// field's own key always fills it; an alias fills it only while the own key
// has not been met with a value, and a later own key overwrites it, so the
// own key wins wherever it stands. A key that fills nothing is noted.
template <Record T>
class KeyRouter {
 public:
  // Where `key` goes, or nullopt when it fills nothing; `has_value` tells
  // whether its value is other than null.
  std::optional<KeyTarget> route(std::string_view key, bool has_value,
                                 const Path& path) {
    if (int index = fieldIndex<T>(key); index >= 0) {
      if (has_value) given_.set(index);
      return KeyTarget{index, fieldKey<T>(index)};
    }
    if (const Alias* alias = findAlias<T>(key)) {
      int index = fieldIndex<T>(alias->target);
      if (given_.test(index)) return std::nullopt;
      return KeyTarget{index, alias->key};
    }
    noteUnknown<T>(key, path);
    return std::nullopt;
  }

 private:
  std::bitset<fieldCount<T>()> given_;  // fields filled by their own key
};

template <Record T>
Status decodeValue(T& record, const JsonNode& node, const Path& path) {
  if (node.kind == Kind::Null) return {};
  if (node.kind != Kind::Object) return kindError(node, Kind::Object, path);
  KeyRouter<T> router;
  for (const JsonMember& member : node.members) {
    std::optional<KeyTarget> target =
        router.route(member.key, member.value.kind != Kind::Null, path);
    if (!target) continue;
    Path field{&path, target->key};
    if (Status status = decodeField(record, target->index, member.value, field);
        !status) {
      return status;
    }
  }
  complete(record);
  return {};
}

}  // namespace

Result<Resume> decodeResume(std::string_view json,
                            std::vector<UnknownKey>* unknown) {
  Result<JsonNode> tree = readJsonTree(json);
  if (!tree) return tree.error();
  Resume resume;
  Path top;
  top.unknown = unknown;
  if (Status status = decodeValue(resume, *tree, top); !status) {
    return status.error();
  }
  return resume;
}

}  // namespace vitae
