/*
 * Builds the note from up to three parts: unknown keys, periods that end before they start, and
 * filled sections the style did not read. Each part is empty when it has nothing to report, so
 * joining them needs no further checks. The section part relies on the read log, which must
 * already hold what the template read.
 */
#include "cli/input_note.h"

#include <type_traits>

#include "resume/period_order.h"

namespace vitae {
namespace {

// Tells list members of a Resume from the others at compile time, so that sectionsLine() calls
// empty() and size() on vectors alone.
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
  // With 12 unknown keys, ten are named and the line ends in ", and 2 more".
  if (unknown.size() > kMaxNotedKeys) {
    line += ", and " + std::to_string(unknown.size() - kMaxNotedKeys) + " more";
  }
  return line + "\n";
}

std::string sectionsLine(const Resume& resume, const ResumeReadLog& read,
                         std::string_view style) {
  std::string sections;
  std::size_t count = 0;
  // Visiting the fields generically means a list added to the visited fields is covered without a
  // change here. The return skips just the current field.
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

std::string periodsLines(const Resume& resume) {
  std::vector<BackwardPeriod> backward = backwardPeriods(resume);
  std::string lines;
  for (std::size_t i = 0; i < backward.size() && i < kMaxNotedKeys; ++i) {
    const BackwardPeriod& period = backward[i];
    lines += "note: " + period.path + ".endDate " + std::string(period.end) +
             " is before its startDate " + std::string(period.start) + "\n";
  }
  if (backward.size() > kMaxNotedKeys) {
    lines += "note: and " + std::to_string(backward.size() - kMaxNotedKeys) +
             " more end dates before their start dates\n";
  }
  return lines;
}

}  // namespace

std::string inputNote(const std::vector<UnknownKey>& unknown,
                      const Resume& resume, const ResumeReadLog* read,
                      std::string_view style) {
  std::string note = keysLine(unknown) + periodsLines(resume);
  // A null log means it is not known what was read, so sections are left out.
  if (read != nullptr) note += sectionsLine(resume, *read, style);
  return note;
}

}  // namespace vitae
