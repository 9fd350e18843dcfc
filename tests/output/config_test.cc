#include "output/config.h"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <sstream>
#include <string>

#include "engine/template.h"

namespace vitae {
namespace {

// What `text` prints with `config` behind the template function "config",
// as a rendering has it, and a list of two as dot, or the execution's error.
std::string render(std::string_view text, const Config& config) {
  auto funcs = std::make_shared<engine::FuncMap>();
  engine::Value value =
      engine::Value::record(std::make_shared<const Config>(config));
  (*funcs)["config"] = engine::Function{
      0, [value](std::span<const engine::Value>) { return value; }};
  Result<engine::Template> t = engine::Template::parse("x.tmpl", text, funcs);
  if (!t) return "parse: " + t.error().message();
  std::ostringstream out;
  Status status = t->execute(
      out, engine::Value(engine::List{engine::Value(1), engine::Value(2)}));
  return status ? out.str() : out.str() + "error: " + status.error().message();
}

// Each field is read by its own name, the first time at a place of the
// template and again there, and a misspelt one names the nearest.
TEST(ConfigTest, TemplatesReadEachFieldByName) {
  Config config;
  config.LimitHistory = true;
  config.HistoryLimit = "2014-01-01";
  config.HeadingFont = "Heading Font With A Long Name";
  config.BodyFont = "Body";
  config.ShowDates = true;
  config.IncludeSkills = true;
  config.Paper = "a4";
  config.Lang = "de";
  config.HideDates = true;
  struct Case {
    std::string_view field;
    std::string_view want;
  };
  const Case cases[] = {
      {"LimitHistory", "true"},
      {"HistoryLimit", "2014-01-01"},
      {"PageNumber", "false"},
      {"HeadingFont", "Heading Font With A Long Name"},
      {"BodyFont", "Body"},
      {"OmitOmits", "false"},
      {"ShowMilitary", "false"},
      {"ShowDates", "true"},
      {"SummarizeLimits", "false"},
      {"IncludeReferences", "false"},
      {"IncludeInterests", "false"},
      {"IncludeAchievements", "false"},
      {"IncludeSkills", "true"},
      {"Paper", "a4"},
      {"Lang", "de"},
      {"Markup", "false"},
      {"HideDates", "true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    std::string want(c.want);
    EXPECT_EQ(
        render("{{range .}}{{config." + std::string(c.field) + "}};{{end}}",
               config),
        want + ";" + want + ";");
  }
  EXPECT_EQ(render("{{config.Lang}} {{config.Langg}}", config),
            "de error: template: x.tmpl:1:24: executing \"x.tmpl\" at "
            "<config.Langg>: record output.Config has no field Langg (did "
            "you mean Lang?)");
}

}  // namespace
}  // namespace vitae
