// Config: the settings that steer one rendering, filled from the command
// line or from a form. A plain value: each rendering holds its own copy.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/file_tree.h"
#include "engine/value.h"
#include "resume/date_layout.h"

namespace vitae {

struct Config {
  FileTree StyleDir;
  bool LimitHistory = false;
  std::string HistoryLimit;
  bool PageNumber = false;
  std::string HeadingFont;
  std::string BodyFont;
  bool OmitOmits = false;
  bool ShowMilitary = false;
  bool ShowDates = false;
  DateLayout DateFormat = DateLayout::None;
  bool SummarizeLimits = false;
  bool IncludeReferences = false;
  bool IncludeInterests = false;
  bool IncludeAchievements = false;
  bool IncludeSkills = false;
  // Read by the modern style only.
  std::string Paper = "letter";  // "letter" (US Letter) or "a4"
  std::string Lang = "en";       // language of the fixed words: en, de, fr, es
  std::string Today;  // the day ongoing periods run to; "" for the clock's
  bool HideDates = false;  // lengths of service without the dates
  // Résumé texts carry mark-up of the output language: the fields that
  // templates insert as stored are inserted as stored, and "escape" quotes
  // only a few characters. Off: every résumé text prints as written.
  bool Markup = false;
};

// The values that Paper may hold (languageCodes() in funcmap/words.h lists
// those of Lang).
const std::vector<std::string_view>& paperSizes();

// A Config with the fixed starting values of a command-line run: fonts
// "Atkinson Hyperlegible" and "Noto Sans", OmitOmits, ShowMilitary and
// SummarizeLimits on, month-and-year dates; every other switch off.
Config defaultConfig(FileTree style_dir);

}  // namespace vitae
