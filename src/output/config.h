// Config: the settings that steer one rendering, filled from the command
// line or from a form. A plain value: each rendering holds its own copy.
#pragma once

#include <string>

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
  // Résumé texts carry mark-up of the output language: the fields that
  // templates insert as stored are inserted as stored, and "escape" quotes
  // only a few characters. Off: every résumé text prints as written.
  bool Markup = false;
};

// A Config with the fixed starting values of a command-line run: fonts
// "Atkinson Hyperlegible" and "Noto Sans", OmitOmits, ShowMilitary and
// SummarizeLimits on, month-and-year dates; every other switch off.
Config defaultConfig(FileTree style_dir);

}  // namespace vitae
