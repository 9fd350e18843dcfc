/*
 * Builds a note of up to two lines. keysLine() lists the keys that matched no field, and
 * sectionsLine() goes through the fields of Resume for filled lists that the read log does not
 * mark as read. Either returns an empty text when it has nothing to report, so inputNote() can
 * simply join them.
 */
#include "cli/input_note.h"

#include <type_traits>

namespace vitae {
namespace {

// Tells at compile time which members are vectors, so that the code calling empty() and size() is
// compiled for those alone.
template <class T>
struct IsList : std::false_type {};
template <class T>
struct IsList<std::vector<T>> : std::true_type {};

std::string keysLine(const std::vector<UnknownKey>& unknown) {
  if (unknown.empty()) return "";
  std::string line = "note: keys that fill nothing: ";
  for (std::size_t i = 0; i < unknown.size() && i < kMaxNotedKeys; ++i) {
    if (i > 0) line += ", ";
    line += unknown[i].path;
    if (!unknown[i].suggestion.empty()) {
      line += " (did you mean \"" + unknown[i].suggestion + "\"?)";
    }
  }
  // With 12 keys, ten are named and the line ends in ", and 2 more".
  if (unknown.size() > kMaxNotedKeys) {
    line += ", and " + std::to_string(unknown.size() - kMaxNotedKeys) + " more";
  }
  return line + "\n";
}

std::string sectionsLine(const Resume& resume, const ResumeReadLog& read,
                         std::string_view style) {
  std::string sections;
  std::size_t count = 0;
  forEachField<Resume>([&](const auto& field) {
    using Member = typename std::decay_t<decltype(field)>::Member;
    if constexpr (IsList<Member>::value) {
      const Member& list = resume.*field.member;
      if (list.empty() || field.key == "references" || read.wasRead(field.name))
        return;
      if (!sections.empty()) sections += ", ";
      sections +=
          std::string(field.key) + " (" + std::to_string(list.size()) + ")";
      ++count;
    }
  });
  if (count == 0) return "";
  return "note: " + sections + (count == 1 ? " is" : " are") +
         " not printed by style \"" + std::string(style) + "\"\n";
}

}  // namespace

std::string inputNote(const std::vector<UnknownKey>& unknown,
                      const Resume& resume, const ResumeReadLog* read,
                      std::string_view style) {
  std::string note = keysLine(unknown);
  if (read != nullptr) note += sectionsLine(resume, *read, style);
  return note;
}

}  // namespace vitae
