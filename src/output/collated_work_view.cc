// How templates see a CollatedWork.
#include <memory>
#include <optional>
#include <string_view>

#include "output/resume_view.h"

namespace vitae::engine {
namespace {

using Self = std::shared_ptr<const void>;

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
  for (const Work* position : record.Position) {
    list.push_back(Value::recordIn(self, *position));
  }
  return Value(std::move(list));
}

std::optional<Value> collatedWorkField(const Self& self,
                                       std::string_view name) {
  // The cast is unchecked, so `self` must point to a CollatedWork; the record type below pairs
  // this function with that type alone.
  const auto& record = *static_cast<const CollatedWork*>(self.get());
  if (name == "Company") return Value::textIn(self, record.Company);
  // StartDate and EndDate are second names for Start and End: dateRange reads a period under those
  // names, so a collated employer can be passed to it like a single position.
  if (name == "Start" || name == "StartDate")
    return Value::textIn(self, record.Start);
  if (name == "End" || name == "EndDate")
    return Value::textIn(self, record.End);
  if (name == "Position") return positionList(self, record);
  if (name == "Omit") return Value(record.Omit);
  if (name == "Overview") return Value::textIn(self, record.Overview);
  if (name == "OverviewHighlights")
    return textList(self, record.OverviewHighlights);
  // An unknown name gives nullopt, whereas a known field without content still gives a value: an
  // employer with no highlights yields an empty list.
  return std::nullopt;
}

}  // namespace

template <>
const RecordType& recordTypeOf<CollatedWork>() {
  // Built on the first call and kept for the whole run, so the returned reference stays valid.
  static const RecordType type{"CollatedWork", &collatedWorkField};
  return type;
}

}  // namespace vitae::engine
