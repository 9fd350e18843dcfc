// A test-only listing of a decoded Resume: one line "path = value" for every
// non-empty field, in field order, keyed by the JSON keys of each record's
// field list, so that tests compare whole documents.
#pragma once

#include <string>
#include <vector>

#include "resume/resume.h"
#include "support/describe_value.h"

namespace vitae {

// A list of records also gives its length, so that empty records show.
class ResumeDump {
 public:
  std::string text() const { return text_; }

  void add(const std::string& path, std::string_view value) {
    if (!value.empty()) line(path, "\"" + std::string(value) + "\"");
  }
  void add(const std::string& path, bool value) {
    if (value) line(path, "true");
  }
  void add(const std::string& path, TextList values) {
    if (values.empty()) return;
    std::string text;
    for (std::string_view value : values) {
      text += (text.empty() ? "[\"" : ", \"") + std::string(value) + "\"";
    }
    line(path, text + "]");
  }
  void add(const std::string& path, const std::vector<Any>& values) {
    if (!values.empty()) line(path, describeValue(Any(Any::List(values))));
  }
  template <Record T>
  void add(const std::string& path, const std::vector<T>& records) {
    if (records.empty()) return;
    line(path, std::to_string(records.size()) + " records");
    for (std::size_t i = 0; i < records.size(); ++i) {
      add(path + "[" + std::to_string(i) + "]", records[i]);
    }
  }
  template <Record T>
  void add(const std::string& path, const T& record) {
    forEachField<T>([&](const auto& field) {
      add(path.empty() ? std::string(field.key)
                       : path + "." + std::string(field.key),
          record.*field.member);
    });
  }

 private:
  void line(const std::string& path, const std::string& value) {
    text_ += path + " = " + value + "\n";
  }
  std::string text_;
};

inline std::string dumpResume(const Resume& resume) {
  ResumeDump d;
  d.add("", resume);
  return d.text();
}

}  // namespace vitae
