#include "resume/collate.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "resume/dates.h"

namespace vitae {
namespace {

// A new employer record for `first`, its first position, before merging.
CollatedWork startRecord(const Work& first) {
  CollatedWork record;
  record.Company = first.Company;
  record.Start = first.Start;
  record.End = first.End;
  record.Omit = true;
  return record;
}

void mergePosition(CollatedWork& record, const Work& position) {
  if (!position.Overview.empty()) record.Overview = position.Overview;
  if (record.Overview.empty()) record.Overview = position.Summary;
  if (!position.OverviewHighlights.empty()) {
    record.OverviewHighlights = position.OverviewHighlights;
  }
  if (record.OverviewHighlights.empty()) {
    record.OverviewHighlights = position.Highlights;
  }
  record.Position.push_back(&position);
  // earlier() and later() return one of their arguments.
  record.Start = earlier(record.Start, position.Start);
  record.End = later(record.End, position.End);
  record.Omit = record.Omit && position.Omit;
}

// What the ordering needs of one employer: its Start, read once.
struct SortKey {
  bool open;
  std::int32_t day;     // days since 1970-01-01; unused when open
  std::uint32_t index;  // the employer's place in the unsorted list
};

// Newest first: open starts before every calendar start and equal to each
// other, then the later day first.
bool comesBefore(const SortKey& left, const SortKey& right) {
  if (left.open) return !right.open;
  if (right.open) return false;
  return left.day > right.day;
}

// Reads every start before sorting, so that a malformed one fails here and
// the sort itself compares plain keys and cannot throw.
std::vector<SortKey> readSortKeys(const std::vector<CollatedWork>& records) {
  std::vector<SortKey> keys;
  keys.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::string_view start = records[i].Start;
    SortKey key{isOpenDate(start), 0, static_cast<std::uint32_t>(i)};
    if (!key.open) {
      key.day = static_cast<std::int32_t>(
          readDateOrThrow(start, '1').time_since_epoch().count());
    }
    keys.push_back(key);
  }
  return keys;
}

}  // namespace

std::vector<CollatedWork> collate(std::span<const Work* const> work) {
  // First pass: number the employers in order of first appearance and count
  // their positions, so that each Position list is allocated once.
  std::vector<std::size_t> employer_of(work.size());
  std::vector<std::size_t> position_count;
  {
    // Keys view the Company texts of the input, which outlives the call.
    std::unordered_map<std::string_view, std::size_t> index_of;
    for (std::size_t i = 0; i < work.size(); ++i) {
      // The positions of one employer mostly follow each other.
      if (i > 0 && work[i]->Company == work[i - 1]->Company) {
        employer_of[i] = employer_of[i - 1];
      } else {
        auto [it, inserted] =
            index_of.try_emplace(work[i]->Company, position_count.size());
        if (inserted) position_count.push_back(0);
        employer_of[i] = it->second;
      }
      ++position_count[employer_of[i]];
    }
  }
  // Second pass: merge in input order, which decides which malformed date
  // is met first.
  std::vector<CollatedWork> records;
  records.reserve(position_count.size());
  for (std::size_t i = 0; i < work.size(); ++i) {
    std::size_t employer = employer_of[i];
    if (employer == records.size()) {
      records.push_back(startRecord(*work[i]));
      records.back().Position.reserve(position_count[employer]);
    }
    mergePosition(records[employer], *work[i]);
  }
  if (records.size() < 2) return records;

  std::vector<SortKey> keys = readSortKeys(records);
  std::sort(keys.begin(), keys.end(), comesBefore);
  // The records take their places in turn, one cycle of the order at a
  // time, without a second list: place i gets the record from place
  // keys[i].index.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].index == i) continue;
    CollatedWork moving = std::move(records[i]);
    std::size_t at = i;
    while (keys[at].index != i) {
      std::size_t from = keys[at].index;
      records[at] = std::move(records[from]);
      keys[at].index = static_cast<std::uint32_t>(at);
      at = from;
    }
    records[at] = std::move(moving);
    keys[at].index = static_cast<std::uint32_t>(at);
  }
  return records;
}

std::vector<CollatedWork> collate(const std::vector<Work>& work) {
  std::vector<const Work*> positions;
  positions.reserve(work.size());
  for (const Work& position : work) positions.push_back(&position);
  return collate(std::span<const Work* const>(positions));
}

}  // namespace vitae
