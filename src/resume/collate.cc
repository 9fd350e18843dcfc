#include "resume/collate.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "resume/dates.h"

namespace vitae {
namespace {

// What is read of each position ahead of numbering the employers and
// merging, so that those, which run on one thread, read no text of the
// positions but where a date does not read: the days of its Start and End
// (kOpen where the text is an open date, kNoDay where it does not read as
// a date, which the merging then reads itself, failing as it would have);
// the hash of its Company; and whether it has the Company of the position
// before it.
constexpr std::int32_t kNoDay = INT32_MIN;
constexpr std::int32_t kOpen = INT32_MIN + 1;
// The numbering then notes the position's employer beside them. Each is
// made by the pass that reads ahead, which fills the whole list, so the
// list is left unset until then.
struct PositionDays {
  std::int32_t start;
  std::int32_t end;
  std::uint32_t company_hash;  // the low half of the text's hash; 0 when
                               // same_employer, as it is not looked up
  std::uint32_t employer;
  bool same_employer;
};

std::int32_t dayAhead(std::string_view text) {
  if (isOpenDate(text)) return kOpen;
  std::optional<CalendarDate> date = calendarDate(text);
  if (!date) return kNoDay;
  return static_cast<std::int32_t>(date->day.time_since_epoch().count());
}

// What is read ahead of every position.
std::unique_ptr<PositionDays[]> readDaysAhead(
    std::span<const Work* const> work) {
  auto days = std::make_unique_for_overwrite<PositionDays[]>(work.size());
  for (std::size_t i = 0; i < work.size(); ++i) {
    std::string_view company = work[i]->Company;
    bool same = i > 0 && company == work[i - 1]->Company;
    // Only the first position of a run at one employer is looked up.
    std::uint32_t hash =
        same ? 0
             : static_cast<std::uint32_t>(
                   std::hash<std::string_view>{}(company));
    days[i] = {dayAhead(work[i]->Start), dayAhead(work[i]->End), hash, 0,
               same};
  }
  return days;
}

// An employer's Company as the numbering looks it up, with the hash read
// ahead.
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

}  // namespace

std::vector<CollatedWork> collate(std::span<const Work* const> work) {
  std::unique_ptr<PositionDays[]> ahead = readDaysAhead(work);
  // First pass: number the employers in order of first appearance and count
  // their positions, so that each Position list is allocated once.
  std::vector<std::size_t> position_count;
  {
    // Keys view the Company texts of the input, which outlives the call.
    std::unordered_map<CompanyKey, std::size_t, CompanyKeyHash> index_of;
    // Each first position of a run at one employer is looked up; there
    // are at most as many employers, and the table need not grow.
    index_of.reserve(static_cast<std::size_t>(
        std::count_if(ahead.get(), ahead.get() + work.size(),
                      [](const PositionDays& p) { return !p.same_employer; })));
    for (std::size_t i = 0; i < work.size(); ++i) {
      // The positions of one employer mostly follow each other.
      if (ahead[i].same_employer) {
        ahead[i].employer = ahead[i - 1].employer;
      } else {
        auto [it, inserted] = index_of.try_emplace(
            CompanyKey{work[i]->Company, ahead[i].company_hash},
            position_count.size());
        if (inserted) position_count.push_back(0);
        ahead[i].employer = static_cast<std::uint32_t>(it->second);
      }
      ++position_count[ahead[i].employer];
    }
  }
  // Second pass: merge in input order, which decides which malformed date
  // is met first.
  std::vector<CollatedWork> records;
  std::vector<MergedDays> days;
  records.reserve(position_count.size());
  days.reserve(position_count.size());
  for (std::size_t i = 0; i < work.size(); ++i) {
    std::size_t employer = ahead[i].employer;
    if (employer == records.size()) {
      days.emplace_back();
      records.push_back(startRecord(*work[i], ahead[i], days.back()));
      records.back().Position.reserve(position_count[employer]);
    }
    mergePosition(records[employer], days[employer], *work[i], ahead[i]);
  }
  if (records.size() < 2) return records;

  std::vector<SortKey> keys = readSortKeys(records, days);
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
