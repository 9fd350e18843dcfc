#include "output/config.h"

#include <optional>

namespace vitae {

Config defaultConfig(FileTree style_dir) {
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

std::optional<engine::Value> configField(
    const std::shared_ptr<const void>& self, std::string_view name) {
  const Config& c = *static_cast<const Config*>(self.get());
  if (name == "LimitHistory") return c.LimitHistory;
  if (name == "HistoryLimit") return c.HistoryLimit;
  if (name == "PageNumber") return c.PageNumber;
  if (name == "HeadingFont") return c.HeadingFont;
  if (name == "BodyFont") return c.BodyFont;
  if (name == "OmitOmits") return c.OmitOmits;
  if (name == "ShowMilitary") return c.ShowMilitary;
  if (name == "ShowDates") return c.ShowDates;
  if (name == "SummarizeLimits") return c.SummarizeLimits;
  if (name == "IncludeReferences") return c.IncludeReferences;
  if (name == "IncludeInterests") return c.IncludeInterests;
  if (name == "IncludeAchievements") return c.IncludeAchievements;
  if (name == "IncludeSkills") return c.IncludeSkills;
  if (name == "Paper") return c.Paper;
  if (name == "Lang") return c.Lang;
  if (name == "Markup") return c.Markup;
  if (name == "HideDates") return c.HideDates;
  return std::nullopt;
}

}  // namespace
}  // namespace vitae

template <>
const vitae::engine::RecordType& vitae::engine::recordTypeOf<vitae::Config>() {
  static const RecordType type{"output.Config", &configField};
  return type;
}
