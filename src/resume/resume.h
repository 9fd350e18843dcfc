// The résumé document: the records that the JSON input decodes into and
// that templates read. Member names are the names templates use. Each
// record's Schema lists its fields once, with their JSON keys; decoding,
// the template view and the alias rules all walk that list. A Resume is
// made empty, filled once by decodeResume() and only read afterwards.
// Its texts are views: a decoded Resume keeps what they view in its
// TextStore, which copies of the Resume share; a Resume made by hand views
// texts that its maker keeps alive.
//
// The keys follow the JSON Resume schema (1.0) where it has the same
// field, and its other spellings are aliases: work[].name and
// work[].description fill Company and Overview, basics.url and
// basics.image fill Website and Picture, education[].score fills Gpa,
// publications[].url fills Website. The schema's earlier spellings are
// aliases too: website fills Url in work, volunteer and project entries,
// and a volunteer entry's name fills Organization.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "resume/any.h"
#include "resume/schema.h"
#include "resume/text_store.h"

namespace vitae {

// A list of texts, viewed where the résumé's TextStore (or, for a record
// made by hand, its maker) keeps it.
using TextList = std::span<const std::string_view>;

// Pairs plain records with Schema specialisations that tie a JSON key and a template name to a
// pointer to the member holding the value. Generic code can thus fill or read a record by walking
// kFields and applying each pointer, with no code per record. The link is made by hand: a new
// member stays out of such a walk until its Schema lists it too. Small records come first and
// Resume last, because a record held by value must be complete and a specialisation must be
// declared before anything instantiates it. Records own their vectors but not their characters, so
// a record must not outlive the store its texts view.
struct Location {
  std::string_view Address;
  std::string_view PostalCode;
  std::string_view City;
  std::string_view CountryCode;
  std::string_view Region;
};

template <>
struct Schema<Location> {
  static constexpr std::string_view kName = "Location";
  // A tuple, not an array, since pointers to members differ in type with the member: here they all
  // lead to texts, but Work mixes texts, a bool and TextLists. Code that walks it has to handle
  // each entry at compile time.
  static constexpr std::tuple kFields{
      field("address", "Address", &Location::Address),
      field("postalCode", "PostalCode", &Location::PostalCode),
      field("city", "City", &Location::City),
      field("countryCode", "CountryCode", &Location::CountryCode),
      field("region", "Region", &Location::Region),
  };
};

// One account on a social network or similar site.
struct Profile {
  std::string_view Network;
  std::string_view Username;
  std::string_view Url;
};

template <>
struct Schema<Profile> {
  static constexpr std::string_view kName = "Profile";
  static constexpr std::tuple kFields{
      field("network", "Network", &Profile::Network),
      field("username", "Username", &Profile::Username),
      field("url", "Url", &Profile::Url),
  };
};

// An absent key leaves its text as the empty view it was made with, so by length alone a missing
// "phone" and one given as "" look the same.
struct Basics {
  std::string_view Name;
  std::string_view Label;
  std::string_view Picture;
  std::string_view Email;
  std::string_view Phone;
  std::string_view Wire;
  std::string_view Website;
  std::string_view LinkedIn;
  std::string_view Summary;
  // The type is qualified because the member takes the same name: a bare `Location Location;`
  // would give one name two meanings within the class, which C++ forbids. Resume qualifies its
  // types for the same reason.
  vitae::Location Location;
  std::vector<Profile> Profiles;
};

template <>
struct Schema<Basics> {
  static constexpr std::string_view kName = "Basics";
  static constexpr std::tuple kFields{
      field("name", "Name", &Basics::Name),
      field("label", "Label", &Basics::Label),
      field("picture", "Picture", &Basics::Picture),
      field("email", "Email", &Basics::Email),
      field("phone", "Phone", &Basics::Phone),
      field("wire", "Wire", &Basics::Wire),
      field("website", "Website", &Basics::Website),
      field("linkedin", "LinkedIn", &Basics::LinkedIn),
      field("summary", "Summary", &Basics::Summary),
      field("location", "Location", &Basics::Location),
      field("profiles", "Profiles", &Basics::Profiles),
  };
  // Each pair gives the other spelling first and then the JSON key of the field, not its template
  // name. So "url" leads to "website", whose entry in kFields points at Website. A target that
  // matches no key in kFields would lead nowhere. Records without aliases leave kAliases out, and
  // a specialisation inherits nothing from the primary template, so generic code must test whether
  // it is there.
  static constexpr Alias kAliases[] = {
      {"url", "website"},
      {"image", "picture"},
  };
};

// One position held at one employer (also one military posting).
struct Work {
  std::string_view Company;
  // The initialiser matters: unlike the views, which start empty by themselves, a bool without one
  // would hold an indeterminate value in a Work whose JSON has no "omit".
  bool Omit = false;
  // A single text here, whereas the member of the same name in Basics is a whole Location record;
  // the key "location" therefore takes a different shape in each.
  std::string_view Location;
  std::string_view Position;
  std::string_view Start;  // date text
  std::string_view End;    // date text; "current" for an ongoing position
  std::string_view Summary;
  // Only a pointer and a length: copying a Work copies neither the array of views nor their
  // characters, so both must stay alive elsewhere.
  TextList Highlights;
  std::string_view Overview;
  TextList OverviewHighlights;
  std::string_view Url;

  // Give Start and End under the names that Volunteer, Education and Project use for their dates.
  // Here they are methods and there data members, so C++ code needs the parentheses for a Work
  // only. They are not in kFields, and the views they return last as long as those in the fields.
  std::string_view StartDate() const { return Start; }
  std::string_view EndDate() const { return End; }
};

template <>
struct Schema<Work> {
  static constexpr std::string_view kName = "Work";
  static constexpr std::tuple kFields{
      field("company", "Company", &Work::Company),
      field("omit", "Omit", &Work::Omit),
      field("location", "Location", &Work::Location),
      field("position", "Position", &Work::Position),
      dateField("startDate", "Start", &Work::Start),
      dateField("endDate", "End", &Work::End),
      field("summary", "Summary", &Work::Summary),
      field("highlights", "Highlights", &Work::Highlights),
      field("overview", "Overview", &Work::Overview),
      field("overviewHighlights", "OverviewHighlights",
            &Work::OverviewHighlights),
      field("url", "Url", &Work::Url),
  };
  static constexpr Alias kAliases[] = {
      {"name", "company"},
      {"description", "overview"},
      {"website", "url"},
  };
};

struct Volunteer {
  std::string_view Organization;
  std::string_view Position;
  std::string_view Url;
  // Kept as written, not as a parsed date: code that sorts or computes with it must parse it first
  // and allow for an empty text.
  std::string_view StartDate;  // date text
  std::string_view EndDate;    // date text
  std::string_view Summary;
  TextList Highlights;
};

template <>
struct Schema<Volunteer> {
  static constexpr std::string_view kName = "Volunteer";
  static constexpr std::tuple kFields{
      field("organization", "Organization", &Volunteer::Organization),
      field("position", "Position", &Volunteer::Position),
      field("url", "Url", &Volunteer::Url),
      dateField("startDate", "StartDate", &Volunteer::StartDate),
      dateField("endDate", "EndDate", &Volunteer::EndDate),
      field("summary", "Summary", &Volunteer::Summary),
      field("highlights", "Highlights", &Volunteer::Highlights),
  };
  static constexpr Alias kAliases[] = {
      {"name", "organization"},
      {"website", "url"},
  };
};

struct Achievement {
  std::string_view Name;
  std::string_view Details;
};

template <>
struct Schema<Achievement> {
  static constexpr std::string_view kName = "Achievement";
  static constexpr std::tuple kFields{
      field("name", "Name", &Achievement::Name),
      field("details", "Details", &Achievement::Details),
  };
};

struct Education {
  std::string_view Institution;
  std::string_view Area;
  std::string_view StudyType;
  std::string_view StartDate;  // date text
  std::string_view EndDate;    // date text
  // A text, so that "3.7/4.0" fits as well as "3.7"; comparing two of these compares characters,
  // not numbers.
  std::string_view Gpa;
  // The record owns this vector, so copying an Education copies its elements, unlike a TextList.
  // The elements are Any, so code written for a TextList cannot take them.
  std::vector<Any> Courses;
  std::string_view Url;
};

template <>
struct Schema<Education> {
  static constexpr std::string_view kName = "Education";
  static constexpr std::tuple kFields{
      field("institution", "Institution", &Education::Institution),
      field("area", "Area", &Education::Area),
      field("studyType", "StudyType", &Education::StudyType),
      dateField("startDate", "StartDate", &Education::StartDate),
      dateField("endDate", "EndDate", &Education::EndDate),
      field("gpa", "Gpa", &Education::Gpa),
      field("courses", "Courses", &Education::Courses),
      field("url", "Url", &Education::Url),
  };
  static constexpr Alias kAliases[] = {
      {"score", "gpa"},
  };
};

struct Award {
  std::string_view Title;
  std::string_view Date;  // date text
  std::string_view Awarder;
  std::string_view Summary;
};

template <>
struct Schema<Award> {
  static constexpr std::string_view kName = "Award";
  static constexpr std::tuple kFields{
      field("title", "Title", &Award::Title),
      dateField("date", "Date", &Award::Date),
      field("awarder", "Awarder", &Award::Awarder),
      field("summary", "Summary", &Award::Summary),
  };
};

struct Certificate {
  std::string_view Name;
  std::string_view Date;  // date text
  std::string_view Url;
  std::string_view Issuer;
};

template <>
struct Schema<Certificate> {
  static constexpr std::string_view kName = "Certificate";
  static constexpr std::tuple kFields{
      field("name", "Name", &Certificate::Name),
      dateField("date", "Date", &Certificate::Date),
      field("url", "Url", &Certificate::Url),
      field("issuer", "Issuer", &Certificate::Issuer),
  };
};

struct Publication {
  std::string_view Name;
  std::string_view Publisher;
  std::string_view ReleaseDate;  // date text
  std::string_view Website;
  std::string_view Summary;
};

template <>
struct Schema<Publication> {
  static constexpr std::string_view kName = "Publication";
  static constexpr std::tuple kFields{
      field("name", "Name", &Publication::Name),
      field("publisher", "Publisher", &Publication::Publisher),
      dateField("releaseDate", "ReleaseDate", &Publication::ReleaseDate),
      field("website", "Website", &Publication::Website),
      field("summary", "Summary", &Publication::Summary),
  };
  // Publication has no Url member, so "url" needs this pair to reach Website; records such as
  // Award's neighbour Certificate list "url" as a field instead.
  static constexpr Alias kAliases[] = {
      {"url", "website"},
  };
};

struct Skill {
  std::string_view Name;
  std::string_view Level;
  std::vector<Any> Keywords;
};

template <>
struct Schema<Skill> {
  static constexpr std::string_view kName = "Skill";
  static constexpr std::tuple kFields{
      field("name", "Name", &Skill::Name),
      field("level", "Level", &Skill::Level),
      field("keywords", "Keywords", &Skill::Keywords),
  };
};

// A data member may share the name of its class only while the class declares no constructor, so
// adding one here, or to Reference, would not compile. Keep both as plain aggregates.
struct Language {
  std::string_view Language;
  std::string_view Fluency;
};

template <>
struct Schema<Language> {
  static constexpr std::string_view kName = "Language";
  static constexpr std::tuple kFields{
      field("language", "Language", &Language::Language),
      field("fluency", "Fluency", &Language::Fluency),
  };
};

struct Project {
  std::string_view Name;
  std::string_view Description;
  TextList Highlights;
  // Held like the Keywords of Skill, as owned Any elements, while Highlights and Roles beside it
  // are views of texts kept elsewhere.
  std::vector<Any> Keywords;
  std::string_view StartDate;  // date text
  std::string_view EndDate;    // date text
  std::string_view Url;
  TextList Roles;
  std::string_view Entity;
  std::string_view Type;
};

template <>
struct Schema<Project> {
  static constexpr std::string_view kName = "Project";
  static constexpr std::tuple kFields{
      field("name", "Name", &Project::Name),
      field("description", "Description", &Project::Description),
      field("highlights", "Highlights", &Project::Highlights),
      field("keywords", "Keywords", &Project::Keywords),
      dateField("startDate", "StartDate", &Project::StartDate),
      dateField("endDate", "EndDate", &Project::EndDate),
      field("url", "Url", &Project::Url),
      field("roles", "Roles", &Project::Roles),
      field("entity", "Entity", &Project::Entity),
      field("type", "Type", &Project::Type),
  };
  static constexpr Alias kAliases[] = {
      {"website", "url"},
  };
};

struct Reference {
  std::string_view Name;
  std::string_view Date;
  std::string_view Reference;
};

template <>
struct Schema<Reference> {
  static constexpr std::string_view kName = "Reference";
  // The date goes through field(), as the name does, and not through dateField() as the dates of
  // the other records do.
  static constexpr std::tuple kFields{
      field("name", "Name", &Reference::Name),
      field("date", "Date", &Reference::Date),
      field("reference", "Reference", &Reference::Reference),
  };
};

struct Resume {
  vitae::Basics Basics;
  std::vector<vitae::Work> Work;
  // Uses the same record as Work, so the Schema of Work, aliases included, describes both lists.
  // The qualified type is needed here too, as a bare Work would by now name the member above.
  std::vector<vitae::Work> Military;
  std::string_view Additional;
  std::vector<vitae::Volunteer> Volunteer;
  std::vector<vitae::Achievement> Achievements;
  std::vector<vitae::Education> Education;
  std::vector<vitae::Award> Awards;
  std::vector<vitae::Certificate> Certificates;
  std::vector<vitae::Publication> Publications;
  std::vector<vitae::Skill> Skills;
  std::vector<vitae::Language> Languages;
  std::vector<Any> Interests;
  std::vector<vitae::Project> Projects;
  std::vector<vitae::Reference> References;

  // What the texts view, for a decoded résumé; not a field.
  std::shared_ptr<const TextStore> texts;
};

template <>
struct Schema<Resume> {
  static constexpr std::string_view kName = "Resume";
  static constexpr std::tuple kFields{
      field("basics", "Basics", &Resume::Basics),
      field("work", "Work", &Resume::Work),
      field("military", "Military", &Resume::Military),
      field("additional", "Additional", &Resume::Additional),
      field("volunteer", "Volunteer", &Resume::Volunteer),
      field("achievements", "Achievements", &Resume::Achievements),
      field("education", "Education", &Resume::Education),
      field("awards", "Awards", &Resume::Awards),
      field("certificates", "Certificates", &Resume::Certificates),
      field("publications", "Publications", &Resume::Publications),
      field("skills", "Skills", &Resume::Skills),
      field("languages", "Languages", &Resume::Languages),
      field("interests", "Interests", &Resume::Interests),
      field("projects", "Projects", &Resume::Projects),
      field("references", "References", &Resume::References),
  };
  // Top-level keys that have no field, so a Resume has no place for their contents.
  static constexpr std::string_view kKnownKeys[] = {"$schema", "meta"};
  // Same shape as an alias, the other spelling first and the field's key second, but kept apart
  // from kAliases: "experience" is not declared as another way to fill Work. The second text must
  // stay equal to a key in kFields, so renaming a key means changing it here as well.
  static constexpr Alias kHints[] = {
      {"experience", "work"},
      {"employment", "work"},
      {"jobs", "work"},
      {"certifications", "certificates"},
      {"hobbies", "interests"},
      {"portfolio", "projects"},
      {"recommendations", "references"},
  };
};

}  // namespace vitae
