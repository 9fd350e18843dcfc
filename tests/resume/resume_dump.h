// A test-only listing of a decoded Resume: one line "path = value" for every
// non-empty field, in field order, so that tests compare whole documents.
#pragma once

#include <string>
#include <vector>

#include "describe_value.h"
#include "resume/resume.h"

namespace vitae {

// A list of records also gives its length, so that empty records show.
class ResumeDump {
 public:
  std::string text() const { return text_; }

  void add(const std::string& path, const std::string& value) {
    if (!value.empty()) line(path, "\"" + value + "\"");
  }
  void add(const std::string& path, bool value) {
    if (value) line(path, "true");
  }
  void add(const std::string& path, const std::vector<std::string>& values) {
    if (values.empty()) return;
    std::string text;
    for (const std::string& value : values) {
      text += (text.empty() ? "[\"" : ", \"") + value + "\"";
    }
    line(path, text + "]");
  }
  void add(const std::string& path, const std::vector<Any>& values) {
    if (!values.empty()) line(path, describeValue(engine::List(values)));
  }
  template <class T>
  void add(const std::string& path, const std::vector<T>& records) {
    if (records.empty()) return;
    line(path, std::to_string(records.size()) + " records");
    for (std::size_t i = 0; i < records.size(); ++i) {
      add(path + "[" + std::to_string(i) + "]", records[i]);
    }
  }

  void add(const std::string& p, const Location& l) {
    add(p + ".address", l.Address);
    add(p + ".postalCode", l.PostalCode);
    add(p + ".city", l.City);
    add(p + ".countryCode", l.CountryCode);
    add(p + ".region", l.Region);
  }
  void add(const std::string& p, const Basics& b) {
    add(p + ".name", b.Name);
    add(p + ".label", b.Label);
    add(p + ".picture", b.Picture);
    add(p + ".email", b.Email);
    add(p + ".phone", b.Phone);
    add(p + ".wire", b.Wire);
    add(p + ".website", b.Website);
    add(p + ".linkedin", b.LinkedIn);
    add(p + ".summary", b.Summary);
    add(p + ".location", b.Location);
    add(p + ".profiles", b.Profiles);
  }
  void add(const std::string& p, const Work& w) {
    add(p + ".company", w.Company);
    add(p + ".omit", w.Omit);
    add(p + ".location", w.Location);
    add(p + ".position", w.Position);
    add(p + ".startDate", w.Start);
    add(p + ".endDate", w.End);
    add(p + ".summary", w.Summary);
    add(p + ".highlights", w.Highlights);
    add(p + ".overview", w.Overview);
    add(p + ".overviewHighlights", w.OverviewHighlights);
  }
  void add(const std::string& p, const Achievement& a) {
    add(p + ".name", a.Name);
    add(p + ".details", a.Details);
  }
  void add(const std::string& p, const Education& e) {
    add(p + ".institution", e.Institution);
    add(p + ".area", e.Area);
    add(p + ".studyType", e.StudyType);
    add(p + ".startDate", e.StartDate);
    add(p + ".endDate", e.EndDate);
    add(p + ".gpa", e.Gpa);
    add(p + ".courses", e.Courses);
  }
  void add(const std::string& p, const Award& a) {
    add(p + ".title", a.Title);
    add(p + ".date", a.Date);
    add(p + ".awarder", a.Awarder);
    add(p + ".summary", a.Summary);
  }
  void add(const std::string& p, const Publication& x) {
    add(p + ".name", x.Name);
    add(p + ".website", x.Website);
    add(p + ".summary", x.Summary);
  }
  void add(const std::string& p, const Skill& s) {
    add(p + ".name", s.Name);
    add(p + ".level", s.Level);
    add(p + ".keywords", s.Keywords);
  }
  void add(const std::string& p, const Language& l) {
    add(p + ".language", l.Language);
    add(p + ".fluency", l.Fluency);
  }
  void add(const std::string& p, const Reference& r) {
    add(p + ".name", r.Name);
    add(p + ".date", r.Date);
    add(p + ".reference", r.Reference);
  }
  void add(const Resume& r) {
    add("basics", r.Basics);
    add("work", r.Work);
    add("military", r.Military);
    add("additional", r.Additional);
    add("volunteer", r.Volunteer);
    add("achievements", r.Achievements);
    add("education", r.Education);
    add("awards", r.Awards);
    add("publications", r.Publications);
    add("skills", r.Skills);
    add("languages", r.Languages);
    add("interests", r.Interests);
    add("references", r.References);
  }

 private:
  void line(const std::string& path, const std::string& value) {
    text_ += path + " = " + value + "\n";
  }
  std::string text_;
};

inline std::string dumpResume(const Resume& resume) {
  ResumeDump d;
  d.add(resume);
  return d.text();
}

}  // namespace vitae
