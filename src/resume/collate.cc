#include "resume/collate.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "resume/dates.h"

namespace vitae {
namespace {

// The day of a date text as a number (days since 1970-01-01), kOpen where
// the text is an open date, kNoDay where it does not read as a date; the
// merging then reads such a text itself, failing as it would have.
constexpr std::int32_t kNoDay = INT32_MIN;
constexpr std::int32_t kOpen = INT32_MIN + 1;

std::int32_t dayOfText(std::string_view text) {
  if (isOpenDate(text)) return kOpen;
  std::optional<CalendarDate> date = calendarDate(text);
  if (!date) return kNoDay;
  return static_cast<std::int32_t>(date->day.time_since_epoch().count());
}

// An employer's Company as the numbering looks it up, with its hash.
struct CompanyKey {
  std::string_view text;
  std::uint32_t hash;
  bool operator==(const CompanyKey& other) const {
    return hash == other.hash && text == other.text;
  }
};
struct CompanyKeyHash {
  std::size_t operator()(const CompanyKey& key) const { return key.hash; }
};

// The days of an employer's merged Start and End while its positions are
// merged (kOpen for an open date), once they have been read, so that no
// date is read twice.
struct MergedDays {
  std::optional<std::int32_t> start;
  std::optional<std::int32_t> end;
};

std::optional<std::int32_t> known(std::int32_t day) {
  if (day == kNoDay) return std::nullopt;
  return day;
}

// The days of one position's Start and End, as dayOfText() gives them.
struct PositionDays {
  std::int32_t start;
  std::int32_t end;
};

PositionDays daysOf(const Work& position) {
  return {dayOfText(position.Start), dayOfText(position.End)};
}

// A new employer record for `first`, its first position, before merging:
// each merge starts from the first position's own dates, whose days are
// `days`.
CollatedWork startRecord(const Work& first, const PositionDays& days,
                         MergedDays& merged) {
  CollatedWork record;
  record.Company = first.Company;
  record.Start = first.Start;
  record.End = first.End;
  record.Omit = true;
  merged = {known(days.start), known(days.end)};
  return record;
}

std::int32_t dayNumber(std::string_view text, char number) {
  return static_cast<std::int32_t>(
      readDateOrThrow(text, number).time_since_epoch().count());
}

// Whether a date is open, by its day when read, else by its text.
bool isOpen(std::string_view text, std::optional<std::int32_t> day) {
  return day ? *day == kOpen : isOpenDate(text);
}

// start = earlier(start, next), as dates.h has it, with the same failures;
// `day` is start's day once read.
void mergeStart(std::string_view& start, std::optional<std::int32_t>& day,
                std::string_view next, std::int32_t next_day) {
  if (isOpen(start, day)) {
    start = next;
    day = known(next_day);
    return;
  }
  std::int32_t first = day ? *day : dayNumber(start, '3');
  if (next_day == kOpen) {
    start = next;
    day = kOpen;
    return;
  }
  std::int32_t second = next_day != kNoDay ? next_day : dayNumber(next, '4');
  if (first < second) {
    day = first;
  } else {
    start = next;
    day = second;
  }
}

// end = later(end, next), as dates.h has it, with the same failures; `day`
// is end's day once read.
void mergeEnd(std::string_view& end, std::optional<std::int32_t>& day,
              std::string_view next, std::int32_t next_day) {
  if (isOpen(end, day)) return;
  std::int32_t first = day ? *day : dayNumber(end, '5');
  if (next_day == kOpen) {
    end = next;
    day = kOpen;
    return;
  }
  std::int32_t second = next_day != kNoDay ? next_day : dayNumber(next, '6');
  if (first > second) {
    day = first;
  } else {
    end = next;
    day = second;
  }
}

void mergePosition(CollatedWork& record, MergedDays& days, const Work& position,
                   const PositionDays& position_days) {
  if (!position.Overview.empty()) record.Overview = position.Overview;
  if (record.Overview.empty()) record.Overview = position.Summary;
  if (!position.OverviewHighlights.empty()) {
    record.OverviewHighlights = position.OverviewHighlights;
  }
  if (record.OverviewHighlights.empty()) {
    record.OverviewHighlights = position.Highlights;
  }
  record.Position.push_back(&position);
  mergeStart(record.Start, days.start, position.Start, position_days.start);
  mergeEnd(record.End, days.end, position.End, position_days.end);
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
// A start whose day the merging read is not read again.
std::vector<SortKey> readSortKeys(const std::vector<CollatedWork>& records,
                                  const std::vector<MergedDays>& days) {
  std::vector<SortKey> keys;
  keys.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::string_view start = records[i].Start;
    SortKey key{isOpen(start, days[i].start), 0, static_cast<std::uint32_t>(i)};
    if (!key.open) {
      key.day = days[i].start ? *days[i].start : dayNumber(start, '1');
    }
    keys.push_back(key);
  }
  return keys;
}

// The employers of `work`, each merged, in order of first appearance, with
// the days of their merged dates as far as the merging read them.
struct Grouped {
  std::vector<CollatedWork> records;
  std::vector<MergedDays> days;
};

// Numbers the employers of `work` in order of first appearance, noting in
// employer_of the employer of each position, and returns the number of
// positions of each employer.
std::vector<std::size_t> numberEmployers(
    std::span<const Work* const> work,
    std::vector<std::uint32_t>& employer_of) {
  // The positions of one employer mostly follow each other: only the first
  // of each run is looked up, and there are at most as many employers, so
  // the table need not grow. The rest of each run are marked first, each
  // compared once with the position before it.
  constexpr std::uint32_t kSameAsBefore = UINT32_MAX;
  employer_of.assign(work.size(), 0);
  std::size_t runs = 0;
  for (std::size_t i = 0; i < work.size(); ++i) {
    if (i > 0 && work[i]->Company == work[i - 1]->Company) {
      employer_of[i] = kSameAsBefore;
    } else {
      ++runs;
    }
  }
  // Keys view the Company texts of the input, which outlives the call.
  std::unordered_map<CompanyKey, std::size_t, CompanyKeyHash> index_of;
  index_of.reserve(runs);
  std::vector<std::size_t> position_count;
  for (std::size_t i = 0; i < work.size(); ++i) {
    if (employer_of[i] == kSameAsBefore) {
      employer_of[i] = employer_of[i - 1];
    } else {
      std::string_view company = work[i]->Company;
      auto hash =
          static_cast<std::uint32_t>(std::hash<std::string_view>{}(company));
      auto [it, inserted] = index_of.try_emplace(CompanyKey{company, hash},
                                                 position_count.size());
      if (inserted) position_count.push_back(0);
      employer_of[i] = static_cast<std::uint32_t>(it->second);
    }
    ++position_count[employer_of[i]];
  }
  return position_count;
}

Grouped groupByEmployer(std::span<const Work* const> work) {
  // Counting first lets each Position list be allocated once.
  std::vector<std::uint32_t> employer_of;
  std::vector<std::size_t> position_count = numberEmployers(work, employer_of);
  // Merging goes in input order, which decides which malformed date is
  // met first.
  Grouped grouped;
  grouped.records.reserve(position_count.size());
  grouped.days.reserve(position_count.size());
  for (std::size_t i = 0; i < work.size(); ++i) {
    std::size_t employer = employer_of[i];
    PositionDays position_days = daysOf(*work[i]);
    if (employer == grouped.records.size()) {
      grouped.days.emplace_back();
      grouped.records.push_back(
          startRecord(*work[i], position_days, grouped.days.back()));
      grouped.records.back().Position.reserve(position_count[employer]);
    }
    mergePosition(grouped.records[employer], grouped.days[employer], *work[i],
                  position_days);
  }
  return grouped;
}

}  // namespace

std::vector<CollatedWork> collate(std::span<const Work* const> work) {
  Grouped grouped = groupByEmployer(work);
  std::vector<CollatedWork>& records = grouped.records;
  if (records.size() < 2) return std::move(records);

  std::vector<SortKey> keys = readSortKeys(records, grouped.days);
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
  return std::move(records);
}

std::vector<CollatedWork> collate(const std::vector<Work>& work) {
  std::vector<const Work*> positions;
  positions.reserve(work.size());
  for (const Work& position : work) positions.push_back(&position);
  return collate(std::span<const Work* const>(positions));
}

}  // namespace vitae
