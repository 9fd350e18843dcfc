// The record types of the résumé as templates see them. Every field is
// reachable under its C++ name. Sub-records and list elements become record
// values, and texts become text values, that point into the document and
// keep its owner alive; nothing of the document is copied.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "resume/resume.h"

namespace vitae {
namespace {

using engine::List;
using engine::RecordType;
using engine::Value;

// One field of record type T: its name and how to read it.
template <class T>
struct Getter {
  // Matched exactly, case included: "city" does not find "City".
  std::string_view name;
  // A plain function pointer keeps the tables below constexpr, so a lambda stored here must
  // capture nothing and take exactly this parameter. `self` serves twice: as the record to read
  // and as the owner handed on to the values made from it.
  Value (*get)(const std::shared_ptr<const T>& self);
};

// Makes one text value per element, in order; no texts give an empty list. `Owner` is the type of
// the record that holds the texts.
template <class Owner>
List textList(const std::shared_ptr<const Owner>& owner,
              const std::vector<std::string>& texts) {
  List list;
  list.reserve(texts.size());
  // Bound by reference so that textIn() is given the text inside the record, not a loop copy that
  // dies with each turn.
  for (const std::string& text : texts) {
    list.push_back(Value::textIn(owner, text));
  }
  return list;
}

// Builds each element from the Any itself, so unlike the other two list helpers it takes no owner.
List anyList(const std::vector<Any>& values) {
  return List(values.begin(), values.end());
}

// Makes one record value per element, each tied to `owner`. The values point at the vector's own
// elements, so the vector must not grow or be changed while they are in use.
template <class T, class Owner>
List recordList(const std::shared_ptr<const Owner>& owner,
                const std::vector<T>& records) {
  List list;
  list.reserve(records.size());
  for (const T& record : records) {
    list.push_back(Value::recordIn(owner, record));
  }
  return list;
}

// Looks `name` up by a linear scan of the record's table and reads the field only when it is
// found; an unknown name gives nullopt, which is distinct from a field whose text is empty.
// Callers must spell out T, as it cannot be deduced from an array passed as a span.
template <class T>
std::optional<Value> fieldOf(std::span<const Getter<T>> getters,
                             const std::shared_ptr<const void>& self,
                             std::string_view name) {
  for (const Getter<T>& getter : getters) {
    if (getter.name == name) {
      // The cast is unchecked: `self` must really point at a T, which holds as long as each
      // RecordType is used only with its own record type. The cast pointer is a temporary that
      // lives until the getter returns, so the getter may take it by reference.
      return getter.get(std::static_pointer_cast<const T>(self));
    }
  }
  return std::nullopt;
}

// Shortens the lambdas' parameter to the exact type that Getter::get expects.
template <class T>
using Self = const std::shared_ptr<const T>&;

constexpr Getter<Location> kLocationFields[] = {
    {"Address", [](Self<Location> l) { return Value::textIn(l, l->Address); }},
    {"PostalCode",
     [](Self<Location> l) { return Value::textIn(l, l->PostalCode); }},
    {"City", [](Self<Location> l) { return Value::textIn(l, l->City); }},
    {"CountryCode",
     [](Self<Location> l) { return Value::textIn(l, l->CountryCode); }},
    {"Region", [](Self<Location> l) { return Value::textIn(l, l->Region); }},
};

// Location is given as a record, not a text, so reading a city takes two lookups: "Location" here,
// then "City" in kLocationFields.
constexpr Getter<Basics> kBasicsFields[] = {
    {"Name", [](Self<Basics> b) { return Value::textIn(b, b->Name); }},
    {"Label", [](Self<Basics> b) { return Value::textIn(b, b->Label); }},
    {"Picture", [](Self<Basics> b) { return Value::textIn(b, b->Picture); }},
    {"Email", [](Self<Basics> b) { return Value::textIn(b, b->Email); }},
    {"Phone", [](Self<Basics> b) { return Value::textIn(b, b->Phone); }},
    {"Wire", [](Self<Basics> b) { return Value::textIn(b, b->Wire); }},
    {"Website", [](Self<Basics> b) { return Value::textIn(b, b->Website); }},
    {"LinkedIn", [](Self<Basics> b) { return Value::textIn(b, b->LinkedIn); }},
    {"Summary", [](Self<Basics> b) { return Value::textIn(b, b->Summary); }},
    {"Location",
     [](Self<Basics> b) { return Value::recordIn(b, b->Location); }},
    {"Profiles", [](Self<Basics> b) { return Value(anyList(b->Profiles)); }},
};

// StartDate and EndDate call the methods of Work, which return Start and End, so each date answers
// to two names: with Start "2020-05", both "Start" and "StartDate" give "2020-05". Location is a
// plain text here, unlike the record in Basics.
constexpr Getter<Work> kWorkFields[] = {
    {"Company", [](Self<Work> w) { return Value::textIn(w, w->Company); }},
    {"Omit", [](Self<Work> w) { return Value(w->Omit); }},
    {"Location", [](Self<Work> w) { return Value::textIn(w, w->Location); }},
    {"Position", [](Self<Work> w) { return Value::textIn(w, w->Position); }},
    {"Start", [](Self<Work> w) { return Value::textIn(w, w->Start); }},
    {"End", [](Self<Work> w) { return Value::textIn(w, w->End); }},
    {"Summary", [](Self<Work> w) { return Value::textIn(w, w->Summary); }},
    {"Highlights",
     [](Self<Work> w) { return Value(textList(w, w->Highlights)); }},
    {"Overview", [](Self<Work> w) { return Value::textIn(w, w->Overview); }},
    {"OverviewHighlights",
     [](Self<Work> w) { return Value(textList(w, w->OverviewHighlights)); }},
    {"StartDate",
     [](Self<Work> w) { return Value::textIn(w, w->StartDate()); }},
    {"EndDate", [](Self<Work> w) { return Value::textIn(w, w->EndDate()); }},
};

constexpr Getter<Achievement> kAchievementFields[] = {
    {"Name", [](Self<Achievement> a) { return Value::textIn(a, a->Name); }},
    {"Details",
     [](Self<Achievement> a) { return Value::textIn(a, a->Details); }},
};

// Gpa is a text like the dates, so it comes out as it stands in the record, with no number parsed.
constexpr Getter<Education> kEducationFields[] = {
    {"Institution",
     [](Self<Education> e) { return Value::textIn(e, e->Institution); }},
    {"Area", [](Self<Education> e) { return Value::textIn(e, e->Area); }},
    {"StudyType",
     [](Self<Education> e) { return Value::textIn(e, e->StudyType); }},
    {"StartDate",
     [](Self<Education> e) { return Value::textIn(e, e->StartDate); }},
    {"EndDate", [](Self<Education> e) { return Value::textIn(e, e->EndDate); }},
    {"Gpa", [](Self<Education> e) { return Value::textIn(e, e->Gpa); }},
    {"Courses", [](Self<Education> e) { return Value(anyList(e->Courses)); }},
};

// Date is handed on as text; nothing here checks or reformats it.
constexpr Getter<Award> kAwardFields[] = {
    {"Title", [](Self<Award> a) { return Value::textIn(a, a->Title); }},
    {"Date", [](Self<Award> a) { return Value::textIn(a, a->Date); }},
    {"Awarder", [](Self<Award> a) { return Value::textIn(a, a->Awarder); }},
    {"Summary", [](Self<Award> a) { return Value::textIn(a, a->Summary); }},
};

constexpr Getter<Publication> kPublicationFields[] = {
    {"Name", [](Self<Publication> p) { return Value::textIn(p, p->Name); }},
    {"Website",
     [](Self<Publication> p) { return Value::textIn(p, p->Website); }},
    {"Summary",
     [](Self<Publication> p) { return Value::textIn(p, p->Summary); }},
};

constexpr Getter<Skill> kSkillFields[] = {
    {"Name", [](Self<Skill> s) { return Value::textIn(s, s->Name); }},
    {"Level", [](Self<Skill> s) { return Value::textIn(s, s->Level); }},
    {"Keywords", [](Self<Skill> s) { return Value(anyList(s->Keywords)); }},
};

// The "Language" entry is the text member of that name, not the record around it.
constexpr Getter<Language> kLanguageFields[] = {
    {"Language",
     [](Self<Language> l) { return Value::textIn(l, l->Language); }},
    {"Fluency", [](Self<Language> l) { return Value::textIn(l, l->Fluency); }},
};

constexpr Getter<Reference> kReferenceFields[] = {
    {"Name", [](Self<Reference> r) { return Value::textIn(r, r->Name); }},
    {"Date", [](Self<Reference> r) { return Value::textIn(r, r->Date); }},
    {"Reference",
     [](Self<Reference> r) { return Value::textIn(r, r->Reference); }},
};

// The root table, from which the other records are reached. Work and Military hold the same
// element type and so share kWorkFields. The `texts` member has no entry, which keeps the store
// out of templates' reach.
constexpr Getter<Resume> kResumeFields[] = {
    {"Basics", [](Self<Resume> r) { return Value::recordIn(r, r->Basics); }},
    {"Work", [](Self<Resume> r) { return Value(recordList(r, r->Work)); }},
    {"Military",
     [](Self<Resume> r) { return Value(recordList(r, r->Military)); }},
    {"Additional",
     [](Self<Resume> r) { return Value::textIn(r, r->Additional); }},
    {"Volunteer", [](Self<Resume> r) { return Value(anyList(r->Volunteer)); }},
    {"Achievements",
     [](Self<Resume> r) { return Value(recordList(r, r->Achievements)); }},
    {"Education",
     [](Self<Resume> r) { return Value(recordList(r, r->Education)); }},
    {"Awards", [](Self<Resume> r) { return Value(recordList(r, r->Awards)); }},
    {"Publications",
     [](Self<Resume> r) { return Value(recordList(r, r->Publications)); }},
    {"Skills", [](Self<Resume> r) { return Value(recordList(r, r->Skills)); }},
    {"Languages",
     [](Self<Resume> r) { return Value(recordList(r, r->Languages)); }},
    {"Interests", [](Self<Resume> r) { return Value(anyList(r->Interests)); }},
    {"References",
     [](Self<Resume> r) { return Value(recordList(r, r->References)); }},
};

// The RecordType named `name` whose fields are `getters`.
template <class T, const auto& getters>
const RecordType& recordType(std::string_view name) {
  // Built on the first call and kept for the rest of the program, so the returned reference stays
  // valid. There is one per pair of T and table, and `name` counts only on the call that builds
  // it.
  static const RecordType type{name, [](const std::shared_ptr<const void>& self,
                                        std::string_view field) {
                                 // `getters` is a template argument, not a local, so the lambda
                                 // can use it without a capture. A table of another record type
                                 // would not compile here.
                                 return fieldOf<T>(getters, self, field);
                               }};
  return type;
}

}  // namespace

// Takes the pointer by value and moves it on: a caller may give up its share of the résumé or pass
// a copy and keep its own.
engine::Value resumeValue(std::shared_ptr<const Resume> resume) {
  return Value::record(std::move(resume));
}

}  // namespace vitae

namespace vitae::engine {

// The specialisations stand outside the unnamed namespace because they must be declared in a
// namespace that encloses the primary template. Each ties one record type to its table and its
// name.
template <>
const RecordType& recordTypeOf<Resume>() {
  return recordType<Resume, kResumeFields>("Resume");
}
template <>
const RecordType& recordTypeOf<Basics>() {
  return recordType<Basics, kBasicsFields>("Basics");
}
template <>
const RecordType& recordTypeOf<Location>() {
  return recordType<Location, kLocationFields>("Location");
}
// Serves the entries of both Work and Military, so a military posting also carries the type name
// "Work".
template <>
const RecordType& recordTypeOf<Work>() {
  return recordType<Work, kWorkFields>("Work");
}
template <>
const RecordType& recordTypeOf<Achievement>() {
  return recordType<Achievement, kAchievementFields>("Achievement");
}
template <>
const RecordType& recordTypeOf<Education>() {
  return recordType<Education, kEducationFields>("Education");
}
template <>
const RecordType& recordTypeOf<Award>() {
  return recordType<Award, kAwardFields>("Award");
}
template <>
const RecordType& recordTypeOf<Publication>() {
  return recordType<Publication, kPublicationFields>("Publication");
}
template <>
const RecordType& recordTypeOf<Skill>() {
  return recordType<Skill, kSkillFields>("Skill");
}
template <>
const RecordType& recordTypeOf<Language>() {
  return recordType<Language, kLanguageFields>("Language");
}
// A further record type needs the same two pieces: a Getter table above, and a specialisation here
// that passes the type and the table to recordType().
template <>
const RecordType& recordTypeOf<Reference>() {
  return recordType<Reference, kReferenceFields>("Reference");
}

}  // namespace vitae::engine
