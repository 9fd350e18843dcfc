// How templates see a CollatedWork.
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>

#include "view/resume_view.h"

namespace vitae::engine {
namespace {

using Self = std::shared_ptr<const void>;

// The texts must lie in storage that `self` keeps alive, since each value refers to its text
// there.
Value textList(const Self& self, std::span<const std::string_view> texts) {
  List list;
  list.reserve(texts.size());
  for (std::string_view text : texts) {
    list.push_back(Value::textIn(self, text));
  }
  return Value(std::move(list));
}

// Each Work of Position as a record that keeps the employer's owner alive;
// the owner keeps the collated input alive too.
Value positionList(const Self& self, const CollatedWork& record) {
  List list;
  list.reserve(record.Position.size());
  // Each pointer is dereferenced unchecked, so Position must hold no null.
  for (const Work* position : record.Position) {
    list.push_back(Value::recordIn(self, *position));
  }
  return Value(std::move(list));
}

// The names templates read, in the order of collatedWorkAt's numbers.
constexpr std::string_view kNames[] = {
    "Company", "Start",    "StartDate",         "End", "EndDate", "Position",
    "Omit",    "Overview", "OverviewHighlights"};

// The position of `name` in kNames, or -1 for a name that is not there: "End" gives 3. Letter case
// counts.
int collatedWorkSlot(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    if (kNames[i] == name) return static_cast<int>(i);
  }
  return -1;
}

// The case numbers are positions in kNames, so a name added or moved there needs the same change
// here. `self` must point to a CollatedWork, as the cast checks nothing.
Value collatedWorkAt(const Self& self, int slot) {
  const auto& record = *static_cast<const CollatedWork*>(self.get());
  switch (slot) {
    case 0:
      return Value::textIn(self, record.Company);
    // "Start" and "StartDate" are two names for one text, as are "End" and "EndDate" below.
    case 1:
    case 2:
      return Value::textIn(self, record.Start);
    case 3:
    case 4:
      return Value::textIn(self, record.End);
    case 5:
      return positionList(self, record);
    case 6:
      return Value(record.Omit);
    case 7:
      return Value::textIn(self, record.Overview);
    // Slot 8, OverviewHighlights. Other numbers would land here too, so callers pass only what
    // collatedWorkSlot() found, never -1.
    default:
      return textList(self, record.OverviewHighlights);
  }
}

// Goes through the slot functions, so reading by name and by number give the same value.
std::optional<Value> collatedWorkField(const Self& self,
                                       std::string_view name) {
  int slot = collatedWorkSlot(name);
  if (slot < 0) return std::nullopt;
  return collatedWorkAt(self, slot);
}

}  // namespace

template <>
const RecordType& recordTypeOf<CollatedWork>() {
  // kNames has static storage, so the span stays valid after the lambda returns.
  static const RecordType type{
      "CollatedWork", &collatedWorkField, &collatedWorkSlot, &collatedWorkAt,
      [] { return std::span<const std::string_view>(kNames); }};
  return type;
}

}  // namespace vitae::engine
