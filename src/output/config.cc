/*
 * Sets the starting values of a Config and lets templates read its settings by name. One table,
 * kConfigFields, drives all template access: the lookup by name, the slot numbers and the list of
 * names are derived from it and so agree. A name becomes a slot through configSlot, and
 * configFieldAt reads that slot from a given Config; configField does both in one go. Slots depend
 * on the table alone, so one resolved once serves for another Config too.
 */
#include "output/config.h"

#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vitae {

Config defaultConfig(FileTree style_dir) {
  // Paper, Lang and the switches not set below keep the initial values of their members, "letter"
  // and "en" among them.
  Config config;
  config.StyleDir = std::move(style_dir);
  config.HeadingFont = "Atkinson Hyperlegible";
  config.BodyFont = "Noto Sans";
  config.OmitOmits = true;
  config.ShowMilitary = true;
  config.DateFormat = DateLayout::MonthYear;
  config.SummarizeLimits = true;
  return config;
}

const std::vector<std::string_view>& paperSizes() {
  static const std::vector<std::string_view> sizes = {"letter", "a4"};
  return sizes;
}

namespace {

using engine::Value;

// What templates read of a Config, by name, in declared order.
struct ConfigField {
  std::string_view name;
  // A plain function pointer, so the lambdas of the table must capture nothing.
  Value (*read)(const Config& config);
};

// StyleDir, DateFormat and Today have no entry, so a template asking for them gets no field. A new
// setting stays invisible to templates until it is added here.
constexpr ConfigField kConfigFields[] = {
    {"LimitHistory", [](const Config& c) { return Value(c.LimitHistory); }},
    {"HistoryLimit", [](const Config& c) { return Value(c.HistoryLimit); }},
    {"PageNumber", [](const Config& c) { return Value(c.PageNumber); }},
    {"HeadingFont", [](const Config& c) { return Value(c.HeadingFont); }},
    {"BodyFont", [](const Config& c) { return Value(c.BodyFont); }},
    {"OmitOmits", [](const Config& c) { return Value(c.OmitOmits); }},
    {"ShowMilitary", [](const Config& c) { return Value(c.ShowMilitary); }},
    {"ShowDates", [](const Config& c) { return Value(c.ShowDates); }},
    {"SummarizeLimits",
     [](const Config& c) { return Value(c.SummarizeLimits); }},
    {"IncludeReferences",
     [](const Config& c) { return Value(c.IncludeReferences); }},
    {"IncludeInterests",
     [](const Config& c) { return Value(c.IncludeInterests); }},
    {"IncludeAchievements",
     [](const Config& c) { return Value(c.IncludeAchievements); }},
    {"IncludeSkills", [](const Config& c) { return Value(c.IncludeSkills); }},
    {"Paper", [](const Config& c) { return Value(c.Paper); }},
    {"Lang", [](const Config& c) { return Value(c.Lang); }},
    {"Markup", [](const Config& c) { return Value(c.Markup); }},
    {"HideDates", [](const Config& c) { return Value(c.HideDates); }},
};

// The number of the field `name` in kConfigFields, or -1: a template's
// field path resolves it once per run, not at every use.
int configSlot(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kConfigFields); ++i) {
    // The match is exact, letter case included: "PageNumber" gives 2, "pagenumber" gives -1.
    if (kConfigFields[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

Value configFieldAt(const std::shared_ptr<const void>& self, int slot) {
  const Config& c = *static_cast<const Config*>(self.get());
  // The slot is not checked here; it must come from configSlot and not be -1, which the cast would
  // turn into a huge index.
  return kConfigFields[static_cast<std::size_t>(slot)].read(c);
}

std::optional<Value> configField(const std::shared_ptr<const void>& self,
                                 std::string_view name) {
  int slot = configSlot(name);
  if (slot < 0) return std::nullopt;
  return configFieldAt(self, slot);
}

std::span<const std::string_view> configNames() {
  // Static because the returned span only points into this vector.
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> all;
    for (const ConfigField& field : kConfigFields) all.push_back(field.name);
    return all;
  }();
  return names;
}

}  // namespace
}  // namespace vitae

template <>
const vitae::engine::RecordType& vitae::engine::recordTypeOf<vitae::Config>() {
  static const RecordType type{"output.Config", &configField, &configSlot,
                               &configFieldAt, &configNames};
  return type;
}
