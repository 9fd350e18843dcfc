// How templates see the résumé: every record is a record value whose
// fields are reached under their template names (Schema<T>'s field list),
// plus Work's StartDate and EndDate accessors. Sub-records and list
// elements point into the document and keep its owner alive; nothing of the
// document is copied but texts.
//
// An interest that is an object with a name or keywords reads as the text
// "Name (keyword, keyword)", so that every output prints it as words;
// other interests read as decoded.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "engine/value.h"
#include "resume/collate.h"
#include "resume/resume.h"

namespace vitae {

// The Resume as a template's data: a record value that keeps resume alive.
engine::Value resumeValue(std::shared_ptr<const Resume> resume);

// `value` as a template value: lists as lists, objects as maps.
engine::Value anyValue(const Any& value);

// The text an interest prints as: "Wildlife (Ferrets, Unicorns)" for an
// object with a name and keywords (keys in any letter case), the name
// alone without keywords, the keywords alone without a name. Any other
// interest is returned as anyValue() gives it.
engine::Value interestValue(const Any& interest);

// While it lives, notes on its thread the name of every field of a Resume
// that a template reads, so that a run can tell which sections its style
// prints. Logs nest; the innermost one notes.
class ResumeReadLog {
 public:
  ResumeReadLog();
  ~ResumeReadLog();
  ResumeReadLog(const ResumeReadLog&) = delete;
  ResumeReadLog& operator=(const ResumeReadLog&) = delete;

  bool wasRead(std::string_view field) const;
  void note(std::string_view field);

 private:
  std::set<std::string, std::less<>> read_;
  ResumeReadLog* outer_;
};

}  // namespace vitae

namespace vitae::engine {
template <>
const RecordType& recordTypeOf<Resume>();
template <>
const RecordType& recordTypeOf<Basics>();
template <>
const RecordType& recordTypeOf<Location>();
template <>
const RecordType& recordTypeOf<Profile>();
template <>
const RecordType& recordTypeOf<Work>();
template <>
const RecordType& recordTypeOf<Volunteer>();
template <>
const RecordType& recordTypeOf<Achievement>();
template <>
const RecordType& recordTypeOf<Education>();
template <>
const RecordType& recordTypeOf<Award>();
template <>
const RecordType& recordTypeOf<Certificate>();
template <>
const RecordType& recordTypeOf<Publication>();
template <>
const RecordType& recordTypeOf<Skill>();
template <>
const RecordType& recordTypeOf<Language>();
template <>
const RecordType& recordTypeOf<Project>();
template <>
const RecordType& recordTypeOf<Reference>();
}  // namespace vitae::engine
