// Speed of collate() over work histories of growing size, five positions
// per employer. BM_Collate uses positions with texts long enough to be
// allocated, as a real résumé has; BM_CollateDatesOnly keeps every text
// short, so what remains is grouping and sorting; BM_CopyHistory is the
// cost of copying the same input once, for scale (collate copies every
// position into its employer's record).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "resume/collate.h"
#include "resume/dates.h"

namespace vitae {
namespace {

std::string dateText(std::chrono::sys_days day) {
  std::chrono::year_month_day d(day);
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u",
                static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  return buffer;
}

// `positions` positions at positions / 5 employers. With `full`, each has
// texts that need allocating; with `adjacent`, the positions of one employer
// follow each other, as in a résumé, else employers are mixed at random.
std::vector<Work> history(int positions, bool full, bool adjacent = false) {
  const int employers = positions / 5;
  std::mt19937 random(42);
  // The records view their texts; the made ones live here.
  static std::deque<std::string> texts;
  std::vector<Work> work;
  work.reserve(positions);
  for (int i = 0; i < positions; ++i) {
    Work w;
    int employer = adjacent ? i / 5 : static_cast<int>(random() % employers);
    w.Company = texts.emplace_back((full ? "Employer number " : "E") +
                                   std::to_string(employer));
    auto start = std::chrono::sys_days(std::chrono::days(random() % 18000));
    w.Start = texts.emplace_back(dateText(start));
    // Both arms are views: a text made here must outlive the record.
    w.End = random() % 50 == 0
                ? std::string_view("current")
                : std::string_view(texts.emplace_back(
                      dateText(start + std::chrono::days(random() % 2000))));
    if (full) {
      w.Position = "Senior engineer, platform team";
      w.Location = "Somewhere, Earth";
      w.Summary = "Worked on the things that mattered most at the time.";
      static constexpr std::string_view kHighlights[] = {
          "Shipped the first thing", "Shipped the second thing"};
      w.Highlights = kHighlights;
    }
    work.push_back(std::move(w));
  }
  return work;
}

void runCollate(benchmark::State& state, bool full, bool adjacent = false) {
  const int positions = static_cast<int>(state.range(0));
  const std::vector<Work> work = history(positions, full, adjacent);
  for (auto _ : state) {
    std::vector<CollatedWork> records = collate(work);
    benchmark::DoNotOptimize(records.data());
  }
  state.SetComplexityN(positions);
  state.SetItemsProcessed(state.iterations() * positions);
}

void BM_Collate(benchmark::State& state) { runCollate(state, true); }

// The same as BM_Collate with the freeing of the result left out of the
// time: with glibc's allocator, freeing the copied positions employer by
// employer costs about as much as collating.
void BM_CollateWithoutFree(benchmark::State& state) {
  const int positions = static_cast<int>(state.range(0));
  const std::vector<Work> work = history(positions, true);
  for (auto _ : state) {
    auto records = std::make_unique<std::vector<CollatedWork>>(collate(work));
    benchmark::DoNotOptimize(records->data());
    state.PauseTiming();
    records.reset();
    state.ResumeTiming();
  }
  state.SetComplexityN(positions);
  state.SetItemsProcessed(state.iterations() * positions);
}
void BM_CollateDatesOnly(benchmark::State& state) { runCollate(state, false); }
void BM_CollateAdjacent(benchmark::State& state) {
  runCollate(state, true, true);
}

void BM_CopyHistory(benchmark::State& state) {
  const std::vector<Work> work =
      history(static_cast<int>(state.range(0)), true);
  for (auto _ : state) {
    std::vector<Work> copy = work;
    benchmark::DoNotOptimize(copy.data());
  }
}

BENCHMARK(BM_Collate)
    ->RangeMultiplier(4)
    ->Range(640, 163840)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);
BENCHMARK(BM_CollateWithoutFree)
    ->RangeMultiplier(4)
    ->Range(640, 163840)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);
BENCHMARK(BM_CollateAdjacent)
    ->RangeMultiplier(4)
    ->Range(640, 163840)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);
BENCHMARK(BM_CollateDatesOnly)
    ->RangeMultiplier(4)
    ->Range(640, 163840)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);
void BM_ReadDate(benchmark::State& state) {
  const std::string text = "2021-03-15";
  for (auto _ : state) {
    benchmark::DoNotOptimize(readDate(text));
  }
}

BENCHMARK(BM_ReadDate);
BENCHMARK(BM_CopyHistory)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vitae

BENCHMARK_MAIN();
