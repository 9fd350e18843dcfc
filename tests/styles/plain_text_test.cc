// Ordinary résumé texts, placed in every printed field, rendered in every
// output kind and style and judged by the real typesetters: each run must
// typeset without an error or a warning, and the text a reader sees must
// hold the text of every field as written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "output/kinds.h"
#include "support/program_run.h"
#include "typesetters.h"

namespace vitae {
namespace {

// `text` as a JSON string literal.
std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// A résumé with `text` in every field that some template prints, and
// dates that put the second position before the history limit used below.
std::string resumeWith(std::string_view text) {
  std::string t = jsonString(text);
  std::string position = R"("company": TEXT, "position": TEXT, "location": TEXT,
      "summary": TEXT, "highlights": [TEXT], "overview": TEXT, "overviewHighlights": [TEXT])";
  std::string json = R"({
  "basics": {"name": TEXT, "label": TEXT, "email": TEXT, "phone": TEXT, "website": TEXT,
             "linkedin": TEXT, "summary": TEXT,
             "location": {"city": TEXT, "postalCode": TEXT}},
  "work": [{)" + position +
                     R"(, "startDate": "2016-01-01", "endDate": "current"},
           {)" + position +
                     R"(, "startDate": "2010-01-01", "endDate": "2012-06-30"}],
  "military": [{)" + position +
                     R"(, "startDate": "2002-01-01", "endDate": "2006-01-01"}],
  "additional": TEXT,
  "education": [{"institution": TEXT, "area": TEXT, "studyType": TEXT,
                 "startDate": "1998-09-01", "endDate": "2002-06-01"}],
  "skills": [{"name": TEXT, "keywords": [TEXT]}],
  "achievements": [{"name": TEXT, "details": TEXT}],
  "interests": [TEXT],
  "references": [{"name": TEXT, "date": TEXT, "reference": TEXT}],
  "awards": [{"title": TEXT, "awarder": TEXT, "date": "2019-05-01", "summary": TEXT}]
})";
  for (size_t at = json.find("TEXT"); at != std::string::npos;
       at = json.find("TEXT", at + t.size())) {
    json.replace(at, 4, t);
  }
  return json;
}

// One rendering: the options of the run and the kind they choose.
struct Rendering {
  std::string name;
  std::vector<std::string> options;  // the kind's own switch comes first
  const OutputKind* kind;
};

// Every kind's résumé, and references page where it has one, in every
// style that has them; Typst also with every switch the templates read.
std::vector<Rendering> renderings() {
  const std::vector<std::string> twocol_switches = {
      "-include-references", "-include-interests", "-include-achievements",
      "-include-skills"};
  const std::vector<std::string> limited = {"-show-dates", "-years-only=false",
                                            "-limit-history", "2015-01-01"};
  auto join = [](std::vector<std::string> a,
                 const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  std::vector<Rendering> all;
  for (const OutputKind& kind : outputKinds()) {
    std::vector<std::string> own;
    if (!kind.flag.empty()) own.push_back("-" + std::string(kind.flag));
    std::string name(kind.name);
    all.push_back({name, join(own, {"-years-only=false"}), &kind});
    if (!kind.references_stem.empty()) {
      all.push_back({name + " references", join(own, {"-r"}), &kind});
    }
    if (&kind != &typstKind()) continue;
    all.push_back({name + " limited", join(own, limited), &kind});
    for (std::string style : {"twocol", "twocolcomp"}) {
      std::vector<std::string> options =
          join(join(own, {"-style", style}), twocol_switches);
      all.push_back({style, options, &kind});
      all.push_back({style + " limited", join(options, limited), &kind});
      all.push_back(
          {style + " references", join(own, {"-r", "-style", style}), &kind});
    }
  }
  return all;
}

// What a reader sees of `json` rendered by `run`, checked to have rendered
// and typeset cleanly; `warnings` is what vitae may say on standard error.
std::string seen(const Rendering& run, const std::string& json,
                 const std::string& warnings = "") {
  ProgramRun vitae = runVitaeOnText(run.options, json);
  EXPECT_EQ(vitae.status, 0) << vitae.err;
  EXPECT_EQ(withoutNotes(vitae.err), warnings);
  Typeset result = typeset(run.kind->reader, vitae.out);
  EXPECT_TRUE(result.ok) << result.diagnostics << "\n" << vitae.out;
  return comparable(result.text);
}

// How many fields `run` prints, counted on a text that nothing else holds.
int printedFields(const Rendering& run) {
  static std::map<std::string, int> counts;
  auto found = counts.find(run.name);
  if (found != counts.end()) return found->second;
  const std::string control = "qqqqqqqqqq";
  int count = countOf(seen(run, resumeWith(control)), control);
  counts[run.name] = count;
  return count;
}

struct TextCase {
  std::string_view text;
  std::string_view lout = {};      // what Lout prints, when it differs
  std::string_view warnings = {};  // what vitae says for Lout
};

const TextCase kTexts[] = {
    {"C# / .NET"},
    {"F# and OCaml"},
    {"5* rated"},
    {"ends with a star*"},
    {"cut errors to <1%"},
    {"$5 and $10"},
    {"Ranked #1"},
    {"R&D at AT&T"},
    {"CI/CD"},
    {"Ruby/Rails // CSS"},
    {"https://example.com/a#b"},
    {"Mail ann@example.com"},
    {"// note"},
    {"snake_case"},
    {"`grep -r x`"},
    {"{braces}"},
    {"back\\slash"},
    {"\"quotes\""},
    {"don't"},
    {"a 5\" screen, 6' tall, the 1990's"},
    {"<div>"},
    {"<script>alert(1)</script>"},
    {"[link](x)"},
    {"~tilde ^caret |pipe"},
    {"- not a list"},
    {"+ not a list"},
    {"1. not a list"},
    {"= not a heading"},
    {"a--b---c...d"},
    {"-5 degrees"},
    {"José Müller"},
    {"Zoë"},
    {"—"},
    {"“curly” ‘quotes’ … • –"},
    {"北京", "??",
     "warning: basics.name: cannot print U+5317 (北), printed \"?\" instead\n"
     "warning: basics.name: cannot print U+4EAC (京), printed \"?\" instead\n"},
    {"🚀", "?",
     "warning: basics.name: cannot print U+1F680 (🚀), printed \"?\" instead\n"},
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.text; }

class PlainTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(PlainTextTest, EveryFieldPrintsAsWrittenInEveryKind) {
  if (!typesettersInstalled()) return;
  const TextCase& c = GetParam();
  std::string json = resumeWith(c.text);
  for (const Rendering& run : renderings()) {
    SCOPED_TRACE(run.name);
    int fields = printedFields(run);
    ASSERT_GT(fields, 0);
    bool lout = run.kind == &loutKind();
    std::string want = comparable(lout && !c.lout.empty() ? c.lout : c.text);
    std::string text = seen(run, json, lout ? std::string(c.warnings) : "");
    EXPECT_EQ(countOf(text, want), fields) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, PlainTextTest, testing::ValuesIn(kTexts));

}  // namespace
}  // namespace vitae
