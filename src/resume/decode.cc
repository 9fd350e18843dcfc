#include "resume/decode.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "resume/dates.h"
#include "resume/json_stream.h"
#include "resume/json_tree.h"
#include "resume/utf8.h"
#include "resume/yaml_tree.h"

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

// "cannot decode <found> into <wanted> field <path>", followed by `at`.
Error kindError(Kind found, Kind wanted, const Path& path,
                std::string_view at) {
  std::string text = "cannot decode " + std::string(kindName(found)) + " into ";
  if (path.parent == nullptr) {
    return Error(text + "top-level object" + std::string(at));
  }
  text += std::string(kindName(wanted)) +
          (path.element ? " element " : " field ") + pathText(path);
  return Error(std::move(text) + std::string(at));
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

// The two sources a document is decoded from: the next value of a
// JsonStream (JSON), or a value of a tree that another reader built (YAML).
// Both offer the same few operations below, so that one set of rules
// serves both. A stream that stops gives the error it stopped with.
// Texts are kept in `texts`, a part of the store the document lives in.
struct TreeIn {
  const JsonNode& node;
  TextPart& texts;
};

struct StreamIn {
  JsonStream& stream;
  TextPart& texts;
};

Kind kindOf(TreeIn in) { return in.node.kind; }
Kind kindOf(StreamIn in) { return in.stream.peek(); }

// " at line L, column C" for a value whose tree knows where it stands, for
// messages; "" otherwise, as for JSON, whose messages have always named the
// field alone.
std::string positionOf(TreeIn in) {
  if (in.node.line == 0) return "";
  return " at line " + std::to_string(in.node.line) + ", column " +
         std::to_string(in.node.column);
}
std::string positionOf(StreamIn) { return ""; }

// Whether the value is a plain scalar (JsonNode::plain), read as its text
// where a text is wanted. JSON has none.
bool isPlain(TreeIn in) { return in.node.plain; }
bool isPlain(StreamIn) { return false; }

// The boolean that a plain scalar's word means where a boolean is wanted:
// YAML's older yes, no, on and off (also Capitalised or in capitals).
std::optional<bool> plainBoolean(TreeIn in) {
  if (!in.node.plain || in.node.kind != Kind::Text) return std::nullopt;
  for (std::string_view yes : {"yes", "Yes", "YES", "on", "On", "ON"}) {
    if (in.node.text == yes) return true;
  }
  for (std::string_view no : {"no", "No", "NO", "off", "Off", "OFF"}) {
    if (in.node.text == no) return false;
  }
  return std::nullopt;
}
std::optional<bool> plainBoolean(StreamIn) { return std::nullopt; }

Status takeNull(TreeIn) { return {}; }
Status takeNull(StreamIn in) {
  if (!in.stream.readNull()) return in.stream.failure();
  return {};
}

// The next text, viewed for as long as the source is not read further.
Status peekText(TreeIn in, std::string_view& out) {
  out = in.node.text;
  return {};
}
Status peekText(StreamIn in, std::string_view& out) {
  if (!in.stream.readText(out)) return in.stream.failure();
  return {};
}

// The next text, viewed for as long as the résumé lives.
template <class In>
Status takeText(In in, std::string_view& out) {
  std::string_view text;
  Status status = peekText(in, text);
  out = in.texts.keep(text);
  return status;
}

Status takeBool(TreeIn in, bool& out) {
  out = in.node.boolean;
  return {};
}
Status takeBool(StreamIn in, bool& out) {
  if (!in.stream.readBool(out)) return in.stream.failure();
  return {};
}

Status skipValue(TreeIn) { return {}; }
Status skipValue(StreamIn in) {
  if (!in.stream.skipValue()) return in.stream.failure();
  return {};
}

// Calls each(element, index) for every element of a list, in order.
template <class Each>
Status eachElement(TreeIn in, Each each) {
  for (std::size_t i = 0; i < in.node.items.size(); ++i) {
    if (Status status = each(TreeIn{in.node.items[i], in.texts}, i); !status) {
      return status;
    }
  }
  return {};
}
template <class Each>
Status eachElement(StreamIn in, Each each) {
  if (!in.stream.enterList()) return in.stream.failure();
  for (std::size_t i = 0; in.stream.nextElement(); ++i) {
    if (Status status = each(in, i); !status) return status;
  }
  if (in.stream.failed()) return in.stream.failure();
  return {};
}

// Calls each(key, value) for every member of an object, in document
// order; `each` reads or skips the value.
template <class Each>
Status eachMember(TreeIn in, Each each) {
  for (const JsonMember& member : in.node.members) {
    if (Status status =
            each(std::string_view(member.key), TreeIn{member.value, in.texts});
        !status) {
      return status;
    }
  }
  return {};
}
template <class Each>
Status eachMember(StreamIn in, Each each) {
  if (!in.stream.enterObject()) return in.stream.failure();
  std::string_view key;
  while (in.stream.nextKey(key)) {
    if (Status status = each(key, in); !status) return status;
  }
  if (in.stream.failed()) return in.stream.failure();
  return {};
}

Status takeNumber(TreeIn in, double& out) {
  out = in.node.number;
  return {};
}
Status takeNumber(StreamIn in, double& out) {
  if (!in.stream.readNumber(out)) return in.stream.failure();
  return {};
}

// Any value as a list-of-any element holds it: numbers as doubles, objects
// as maps where the later of two equal keys wins.
template <class In>
Status takeAny(In in, Any& out) {
  switch (kindOf(in)) {
    case Kind::Null:
      out = Any();
      return takeNull(in);
    case Kind::Bool: {
      bool value = false;
      Status status = takeBool(in, value);
      out = Any(value);
      return status;
    }
    case Kind::Number: {
      double value = 0;
      Status status = takeNumber(in, value);
      out = Any(value);
      return status;
    }
    case Kind::Text: {
      std::string_view value;
      Status status = peekText(in, value);
      out = Any(std::string(value));
      return status;
    }
    case Kind::List: {
      Any::List list;
      Status status = eachElement(in, [&](In element, std::size_t) {
        list.emplace_back();
        return takeAny(element, list.back());
      });
      out = Any(std::move(list));
      return status;
    }
    case Kind::Object: {
      Any::Object map;
      Status status = eachMember(in, [&](std::string_view key, In value) {
        // The key may live in the stream, which reading the value reuses.
        std::string name(key);
        Any item;
        Status read = takeAny(value, item);
        map.insert_or_assign(std::move(name), std::move(item));
        return read;
      });
      out = Any(std::move(map));
      return status;
    }
  }
  return {};
}

template <class In>
Status decodeValue(std::string_view& out, In in, const Path& path) {
  Kind kind = kindOf(in);
  if (kind == Kind::Null) return takeNull(in);
  if (kind != Kind::Text && !isPlain(in)) {
    return kindError(kind, Kind::Text, path, positionOf(in));
  }
  return takeText(in, out);
}

template <class In>
Status decodeValue(bool& out, In in, const Path& path) {
  Kind kind = kindOf(in);
  if (kind == Kind::Null) return takeNull(in);
  if (kind != Kind::Bool) {
    std::optional<bool> word = plainBoolean(in);
    if (!word) return kindError(kind, Kind::Bool, path, positionOf(in));
    out = *word;
    return {};
  }
  return takeBool(in, out);
}

// A list of any: every element is decoded afresh.
template <class In>
Status decodeValue(std::vector<Any>& out, In in, const Path& path) {
  Kind kind = kindOf(in);
  if (kind == Kind::Null) {
    out.clear();
    return takeNull(in);
  }
  if (kind != Kind::List) {
    return kindError(kind, Kind::List, path, positionOf(in));
  }
  std::vector<Any> list;
  Status status = eachElement(in, [&](In element, std::size_t) {
    list.emplace_back();
    return takeAny(element, list.back());
  });
  out = std::move(list);
  return status;
}

template <Record T, class In>
Status decodeValue(T& record, In in, const Path& path);

// Makes room in `list`, which holds `count` elements read from the byte
// `start` of the document on, for the elements that the rest of the
// document can hold at the same length each. A long list then grows once,
// rather than by doubling, which would copy every element made so far at
// each step and leave the old copies' memory behind. A sixteenth more is
// asked for, as elements vary in length, and never more bytes than are
// left of the document, however short the first elements were.
template <class T>
void makeRoom(std::vector<T>& list, std::size_t count, std::size_t start,
              StreamIn in) {
  constexpr std::size_t kSample = 16;
  if (count != kSample || list.capacity() > kSample) return;
  std::size_t per_element = (in.stream.bytesRead() - start) / count + 1;
  std::size_t more = in.stream.bytesLeft() / per_element + 1;
  more = std::min(more + more / 16, in.stream.bytesLeft() / sizeof(T));
  list.reserve(count + more);
}
template <class T>
void makeRoom(std::vector<T>&, std::size_t, std::size_t, TreeIn) {}

std::size_t bytesRead(StreamIn in) { return in.stream.bytesRead(); }
std::size_t bytesRead(TreeIn) { return 0; }

// A list of texts: element i decodes into the element i already there, so
// a null element keeps it (or stays empty when new). The list is gathered
// aside and then kept in the store in one piece.
template <class In>
Status decodeValue(TextList& out, In in, const Path& path) {
  Kind kind = kindOf(in);
  if (kind == Kind::Null) {
    out = {};
    return takeNull(in);
  }
  if (kind != Kind::List) {
    return kindError(kind, Kind::List, path, positionOf(in));
  }
  // Texts hold no lists, so one list per thread is gathered at a time.
  thread_local std::vector<std::string_view> texts;
  texts.assign(out.begin(), out.end());
  std::size_t count = 0;
  Status status = eachElement(in, [&](In element, std::size_t i) {
    if (i == texts.size()) texts.emplace_back();
    count = i + 1;
    Path at{&path, {}, i, true};
    return decodeValue(texts[i], element, at);
  });
  if (status) out = in.texts.keepList(std::span(texts).first(count));
  return status;
}

// A list of records: element i decodes into the element i already there, so
// a null element keeps it (or stays empty when new).
template <class T, class In>
Status decodeValue(std::vector<T>& out, In in, const Path& path) {
  Kind kind = kindOf(in);
  if (kind == Kind::Null) {
    out.clear();
    return takeNull(in);
  }
  if (kind != Kind::List) {
    return kindError(kind, Kind::List, path, positionOf(in));
  }
  std::size_t count = 0;
  std::size_t start = bytesRead(in);
  Status status = eachElement(in, [&](In element, std::size_t i) {
    if (i == out.size()) {
      makeRoom(out, i, start, in);
      out.emplace_back();
    }
    count = i + 1;
    Path at{&path, {}, i, true};
    return decodeValue(out[i], element, at);
  });
  if (status) out.resize(count);
  return status;
}

// The JSON keys of T's fields, in the order of its field list.
template <Record T>
constexpr std::array<std::string_view, fieldCount<T>()> kFieldKeys = [] {
  std::array<std::string_view, fieldCount<T>()> keys{};
  std::size_t at = 0;
  forEachField<T>([&](const auto& field) { keys[at++] = field.key; });
  return keys;
}();

// T's field keys placed in a small open-addressed table by a hash of their
// length and end characters, so that finding a key mostly compares it with
// one key only. A slot holds a field's place plus one; 0 marks it empty.
template <Record T>
struct KeyTable {
  static constexpr std::size_t kSlots = 64;
  static_assert(fieldCount<T>() < kSlots / 2);

  static constexpr std::size_t hash(std::string_view key) {
    return (key.size() * 7 + static_cast<unsigned char>(key.front()) * 3 +
            static_cast<unsigned char>(key.back())) %
           kSlots;
  }

  std::array<std::uint8_t, kSlots> slots{};
};

template <Record T>
constexpr KeyTable<T> kKeyTable = [] {
  KeyTable<T> table;
  for (std::size_t i = 0; i < fieldCount<T>(); ++i) {
    std::size_t at = KeyTable<T>::hash(kFieldKeys<T>[i]);
    while (table.slots[at] != 0) at = (at + 1) % KeyTable<T>::kSlots;
    table.slots[at] = static_cast<std::uint8_t>(i + 1);
  }
  return table;
}();

// The place in T's field list of the field whose key is exactly `key`, or
// -1.
template <Record T>
int exactFieldIndex(std::string_view key) {
  if (key.empty()) return -1;
  const KeyTable<T>& table = kKeyTable<T>;
  for (std::size_t at = KeyTable<T>::hash(key); table.slots[at] != 0;
       at = (at + 1) % KeyTable<T>::kSlots) {
    std::size_t index = table.slots[at] - 1u;
    if (kFieldKeys<T>[index] == key) return static_cast<int>(index);
  }
  return -1;
}

// The place in T's field list of the field whose key equals `key` ignoring
// letter case, or -1.
template <Record T>
int foldedFieldIndex(std::string_view key) {
  const auto& keys = kFieldKeys<T>;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (equalFold(key, keys[i])) return static_cast<int>(i);
  }
  return -1;
}

// The alias of T whose key is `key` (exactly, or with `fold` ignoring
// letter case), or nullptr.
template <Record T>
const Alias* findAlias(std::string_view key, bool fold) {
  for (const Alias& alias : aliasesOf<T>()) {
    if (fold ? equalFold(key, alias.key) : key == alias.key) return &alias;
  }
  return nullptr;
}

// Whether no alias key of T equals a field key in ASCII letter case, so
// that an exact alias may be looked for before the folded field keys.
template <Record T>
constexpr bool aliasesStandApart() {
  auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  for (const Alias& alias : aliasesOf<T>()) {
    for (std::string_view key : kFieldKeys<T>) {
      bool same = key.size() == alias.key.size();
      for (std::size_t i = 0; same && i < key.size(); ++i) {
        same = lower(key[i]) == lower(alias.key[i]);
      }
      if (same) return false;
    }
  }
  return true;
}

// "<path>: <text>: <fault>", followed by `at`, unless `text` is a date
// text.
Status checkDate(std::string_view text, const Path& path,
                 std::string_view at) {
  Status date = checkDateText(text);
  if (date) return {};
  return Error(pathText(path) + ": " + printable(text) + ": " +
               date.error().message() + std::string(at));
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

// Decodes the value `in` into the field at place I of T's field list;
// `path` names the key as the document's field.
template <Record T, class In, std::size_t I>
Status decodeFieldAt(T& record, In in, const Path& path) {
  const auto& field = std::get<I>(Schema<T>::kFields);
  Status status = decodeValue(record.*field.member, in, path);
  if constexpr (std::is_same_v<typename std::decay_t<decltype(field)>::Member,
                               std::string_view>) {
    if (status && field.text == FieldText::Date) {
      status = checkDate(record.*field.member, path, positionOf(in));
    }
  }
  return status;
}

template <Record T, class In>
using FieldDecoder = Status (*)(T&, In, const Path&);

template <Record T, class In, std::size_t... I>
constexpr std::array<FieldDecoder<T, In>, sizeof...(I)> fieldDecoders(
    std::index_sequence<I...>) {
  return {&decodeFieldAt<T, In, I>...};
}

// Decodes the value `in` into the field at `index` of T's field list.
template <Record T, class In>
Status decodeField(T& record, int index, In in, const Path& path) {
  static constexpr std::array kDecoders =
      fieldDecoders<T, In>(std::make_index_sequence<fieldCount<T>()>());
  return kDecoders[static_cast<std::size_t>(index)](record, in, path);
}

// What a record adds once all its keys are read.
template <class T>
void complete(T&, TextPart&) {}

// A LinkedIn profile fills LinkedIn when the document gives none.
void complete(Basics& basics, TextPart& texts) {
  if (!basics.LinkedIn.empty()) return;
  for (const Profile& profile : basics.Profiles) {
    if (!equalFold(profile.Network, "linkedin")) continue;
    if (!profile.Url.empty()) {
      basics.LinkedIn = profile.Url;
    } else if (!profile.Username.empty()) {
      basics.LinkedIn =
          texts.keep("linkedin.com/in/" + std::string(profile.Username));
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
    static_assert(aliasesStandApart<T>());
    int index = exactFieldIndex<T>(key);
    const Alias* alias = nullptr;
    if (index < 0) alias = findAlias<T>(key, false);
    if (index < 0 && alias == nullptr) {
      index = foldedFieldIndex<T>(key);
      if (index < 0) alias = findAlias<T>(key, true);
    }
    if (index >= 0) {
      if (has_value) given_.set(index);
      return KeyTarget{index, kFieldKeys<T>[static_cast<std::size_t>(index)]};
    }
    if (alias != nullptr) {
      int target = exactFieldIndex<T>(alias->target);
      if (given_.test(target)) return std::nullopt;
      return KeyTarget{target, alias->key};
    }
    noteUnknown<T>(key, path);
    return std::nullopt;
  }

 private:
  std::bitset<fieldCount<T>()> given_;  // fields filled by their own key
};

template <Record T, class In>
Status decodeValue(T& record, In in, const Path& path) {
  Kind kind = kindOf(in);
  if (kind == Kind::Null) return takeNull(in);
  if (kind != Kind::Object) {
    return kindError(kind, Kind::Object, path, positionOf(in));
  }
  KeyRouter<T> router;
  Status status = eachMember(in, [&](std::string_view key, In value) {
    std::optional<KeyTarget> target =
        router.route(key, kindOf(value) != Kind::Null, path);
    if (!target) return skipValue(value);
    Path field{&path, target->key};
    return decodeField(record, target->index, value, field);
  });
  if (!status) return status;
  complete(record, in.texts);
  return {};
}

// Decodes the document in `texts`, noting keys that fill nothing in
// `unknown` unless the document's syntax is at fault.
Result<Resume> decodeJson(const std::shared_ptr<TextStore>& texts,
                          std::vector<UnknownKey>* unknown) {
  JsonStream stream(texts->document());
  Resume resume;
  // Keys are noted apart, so that a document that does not read notes
  // nothing.
  std::vector<UnknownKey> noted;
  Path top;
  top.unknown = unknown != nullptr ? &noted : nullptr;
  Status status = decodeValue(resume, StreamIn{stream, texts->made()}, top);
  // A value that breaks a rule leaves the rest of the document unread; a
  // syntax error anywhere in it comes first.
  if (!(status ? stream.atEnd() : stream.skipRest())) {
    return stream.failure().error();
  }
  if (unknown != nullptr) {
    unknown->insert(unknown->end(), std::make_move_iterator(noted.begin()),
                    std::make_move_iterator(noted.end()));
  }
  if (!status) return status.error();
  resume.texts = texts;
  return resume;
}

}  // namespace

InputFormat formatOfName(std::string_view name) {
  auto endsWith = [&](std::string_view ending) {
    return name.size() >= ending.size() &&
           equalFold(name.substr(name.size() - ending.size()), ending);
  };
  return endsWith(".yaml") || endsWith(".yml") ? InputFormat::Yaml
                                               : InputFormat::Json;
}

Result<Resume> decodeResumeIn(InputFormat format, Document document,
                              std::vector<UnknownKey>* unknown) {
  if (format == InputFormat::Yaml) {
    return decodeYamlResume(std::move(document), unknown);
  }
  return decodeResume(std::move(document), unknown);
}

Result<Resume> decodeResumeTree(const JsonNode& tree, Document document,
                                std::vector<UnknownKey>* unknown) {
  auto texts = std::make_shared<TextStore>(std::move(document));
  Resume resume;
  Path top;
  top.unknown = unknown;
  if (Status status = decodeValue(resume, TreeIn{tree, texts->made()}, top);
      !status) {
    return status.error();
  }
  resume.texts = texts;
  return resume;
}

Result<Resume> decodeYamlResume(Document yaml,
                                std::vector<UnknownKey>* unknown) {
  Result<JsonNode> tree = readYamlTree(yaml.bytes());
  if (!tree) return tree.error();
  return decodeResumeTree(*tree, std::move(yaml), unknown);
}

bool isSyntaxError(const Error& error) {
  // Every failure of the JSON reader, and only those, reads so; the YAML
  // reader's syntax errors read the same.
  return error.message().starts_with("parse error");
}

Result<Resume> decodeResume(Document json, std::vector<UnknownKey>* unknown) {
  return decodeJson(std::make_shared<TextStore>(std::move(json)), unknown);
}

}  // namespace vitae
