// What the text escapes cost. BM_Escape runs each kind's text escape and
// mark-up escape over an ordinary résumé sentence; BM_Render renders a
// résumé of 20,000 positions in each kind, printing every text as written
// (the default) or with -markup, so that the two can be compared.
// BM_LoutNeedsLatin2 is the search a Lout run makes of its whole input for
// letters of the Latin-2 fonts, over an input the size of 20,000 positions
// that holds none of them (so every byte is read) but other accents.
#include <benchmark/benchmark.h>

#include <deque>
#include <sstream>
#include <string>

#include "output/escapes.h"
#include "output/kinds.h"
#include "output/render.h"
#include "output/styles.h"

namespace vitae {
namespace {

const std::string kSentence =
    "Cut p99 latency from 900 ms to 120 ms by reworking the caching layer "
    "for 300 customer integrations (C#, Go; R&D at AT&T, <1% errors).";

void BM_Escape(benchmark::State& state, const OutputKind* kind, bool markup) {
  Escape escape = markup ? kind->markup_escape : kind->text_escape;
  for (auto _ : state) {
    benchmark::DoNotOptimize(escape(kSentence, nullptr));
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(kSentence.size()));
}

Resume bigResume(int positions) {
  // The records view their texts; the made ones live here.
  static std::deque<std::string> companies;
  Resume resume;
  resume.Basics.Name = "Dana Whitfield";
  resume.Basics.Summary = kSentence;
  for (int i = 0; i < positions; ++i) {
    Work w;
    w.Company =
        companies.emplace_back("Employer number " + std::to_string(i / 5));
    w.Position = "Senior engineer, platform team";
    w.Location = "Portland, OR";
    w.Start = "2010-01-01";
    w.End = "2012-06-30";
    w.Summary = kSentence;
    static const std::string_view kHighlights[] = {"Shipped the first thing",
                                                   kSentence};
    w.Highlights = kHighlights;
    resume.Work.push_back(std::move(w));
  }
  return resume;
}

void BM_Render(benchmark::State& state, const OutputKind* kind, bool markup) {
  static const Resume resume = bigResume(20000);
  Config config = defaultConfig(*embeddedStyles().sub("styles/default"));
  config.Markup = markup;
  for (auto _ : state) {
    std::ostringstream out;
    Status done = renderKind(*kind, out, false, config, resume);
    if (!done) state.SkipWithError(done.error().message().c_str());
    benchmark::DoNotOptimize(out.str().size());
  }
}

void BM_LoutNeedsLatin2(benchmark::State& state) {
  std::string document;
  while (document.size() < 9'000'000) {
    document += "{\"summary\": \"" + kSentence + " Zoë, José\"},\n";
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(loutNeedsLatin2(document));
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(document.size()));
}

void registerAll() {
  benchmark::RegisterBenchmark("BM_LoutNeedsLatin2", BM_LoutNeedsLatin2)
      ->Unit(benchmark::kMillisecond);
  for (const OutputKind& kind : outputKinds()) {
    for (bool markup : {false, true}) {
      std::string suffix =
          std::string(kind.name) + (markup ? "/markup" : "/text");
      benchmark::RegisterBenchmark(("BM_Escape/" + suffix).c_str(), BM_Escape,
                                   &kind, markup);
      benchmark::RegisterBenchmark(("BM_Render20000/" + suffix).c_str(),
                                   BM_Render, &kind, markup)
          ->Unit(benchmark::kMillisecond);
    }
  }
}

}  // namespace
}  // namespace vitae

int main(int argc, char** argv) {
  vitae::registerAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
