// The résumé document: the records that the JSON input decodes into and
// that templates read. Field names are the names templates use. A Resume is
// made empty, filled once by decodeResume() and only read afterwards.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/value.h"

namespace vitae {

// An element of a list-of-any field: any JSON value as decoded (numbers as
// double, objects as maps).
using Any = engine::Value;

struct Location {
  std::string Address;
  std::string PostalCode;
  std::string City;
  std::string CountryCode;
  std::string Region;
};

struct Basics {
  std::string Name;
  std::string Label;
  std::string Picture;
  std::string Email;
  std::string Phone;
  std::string Wire;
  std::string Website;
  std::string LinkedIn;
  std::string Summary;
  vitae::Location Location;
  std::vector<Any> Profiles;
};

// One position held at one employer (also one military posting).
struct Work {
  std::string Company;
  bool Omit = false;
  std::string Location;
  std::string Position;
  std::string Start;  // date text
  std::string End;    // date text; "current" for an ongoing position
  std::string Summary;
  std::vector<std::string> Highlights;
  std::string Overview;
  std::vector<std::string> OverviewHighlights;

  const std::string& StartDate() const { return Start; }
  const std::string& EndDate() const { return End; }
};

struct Achievement {
  std::string Name;
  std::string Details;
};

struct Education {
  std::string Institution;
  std::string Area;
  std::string StudyType;
  std::string StartDate;  // date text
  std::string EndDate;    // date text
  std::string Gpa;
  std::vector<Any> Courses;
};

struct Award {
  std::string Title;
  std::string Date;  // date text
  std::string Awarder;
  std::string Summary;
};

struct Publication {
  std::string Name;
  std::string Website;
  std::string Summary;
};

struct Skill {
  std::string Name;
  std::string Level;
  std::vector<Any> Keywords;
};

struct Language {
  std::string Language;
  std::string Fluency;
};

struct Reference {
  std::string Name;
  std::string Date;
  std::string Reference;
};

struct Resume {
  vitae::Basics Basics;
  std::vector<vitae::Work> Work;
  std::vector<vitae::Work> Military;
  std::string Additional;
  std::vector<Any> Volunteer;
  std::vector<vitae::Achievement> Achievements;
  std::vector<vitae::Education> Education;
  std::vector<vitae::Award> Awards;
  std::vector<vitae::Publication> Publications;
  std::vector<vitae::Skill> Skills;
  std::vector<vitae::Language> Languages;
  std::vector<Any> Interests;
  std::vector<vitae::Reference> References;
};

// The Resume as a template's data: a record value that keeps resume alive.
// Templates reach every field under its C++ name, and Work's StartDate and
// EndDate accessors as well.
engine::Value resumeValue(std::shared_ptr<const Resume> resume);

}  // namespace vitae

// How templates see the records (defined in resume_fields.cc).
namespace vitae::engine {
template <> const RecordType& recordTypeOf<Resume>();
template <> const RecordType& recordTypeOf<Basics>();
template <> const RecordType& recordTypeOf<Location>();
template <> const RecordType& recordTypeOf<Work>();
template <> const RecordType& recordTypeOf<Achievement>();
template <> const RecordType& recordTypeOf<Education>();
template <> const RecordType& recordTypeOf<Award>();
template <> const RecordType& recordTypeOf<Publication>();
template <> const RecordType& recordTypeOf<Skill>();
template <> const RecordType& recordTypeOf<Language>();
template <> const RecordType& recordTypeOf<Reference>();
}  // namespace vitae::engine
