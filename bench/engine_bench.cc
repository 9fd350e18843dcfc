// Template engine speed: parsing a résumé-sized template (about 300 lines),
// executing it over data with a given number of positions, and both
// together, as one rendering does. Execution should grow linearly with the
// number of positions.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>

#include "engine/template.h"

namespace vitae::engine {
namespace {

// A résumé-like template: a header, a work history loop with conditions,
// function calls and variables, then further sections. Sections repeat to
// bring it to about 300 lines.
std::string benchTemplate() {
  // Names with a leading dot, such as .Basics.Name, are looked up in the value benchData builds,
  // while config is a function from benchFuncs. A key renamed in one place has to be renamed in
  // the other.
  const std::string header = R"tmpl(#set page(
  paper: "us-letter",
  margin: (x: 1cm, y: 1.5cm),
{{- if config.PageNumber }}
  numbering: "1 / 1",
{{- end }}
)
#set text(size: 12pt, font: "{{ config.BodyFont }}")
#block()[#text(font: "{{ config.HeadingFont }}", size: 36pt)[#upper[{{ .Basics.Name }}]]]
#par(justify: false, text(size: 11pt, fill: gray)[ #upper[{{ .Basics.Location.City }} | {{ .Basics.Phone }} | {{ escape .Basics.Email }} | {{ .Basics.Website }}] ])
#line(length: 100%, stroke: 4pt + gray.lighten(50%))
#grid(
  columns: (22%, auto),
  [ = Professional Summary ],
  [ {{ .Basics.Summary }} ],
  [ = Experience ],
  [ #columns(2, gutter: 11pt)[
  #list(tight: true,
  {{- range .Skills }}
    {{- if .Name }}
    [{{ .Name }}],
    {{- end }}
  {{- end }}
  )
  ] ],
)
)tmpl";
  // Lines starting with // sit inside the raw string, so they are template text that goes to the
  // output, not C++ comments. Each made position has three highlights, so $multiple is true and
  // the "one highlight" arm is parsed but not run.
  const std::string work = R"tmpl(
[ = Work History ],
[
{{- range $i, $w := .Work }}
  {{- $multiple := gt (len $w.Highlights) 1 }}
  {{- if or (not config.LimitHistory) (isAfter $w.EndDate config.HistoryLimit) }}
    {{- if config.ShowDates }}
#item[#daterange("{{ date $w.StartDate }}", "{{ date $w.EndDate }}")]
    {{- end }}
#item[*{{ escape $w.Position }}* {{ with $td := timeDiff $w }}({{ $td }}){{ end }}
    {{- if $w.Company }} | {{ $w.Company }}{{ end }}
    {{- if $w.Location }} | {{ $w.Location }}{{ end }}]
#par[{{ escape $w.Summary }}]
#list(tight: true,
    {{- range $w.Highlights }}
  [{{ escape . }}],
    {{- end }}
// range .Highlights
)
    {{- if $multiple }}
// several highlights
    {{- else }}
// one highlight
    {{- end }}
  {{- end }}
// if after date, LimitHistory
#block()
{{- end }}
// range .Work
],
)tmpl";
  // The raw string needs its tmpl delimiter here: the printf format "%s (%s)" contains a closing
  // parenthesis followed by a quote, which would end a plain raw string.
  const std::string section = R"tmpl(
[ = Education ],
[
{{- range .Education }}
#item[*{{ .StudyType }}, {{ .Area }}* | {{ .Institution }}]
  {{- if .Courses }}
#list(tight: true,
    {{- range $c := .Courses }}
  [{{ $c }}],
    {{- end }}
)
  {{- end }}
{{- end }}
],
{{- with .Awards }}
[ = Awards ],
[
  {{- range . }}
#item[{{ printf "%s (%s)" .Title .Date }}]
  {{- end }}
],
{{- end }}
{{- if and config.ShowMilitary .Military }}
[ = Military ],
[
  {{- range .Military }}
//#item[#daterange("{{ date .StartDate }}", "{{ date .EndDate }}")]
#item[*{{ .Company }}* ({{ timeDiff . }})]
  {{- end }}
],
{{- end }}
)tmpl";
  // Header and work history come to 56 lines and one section adds 31, so the loop below stops
  // after eight sections, at 304 lines. The count is checked before appending, so the text may
  // pass 300 by less than one section.
  std::string text = header + work;
  int lines = 0;
  for (char c : text) lines += c == '\n';
  while (lines < 300) {
    text += section;
    // The recount covers the whole text, so the count has to start again from zero.
    lines = 0;
    for (char c : text) lines += c == '\n';
  }
  return text;
}

// The functions do next to nothing, so the figures show the engine's own work and not that of
// escaping or date formatting. The number in each Function matches the arguments the template
// passes: one for escape, two for isAfter, none for config.
std::shared_ptr<const FuncMap> benchFuncs() {
  auto funcs = std::make_shared<FuncMap>();
  // Reads args[0] without looking at the length, so it may only be registered for functions that
  // take at least one argument.
  auto identity = [](std::span<const Value> args) { return args[0]; };
  (*funcs)["escape"] = Function{1, identity};
  (*funcs)["date"] = Function{1, identity};
  (*funcs)["timeDiff"] =
      Function{1, [](std::span<const Value>) { return Value("2 years"); }};
  (*funcs)["isAfter"] =
      Function{2, [](std::span<const Value> args) {
                 // Dates written as year-month-day sort correctly as plain text. "current" also
                 // counts as after any date, since letters sort after digits, so position 0 passes
                 // the history limit.
                 return Value(args[0].asText() > args[1].asText());
               }};
  // Every switch is on, so the template's optional parts are executed. With LimitHistory set, a
  // position is printed only if it ends after 2011-12-01.
  Value config(Map{
      {"PageNumber", Value(true)},
      {"BodyFont", Value("Noto Sans")},
      {"HeadingFont", Value("Atkinson Hyperlegible")},
      {"LimitHistory", Value(true)},
      {"HistoryLimit", Value("2011-12-01")},
      {"ShowDates", Value(true)},
      {"ShowMilitary", Value(true)},
  });
  (*funcs)["config"] =
      Function{0, [config](std::span<const Value>) { return config; }};
  return funcs;
}

// Years repeat every 24 positions: i = 11 and i = 35 both give 2011. Three neighbours share a
// company, and even positions have an empty location, so both outcomes of the template's location
// test occur.
Value position(int i) {
  std::string year = std::to_string(2000 + i % 24);
  return Value(Map{
      {"Company", Value("Company " + std::to_string(i / 3))},
      {"Position", Value("Engineer level " + std::to_string(i % 5))},
      {"Location", Value(i % 2 ? "Springfield" : "")},
      {"StartDate", Value(year + "-01-01")},
      {"EndDate", Value(i == 0 ? "current" : year + "-12-31")},
      {"Summary", Value("Worked on things that mattered, with $ and @.")},
      {"Highlights", Value(List{Value("Shipped the first thing"),
                                Value("Shipped the second thing"),
                                Value("Led a team of " + std::to_string(i))})},
  });
}

// Only the work list grows with `positions`; skills, education, awards and military stay the same
// size, so differences between runs come from the history loop.
Value benchData(int positions) {
  List work;
  for (int i = 0; i < positions; ++i) work.push_back(position(i));
  List skills;
  for (int i = 0; i < 12; ++i) {
    skills.push_back(Value(Map{{"Name", Value("Skill " + std::to_string(i))}}));
  }
  Value education(List{Value(Map{
      {"StudyType", Value("BSc")},
      {"Area", Value("Computing")},
      {"Institution", Value("State University")},
      {"Courses", Value(List{Value("Compilers"), Value("Databases")})},
  })});
  return Value(Map{
      {"Basics", Value(Map{{"Name", Value("Ann Example")},
                           {"Location", Value(Map{{"City", Value("Town")}})},
                           {"Phone", Value("555-0100")},
                           {"Email", Value("ann@example.com")},
                           {"Website", Value("example.com")},
                           {"Summary", Value("A summary.")}})},
      {"Skills", Value(std::move(skills))},
      {"Work", Value(std::move(work))},
      {"Education", education},
      {"Awards", Value(List{Value(Map{{"Title", Value("Prize")},
                                      {"Date", Value("2019-05-01")}})})},
      {"Military", Value(List{position(1)})},
  });
}

void BM_Parse(benchmark::State& state) {
  std::string text = benchTemplate();
  auto funcs = benchFuncs();
  for (auto _ : state) {
    // The template is destroyed at the end of each iteration, so freeing it is part of the
    // measured time.
    Result<Template> t = Template::parse("resume.typ.tmpl", text, funcs);
    if (!t) state.SkipWithError(t.error().message().c_str());
    benchmark::DoNotOptimize(t);
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Parse);

void BM_Execute(benchmark::State& state) {
  // Template and data are made before the loop, so only execution is timed.
  Result<Template> t =
      Template::parse("resume.typ.tmpl", benchTemplate(), benchFuncs());
  if (!t) {
    state.SkipWithError(t.error().message().c_str());
    return;
  }
  Value data = benchData(static_cast<int>(state.range(0)));
  std::size_t written = 0;
  for (auto _ : state) {
    // A fresh stream for each iteration keeps the output from piling up. Growing its buffer and
    // the copy made by str() below are included in the time.
    std::ostringstream out;
    Status status = t->execute(out, data);
    if (!status) state.SkipWithError(status.error().message().c_str());
    written = out.str().size();
  }
  state.counters["output_bytes"] = static_cast<double>(written);
  state.SetComplexityN(state.range(0));
}
// The history limit decides how much is printed: of 10 positions only the current one, of 100
// there are 53, and of 1000 there are 539. Complexity() without an argument lets the library
// choose the best fitting growth.
BENCHMARK(BM_Execute)->Arg(10)->Arg(100)->Arg(1000)->Complexity();

// What one rendering costs: parse, then execute over 100 positions.
void BM_ParseAndExecute(benchmark::State& state) {
  std::string text = benchTemplate();
  auto funcs = benchFuncs();
  // The data is built once, outside the time; the template is parsed anew in each iteration.
  Value data = benchData(100);
  for (auto _ : state) {
    Result<Template> t = Template::parse("resume.typ.tmpl", text, funcs);
    std::ostringstream out;
    Status status = t->execute(out, data);
    if (!status) state.SkipWithError(status.error().message().c_str());
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_ParseAndExecute);

}  // namespace
}  // namespace vitae::engine

BENCHMARK_MAIN();
