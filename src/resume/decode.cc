#include "resume/decode.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "resume/json_stream.h"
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
};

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
Error kindError(Kind found, Kind wanted, const Path& path) {
  std::string text = "cannot decode " + std::string(kindName(found)) + " into ";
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

// The two sources a document is decoded from: a value of the tree that
// readJsonTree() built, or the next value of a JsonStream. Both offer the
// same few operations below, so that one set of rules serves both. A
// stream that stops gives kStreamStopped; decodeResume() then reads the
// document again as a tree, which reports the problem.
struct TreeIn {
  const JsonNode& node;
};
struct StreamIn {
  JsonStream& stream;
};

const Error kStreamStopped("json stream stopped");

Kind kindOf(TreeIn in) { return in.node.kind; }
Kind kindOf(StreamIn in) { return in.stream.peek(); }

Status takeNull(TreeIn) { return {}; }
Status takeNull(StreamIn in) {
  if (!in.stream.readNull()) return kStreamStopped;
  return {};
}

Status takeText(TreeIn in, std::string& out) {
  out = in.node.text;
  return {};
}
Status takeText(StreamIn in, std::string& out) {
  if (!in.stream.readText(out)) return kStreamStopped;
  return {};
}

Status takeBool(TreeIn in, bool& out) {
  out = in.node.boolean;
  return {};
}
Status takeBool(StreamIn in, bool& out) {
  if (!in.stream.readBool(out)) return kStreamStopped;
  return {};
}

Status skipValue(TreeIn) { return {}; }
Status skipValue(StreamIn in) {
  if (!in.stream.skipValue()) return kStreamStopped;
  return {};
}

// Calls each(element, index) for every element of a list, in order.
template <class Each>
Status eachElement(TreeIn in, Each each) {
  for (std::size_t i = 0; i < in.node.items.size(); ++i) {
    if (Status status = each(TreeIn{in.node.items[i]}, i); !status) {
      return status;
    }
  }
  return {};
}
template <class Each>
Status eachElement(StreamIn in, Each each) {
  if (!in.stream.enterList()) return kStreamStopped;
  for (std::size_t i = 0; in.stream.nextElement(); ++i) {
    if (Status status = each(in, i); !status) return status;
  }
  if (in.stream.failed()) return kStreamStopped;
  return {};
}

// Calls each(key, value) for every member of an object, in document
// order; `each` reads or skips the value.
template <class Each>
Status eachMember(TreeIn in, Each each) {
  for (const JsonMember& member : in.node.members) {
    if (Status status =
            each(std::string_view(member.key), TreeIn{member.value});
        !status) {
      return status;
    }
  }
  return {};
}
template <class Each>
Status eachMember(StreamIn in, Each each) {
  if (!in.stream.enterObject()) return kStreamStopped;
  std::string_view key;
  while (in.stream.nextKey(key)) {
    if (Status status = each(key, in); !status) return status;
  }
  if (in.stream.failed()) return kStreamStopped;
  return {};
}

Status takeNumber(TreeIn in, double& out) {
  out = in.node.number;
  return {};
}
Status takeNumber(StreamIn in, double& out) {
  if (!in.stream.readNumber(out)) return kStreamStopped;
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
      std::string value;
      Status status = takeText(in, value);
      out = Any(std::move(value));
      return status;
    }
    case Kind::List: {
      engine::List list;
      Status status = eachElement(in, [&](In element, std::size_t) {
        list.emplace_back();
        return takeAny(element, list.back());
      });
      out = Any(std::move(list));
      return status;
    }
    case Kind::Object: {
      engine::Map map;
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

// One field of record type T: its JSON key and how to decode into it from
// either source.
template <class T>
struct FieldRule {
  std::string_view key;
  Status (*from_tree)(T& record, TreeIn in, const Path& path);
  Status (*from_stream)(T& record, StreamIn in, const Path& path);

  Status decode(T& record, TreeIn in, const Path& path) const {
    return from_tree(record, in, path);
  }
  Status decode(T& record, StreamIn in, const Path& path) const {
    return from_stream(record, in, path);
  }
};

template <class T>
struct Fields;  // Fields<T>::kRules: the FieldRules of record type T

template <class T>
concept Record = requires {
  Fields<T>::kRules;
};

template <class In>
Status decodeValue(std::string& out, In in, const Path& path) {
  Kind kind = kindOf(in);
  if (kind == Kind::Null) return takeNull(in);
  if (kind != Kind::Text) return kindError(kind, Kind::Text, path);
  return takeText(in, out);
}

template <class In>
Status decodeValue(bool& out, In in, const Path& path) {
  Kind kind = kindOf(in);
  if (kind == Kind::Null) return takeNull(in);
  if (kind != Kind::Bool) return kindError(kind, Kind::Bool, path);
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
  if (kind != Kind::List) return kindError(kind, Kind::List, path);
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

// A list of texts or records: element i decodes into the element i already
// there, so a null element keeps it (or stays empty when new).
template <class T, class In>
Status decodeValue(std::vector<T>& out, In in, const Path& path) {
  Kind kind = kindOf(in);
  if (kind == Kind::Null) {
    out.clear();
    return takeNull(in);
  }
  if (kind != Kind::List) return kindError(kind, Kind::List, path);
  std::size_t count = 0;
  Status status = eachElement(in, [&](In element, std::size_t i) {
    if (i == out.size()) out.emplace_back();
    count = i + 1;
    Path at{&path, {}, i, true};
    return decodeValue(out[i], element, at);
  });
  if (status) out.resize(count);
  return status;
}

template <class T>
const FieldRule<T>* findRule(std::string_view key) {
  for (const FieldRule<T>& rule : Fields<T>::kRules) {
    if (rule.key == key) return &rule;
  }
  for (const FieldRule<T>& rule : Fields<T>::kRules) {
    if (equalFold(key, rule.key)) return &rule;
  }
  return nullptr;
}

template <Record T, class In>
Status decodeValue(T& record, In in, const Path& path) {
  Kind kind = kindOf(in);
  if (kind == Kind::Null) return takeNull(in);
  if (kind != Kind::Object) return kindError(kind, Kind::Object, path);
  return eachMember(in, [&](std::string_view key, In value) {
    const FieldRule<T>* rule = findRule<T>(key);
    if (rule == nullptr) return skipValue(value);
    Path field{&path, rule->key};
    return rule->decode(record, value, field);
  });
}

template <class T, auto Member, class In>
Status decodeMember(T& record, In in, const Path& path) {
  return decodeValue(record.*Member, in, path);
}

// The rule for the field `Member` of T under `key`.
template <class T, auto Member>
constexpr FieldRule<T> field(std::string_view key) {
  return {key, &decodeMember<T, Member, TreeIn>,
          &decodeMember<T, Member, StreamIn>};
}

template <>
struct Fields<Location> {
  static constexpr FieldRule<Location> kRules[] = {
      field<Location, &Location::Address>("address"),
      field<Location, &Location::PostalCode>("postalCode"),
      field<Location, &Location::City>("city"),
      field<Location, &Location::CountryCode>("countryCode"),
      field<Location, &Location::Region>("region"),
  };
};

template <>
struct Fields<Basics> {
  static constexpr FieldRule<Basics> kRules[] = {
      field<Basics, &Basics::Name>("name"),
      field<Basics, &Basics::Label>("label"),
      field<Basics, &Basics::Picture>("picture"),
      field<Basics, &Basics::Email>("email"),
      field<Basics, &Basics::Phone>("phone"),
      field<Basics, &Basics::Wire>("wire"),
      field<Basics, &Basics::Website>("website"),
      field<Basics, &Basics::LinkedIn>("linkedin"),
      field<Basics, &Basics::Summary>("summary"),
      field<Basics, &Basics::Location>("location"),
      field<Basics, &Basics::Profiles>("profiles"),
  };
};

template <>
struct Fields<Work> {
  static constexpr FieldRule<Work> kRules[] = {
      field<Work, &Work::Company>("company"),
      field<Work, &Work::Omit>("omit"),
      field<Work, &Work::Location>("location"),
      field<Work, &Work::Position>("position"),
      field<Work, &Work::Start>("startDate"),
      field<Work, &Work::End>("endDate"),
      field<Work, &Work::Summary>("summary"),
      field<Work, &Work::Highlights>("highlights"),
      field<Work, &Work::Overview>("overview"),
      field<Work, &Work::OverviewHighlights>("overviewHighlights"),
  };
};

template <>
struct Fields<Achievement> {
  static constexpr FieldRule<Achievement> kRules[] = {
      field<Achievement, &Achievement::Name>("name"),
      field<Achievement, &Achievement::Details>("details"),
  };
};

template <>
struct Fields<Education> {
  static constexpr FieldRule<Education> kRules[] = {
      field<Education, &Education::Institution>("institution"),
      field<Education, &Education::Area>("area"),
      field<Education, &Education::StudyType>("studyType"),
      field<Education, &Education::StartDate>("startDate"),
      field<Education, &Education::EndDate>("endDate"),
      field<Education, &Education::Gpa>("gpa"),
      field<Education, &Education::Courses>("courses"),
  };
};

template <>
struct Fields<Award> {
  static constexpr FieldRule<Award> kRules[] = {
      field<Award, &Award::Title>("title"),
      field<Award, &Award::Date>("date"),
      field<Award, &Award::Awarder>("awarder"),
      field<Award, &Award::Summary>("summary"),
  };
};

template <>
struct Fields<Publication> {
  static constexpr FieldRule<Publication> kRules[] = {
      field<Publication, &Publication::Name>("name"),
      field<Publication, &Publication::Website>("website"),
      field<Publication, &Publication::Summary>("summary"),
  };
};

template <>
struct Fields<Skill> {
  static constexpr FieldRule<Skill> kRules[] = {
      field<Skill, &Skill::Name>("name"),
      field<Skill, &Skill::Level>("level"),
      field<Skill, &Skill::Keywords>("keywords"),
  };
};

template <>
struct Fields<Language> {
  static constexpr FieldRule<Language> kRules[] = {
      field<Language, &Language::Language>("language"),
      field<Language, &Language::Fluency>("fluency"),
  };
};

template <>
struct Fields<Reference> {
  static constexpr FieldRule<Reference> kRules[] = {
      field<Reference, &Reference::Name>("name"),
      field<Reference, &Reference::Date>("date"),
      field<Reference, &Reference::Reference>("reference"),
  };
};

template <>
struct Fields<Resume> {
  static constexpr FieldRule<Resume> kRules[] = {
      field<Resume, &Resume::Basics>("basics"),
      field<Resume, &Resume::Work>("work"),
      field<Resume, &Resume::Military>("military"),
      field<Resume, &Resume::Additional>("additional"),
      field<Resume, &Resume::Volunteer>("volunteer"),
      field<Resume, &Resume::Achievements>("achievements"),
      field<Resume, &Resume::Education>("education"),
      field<Resume, &Resume::Awards>("awards"),
      field<Resume, &Resume::Publications>("publications"),
      field<Resume, &Resume::Skills>("skills"),
      field<Resume, &Resume::Languages>("languages"),
      field<Resume, &Resume::Interests>("interests"),
      field<Resume, &Resume::References>("references"),
  };
};

}  // namespace

Result<Resume> decodeResumeFromTree(std::string_view json) {
  Result<JsonNode> tree = readJsonTree(json);
  if (!tree) return tree.error();
  Resume resume;
  if (Status status = decodeValue(resume, TreeIn{*tree}, Path{}); !status) {
    return status.error();
  }
  return resume;
}

std::optional<Resume> decodeResumeFromStream(std::string_view json) {
  JsonStream stream(json);
  Resume resume;
  if (!decodeValue(resume, StreamIn{stream}, Path{}) || !stream.atEnd()) {
    return std::nullopt;
  }
  return resume;
}

Result<Resume> decodeResume(std::string_view json) {
  // Documents that decode are read once, straight into the résumé. Any
  // other is read again as a tree, whose reader describes what is wrong
  // with it, and where: a syntax error anywhere comes before a value of
  // the wrong kind.
  if (std::optional<Resume> resume = decodeResumeFromStream(json)) {
    return std::move(*resume);
  }
  return decodeResumeFromTree(json);
}

}  // namespace vitae
