#include "resume/decode.h"

#include <cstddef>
#include <span>
#include <string>
#include <utility>
#include <vector>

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

// One field of record type T: its JSON key and how to decode into it.
template <class T>
struct FieldRule {
  std::string_view key;
  Status (*decode)(T& record, const JsonNode& node, const Path& path);
};

template <class T>
struct Fields;  // Fields<T>::kRules: the FieldRules of record type T

template <class T>
concept Record = requires {
  Fields<T>::kRules;
};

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
      engine::List list;
      list.reserve(node.items.size());
      for (const JsonNode& item : node.items) list.push_back(toAny(item));
      return Any(std::move(list));
    }
    case Kind::Object: {
      engine::Map map;
      for (const JsonMember& member : node.members) {
        map.insert_or_assign(member.key, toAny(member.value));
      }
      return Any(std::move(map));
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

template <Record T>
Status decodeValue(T& record, const JsonNode& node, const Path& path);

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

template <Record T>
Status decodeValue(T& record, const JsonNode& node, const Path& path) {
  if (node.kind == Kind::Null) return {};
  if (node.kind != Kind::Object) return kindError(node, Kind::Object, path);
  for (const JsonMember& member : node.members) {
    const FieldRule<T>* rule = findRule<T>(member.key);
    if (rule == nullptr) continue;
    Path field{&path, rule->key};
    if (Status status = rule->decode(record, member.value, field); !status) {
      return status;
    }
  }
  return {};
}

template <class T, auto Member>
Status decodeMember(T& record, const JsonNode& node, const Path& path) {
  return decodeValue(record.*Member, node, path);
}

template <>
struct Fields<Location> {
  static constexpr FieldRule<Location> kRules[] = {
      {"address", decodeMember<Location, &Location::Address>},
      {"postalCode", decodeMember<Location, &Location::PostalCode>},
      {"city", decodeMember<Location, &Location::City>},
      {"countryCode", decodeMember<Location, &Location::CountryCode>},
      {"region", decodeMember<Location, &Location::Region>},
  };
};

template <>
struct Fields<Basics> {
  static constexpr FieldRule<Basics> kRules[] = {
      {"name", decodeMember<Basics, &Basics::Name>},
      {"label", decodeMember<Basics, &Basics::Label>},
      {"picture", decodeMember<Basics, &Basics::Picture>},
      {"email", decodeMember<Basics, &Basics::Email>},
      {"phone", decodeMember<Basics, &Basics::Phone>},
      {"wire", decodeMember<Basics, &Basics::Wire>},
      {"website", decodeMember<Basics, &Basics::Website>},
      {"linkedin", decodeMember<Basics, &Basics::LinkedIn>},
      {"summary", decodeMember<Basics, &Basics::Summary>},
      {"location", decodeMember<Basics, &Basics::Location>},
      {"profiles", decodeMember<Basics, &Basics::Profiles>},
  };
};

template <>
struct Fields<Work> {
  static constexpr FieldRule<Work> kRules[] = {
      {"company", decodeMember<Work, &Work::Company>},
      {"omit", decodeMember<Work, &Work::Omit>},
      {"location", decodeMember<Work, &Work::Location>},
      {"position", decodeMember<Work, &Work::Position>},
      {"startDate", decodeMember<Work, &Work::Start>},
      {"endDate", decodeMember<Work, &Work::End>},
      {"summary", decodeMember<Work, &Work::Summary>},
      {"highlights", decodeMember<Work, &Work::Highlights>},
      {"overview", decodeMember<Work, &Work::Overview>},
      {"overviewHighlights", decodeMember<Work, &Work::OverviewHighlights>},
  };
};

template <>
struct Fields<Achievement> {
  static constexpr FieldRule<Achievement> kRules[] = {
      {"name", decodeMember<Achievement, &Achievement::Name>},
      {"details", decodeMember<Achievement, &Achievement::Details>},
  };
};

template <>
struct Fields<Education> {
  static constexpr FieldRule<Education> kRules[] = {
      {"institution", decodeMember<Education, &Education::Institution>},
      {"area", decodeMember<Education, &Education::Area>},
      {"studyType", decodeMember<Education, &Education::StudyType>},
      {"startDate", decodeMember<Education, &Education::StartDate>},
      {"endDate", decodeMember<Education, &Education::EndDate>},
      {"gpa", decodeMember<Education, &Education::Gpa>},
      {"courses", decodeMember<Education, &Education::Courses>},
  };
};

template <>
struct Fields<Award> {
  static constexpr FieldRule<Award> kRules[] = {
      {"title", decodeMember<Award, &Award::Title>},
      {"date", decodeMember<Award, &Award::Date>},
      {"awarder", decodeMember<Award, &Award::Awarder>},
      {"summary", decodeMember<Award, &Award::Summary>},
  };
};

template <>
struct Fields<Publication> {
  static constexpr FieldRule<Publication> kRules[] = {
      {"name", decodeMember<Publication, &Publication::Name>},
      {"website", decodeMember<Publication, &Publication::Website>},
      {"summary", decodeMember<Publication, &Publication::Summary>},
  };
};

template <>
struct Fields<Skill> {
  static constexpr FieldRule<Skill> kRules[] = {
      {"name", decodeMember<Skill, &Skill::Name>},
      {"level", decodeMember<Skill, &Skill::Level>},
      {"keywords", decodeMember<Skill, &Skill::Keywords>},
  };
};

template <>
struct Fields<Language> {
  static constexpr FieldRule<Language> kRules[] = {
      {"language", decodeMember<Language, &Language::Language>},
      {"fluency", decodeMember<Language, &Language::Fluency>},
  };
};

template <>
struct Fields<Reference> {
  static constexpr FieldRule<Reference> kRules[] = {
      {"name", decodeMember<Reference, &Reference::Name>},
      {"date", decodeMember<Reference, &Reference::Date>},
      {"reference", decodeMember<Reference, &Reference::Reference>},
  };
};

template <>
struct Fields<Resume> {
  static constexpr FieldRule<Resume> kRules[] = {
      {"basics", decodeMember<Resume, &Resume::Basics>},
      {"work", decodeMember<Resume, &Resume::Work>},
      {"military", decodeMember<Resume, &Resume::Military>},
      {"additional", decodeMember<Resume, &Resume::Additional>},
      {"volunteer", decodeMember<Resume, &Resume::Volunteer>},
      {"achievements", decodeMember<Resume, &Resume::Achievements>},
      {"education", decodeMember<Resume, &Resume::Education>},
      {"awards", decodeMember<Resume, &Resume::Awards>},
      {"publications", decodeMember<Resume, &Resume::Publications>},
      {"skills", decodeMember<Resume, &Resume::Skills>},
      {"languages", decodeMember<Resume, &Resume::Languages>},
      {"interests", decodeMember<Resume, &Resume::Interests>},
      {"references", decodeMember<Resume, &Resume::References>},
  };
};

}  // namespace

Result<Resume> decodeResume(std::string_view json) {
  Result<JsonNode> tree = readJsonTree(json);
  if (!tree) return tree.error();
  Resume resume;
  if (Status status = decodeValue(resume, *tree, Path{}); !status) {
    return status.error();
  }
  return resume;
}

}  // namespace vitae
