// The work history grouped by employer: collate() merges the positions held
// at one employer into one CollatedWork (period, overview, highlights,
// omission flag) and orders the employers newest first. collate() keeps all
// its state in the call and may run on any number of threads at once.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "resume/resume.h"

namespace vitae {

// One employer with its merged period and its positions.
struct CollatedWork {
  // The texts view those of the positions.
  std::string_view Company;  // the grouping key, as the positions spell it
  std::string_view Start;    // date text: the merged start of the positions
  std::string_view End;      // date text: the merged end of the positions
  // The employer's positions, in input order. They point into the input of
  // collate(), which must outlive the record.
  std::vector<const Work*> Position;
  bool Omit = true;  // whether every position is marked Omit
  std::string_view Overview;
  // One position's list, viewed where that position holds it.
  std::span<const std::string_view> OverviewHighlights;

  std::string_view StartDate() const { return Start; }
  std::string_view EndDate() const { return End; }
};

// Groups `work` by the exact Company text (letter case and blanks count)
// and merges each group, in input order, into one CollatedWork:
//   - Overview: the last non-empty Overview, else the first non-empty
//     Summary; OverviewHighlights likewise from OverviewHighlights and
//     Highlights;
//   - Start: folded with earlier(), End: folded with later(), each starting
//     from the first position's own date;
//   - Omit: true when every position has Omit set.
// The employers come out with open starts first, then by start, latest
// first; ties are in no particular order.
//
// Throws DateError for a malformed date that is read: "3."/"4." from
// earlier() and "5."/"6." from later() while merging. When there are two or
// more employers, every employer's Start is read once before sorting, and
// the first malformed one (by first appearance of its employer) throws
// "1. parsing <start>: <fault>", the number the ordering gives a malformed
// left-hand start; a single employer is not ordered and its Start is not
// read again. `work` is not changed, and the records point into it.
std::vector<CollatedWork> collate(const std::vector<Work>& work);
// The records would point into a temporary.
std::vector<CollatedWork> collate(std::vector<Work>&& work) = delete;

// The same over positions held elsewhere; no pointer may be null.
std::vector<CollatedWork> collate(std::span<const Work* const> work);

}  // namespace vitae
