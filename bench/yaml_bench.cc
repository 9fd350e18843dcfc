// What reading a résumé written in YAML costs beside the same résumé in
// JSON: decoding each into a Resume, on generated documents of a given
// number of positions (about 400 bytes each), and on the JSON Resume
// sample's size (10 positions).
#include <benchmark/benchmark.h>

#include <string>

#include "resume/decode.h"

namespace vitae {
namespace {

// The same history as JSON and as YAML, newest first.
struct Documents {
  std::string json;
  std::string yaml;
};

Documents makeDocuments(int positions) {
  Documents d;
  d.json = R"({"basics": {"name": "Ann Example", "phone": "+1 555 0100"},
"work": [)";
  d.yaml = "basics:\n  name: Ann Example\n  phone: +1 555 0100\nwork:\n";
  for (int i = 0; i < positions; ++i) {
    std::string n = std::to_string(i);
    std::string company = "Company " + std::to_string(i / 3);
    std::string year = std::to_string(2020 - i / 12);
    if (i > 0) d.json += ",";
    d.json += R"({"name": ")" + company + R"(", "position": "Engineer )" + n +
              R"(", "startDate": ")" + year + R"(-01", "endDate": ")" + year +
              R"(-12", "summary": "Worked on system )" + n +
              R"( for customers across the region.", "highlights": ["Delivered feature )" +
              n + R"(", "Mentored engineers", "Cut costs"]})";
    d.yaml += "  - name: " + company + "\n    position: Engineer " + n +
              "\n    startDate: " + year + "-01\n    endDate: " + year +
              "-12\n    summary: Worked on system " + n +
              " for customers across the region.\n    highlights:\n"
              "      - Delivered feature " +
              n + "\n      - Mentored engineers\n      - Cut costs\n";
  }
  d.json += "]}";
  return d;
}

void decodeJson(benchmark::State& state) {
  Documents d = makeDocuments(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Result<Resume> resume = decodeResume(d.json);
    if (!resume) state.SkipWithError(resume.error().message().c_str());
    benchmark::DoNotOptimize(resume);
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(d.json.size()));
}

void decodeYaml(benchmark::State& state) {
  Documents d = makeDocuments(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Result<Resume> resume = decodeYamlResume(d.yaml);
    if (!resume) state.SkipWithError(resume.error().message().c_str());
    benchmark::DoNotOptimize(resume);
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(d.yaml.size()));
}

BENCHMARK(decodeJson)->Arg(10)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(decodeYaml)->Arg(10)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vitae

BENCHMARK_MAIN();
