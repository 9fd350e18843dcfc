// What a one-shot run costs on large résumés, by stage: decoding the JSON
// document (and failing on one broken near its end), rendering HTML and
// Typst from the decoded résumé, and both together as the command line
// does them (decode, then render). The input is a generated JSON Resume
// document with a given number of positions, three per employer, about 540
// bytes each; every stage should grow linearly with it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "output/config.h"
#include "output/render.h"
#include "output/styles.h"
#include "resume/decode.h"

namespace vitae {
namespace {

// One position of the generated history, newest first.
void appendPosition(std::string& json, int i) {
  // The formatted text takes 50 characters and its terminator, so 64 bytes suffice for four-digit
  // years.
  char dates[64];
  // One position a month, going back in time: i = 13 gives November 2019. The largest case ends at
  // i = 19999, in May of year 354, which %04d pads to 0354. From i = 24240 on the year would no
  // longer be positive.
  int year = 2020 - i / 12;
  int month = 12 - i % 12;
  std::snprintf(dates, sizeof dates,
                R"("startDate": "%04d-%02d-01", "endDate": "%04d-%02d-28")",
                year, month, year, month);
  std::string n = std::to_string(i);
  json +=
      R"({"company": "Company )" + std::to_string(i / 3) +
      R"(", "position": "Engineer level )" + std::to_string(i % 7) +
      R"( $ @ \u00e4", "location": "City )" + std::to_string(i % 50) +
      R"(, ST", )" +
      (i == 0
           ? std::string(R"("startDate": "2021-01-01", "endDate": "current")")
           : std::string(dates)) +
      R"(, "summary": "Worked on system )" + n +
      R"( which handles many things for customers across the region.",)"
      R"( "highlights": ["Delivered feature )" +
      n +
      R"( with measurable impact on latency", "Mentored engineers and )"
      R"(wrote documentation", "Cut costs through careful work"])";
  // Only the first position of each employer carries an overview: 0, 3, 6 and so on. The object is
  // still open here, so the member can be appended before the closing brace.
  if (i % 3 == 0) {
    json += R"(, "overview": "Company )" + std::to_string(i / 3) +
            R"( builds things.")";
  }
  json += "}";
}

// Everything but the work list is fixed, so the input grows with `positions` alone. The keywords
// mix a string, a number and a boolean, so the decoder also meets values that are not strings.
std::string generatedResume(int positions) {
  std::string json =
      R"({"basics": {"name": "Ann Example", "label": "Engineer",)"
      R"( "email": "ann@example.com", "phone": "555-0100",)"
      R"( "summary": "A summary.", "location": {"city": "Town"}},)"
      R"( "skills": [{"name": "C++", "keywords": ["a", 1, true]}],)"
      R"( "education": [{"institution": "State University",)"
      R"( "area": "Computing", "studyType": "BSc",)"
      R"( "startDate": "1998-09-01", "endDate": "2002-06-30"}],)"
      R"( "work": [)";
  for (int i = 0; i < positions; ++i) {
    // The comma goes before each position but the first, so the list stays valid JSON for any
    // count, including zero.
    if (i > 0) json += ",\n";
    appendPosition(json, i);
  }
  json += "]}\n";
  return json;
}

// runRender and runWhole call this before their loops, so setting up the style is not in the
// figures.
Config benchConfig() {
  Result<FileTree> style = embeddedStyles().sub("styles/default");
  return defaultConfig(*style);
}

// Call this after the timed loop, when the iteration count is final. The rate is in bytes of JSON
// input for rendering too, so stages can be compared on the same document, while the growth is
// fitted against the number of positions.
void setCounters(benchmark::State& state, const std::string& json) {
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(json.size()));
  state.counters["input_bytes"] = static_cast<double>(json.size());
  state.SetComplexityN(state.range(0));
}

void BM_Decode(benchmark::State& state) {
  std::string json = generatedResume(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // The résumé keeps its document: a copy is handed over untimed, as the
    // command line hands over what it read.
    state.PauseTiming();
    std::string document = json;
    state.ResumeTiming();
    Result<Resume> resume = decodeResume(std::move(document));
    if (!resume) state.SkipWithError(resume.error().message().c_str());
    benchmark::DoNotOptimize(resume);
  }
  setCounters(state, json);
}
BENCHMARK(BM_Decode)->Arg(10)->Arg(2000)->Arg(20000)->Complexity()->Unit(
    benchmark::kMillisecond);

// A document with a syntax error in its last bytes: the failure is found
// and described in the one pass, so it costs about what BM_Decode does.
void BM_DecodeBrokenNearItsEnd(benchmark::State& state) {
  std::string json = generatedResume(static_cast<int>(state.range(0)));
  json.replace(json.rfind("]}"), 2, "] x}");
  for (auto _ : state) {
    state.PauseTiming();
    std::string document = json;
    state.ResumeTiming();
    Result<Resume> resume = decodeResume(std::move(document));
    if (resume) state.SkipWithError("the broken document decoded");
    benchmark::DoNotOptimize(resume);
  }
  setCounters(state, json);
}
BENCHMARK(BM_DecodeBrokenNearItsEnd)
    ->Arg(10)
    ->Arg(2000)
    ->Arg(20000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

using RenderFunction = Status (*)(std::ostream&, const Config&, const Resume&);

Status html(std::ostream& out, const Config& config, const Resume& resume) {
  return renderKind(htmlKind(), out, false, config, resume);
}
Status typst(std::ostream& out, const Config& config, const Resume& resume) {
  return renderKind(typstKind(), out, false, config, resume);
}

// Rendering alone, from an already decoded résumé.
void runRender(benchmark::State& state, RenderFunction render) {
  std::string json = generatedResume(static_cast<int>(state.range(0)));
  Result<Resume> resume = decodeResume(json);
  Config config = benchConfig();
  for (auto _ : state) {
    std::ostringstream out;
    Status status = render(out, config, *resume);
    if (!status) state.SkipWithError(status.error().message().c_str());
    benchmark::DoNotOptimize(out);
  }
  setCounters(state, json);
}

// Decoding and rendering, as one run of the command line.
void runWhole(benchmark::State& state, RenderFunction render) {
  std::string json = generatedResume(static_cast<int>(state.range(0)));
  Config config = benchConfig();
  for (auto _ : state) {
    state.PauseTiming();
    std::string document = json;
    state.ResumeTiming();
    Result<Resume> resume = decodeResume(std::move(document));
    std::ostringstream out;
    Status status = render(out, config, *resume);
    if (!status) state.SkipWithError(status.error().message().c_str());
    benchmark::DoNotOptimize(out);
  }
  setCounters(state, json);
}

void BM_RenderHtml(benchmark::State& state) { runRender(state, html); }
void BM_RenderTypst(benchmark::State& state) { runRender(state, typst); }
void BM_DecodeAndRenderHtml(benchmark::State& state) { runWhole(state, html); }
void BM_DecodeAndRenderTypst(benchmark::State& state) {
  runWhole(state, typst);
}
BENCHMARK(BM_RenderHtml)
    ->Arg(10)
    ->Arg(2000)
    ->Arg(20000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderTypst)
    ->Arg(10)
    ->Arg(2000)
    ->Arg(20000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAndRenderHtml)
    ->Arg(10)
    ->Arg(2000)
    ->Arg(20000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAndRenderTypst)
    ->Arg(10)
    ->Arg(2000)
    ->Arg(20000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vitae

// Defines main, so it has to stand outside the namespaces.
BENCHMARK_MAIN();
