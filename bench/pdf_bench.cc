// Speed of PDFs: the example résumé through the web service (`vitae -b`
// with tools/typst on its PATH, POST /render), one post at a time and 64 at
// once, and tools/typst on the example's Typst text beside the same compile
// in a Node process of its own. BM_PdfConcurrentPosts counts the Node
// processes of tools/typst seen while its posts run.
#include <benchmark/benchmark.h>
#include <dirent.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "http_client.h"
#include "service_process.h"
#include "system/process.h"

namespace vitae {
namespace {

const std::string kSource = VITAE_SOURCE_DIR;
const std::string kTool = kSource + "/tools/typst";

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<FormPart> exampleForm() {
  static const std::string resume = readFile(kSource + "/examples/resume.json");
  return {{"headerfont", "Noto Sans"},
          {"bodyfont", "Noto Sans"},
          {"file", resume, true}};
}

// One service for all benchmarks, started on first use and ended at exit.
ServiceProcess& service() {
  static ServiceProcess running(
      ServiceOptions{kTool + "/bin:/usr/bin:/bin", "", {}, ""});
  return running;
}

bool post(benchmark::State& state) {
  HttpReply reply = postForm(service().port(), "/render", exampleForm());
  if (reply.status == 200 && reply.body.rfind("%PDF-", 0) == 0) return true;
  state.SkipWithError(("no PDF: " + reply.error + service().log()).c_str());
  return false;
}

void BM_PdfRoundTrip(benchmark::State& state) {
  if (!service().ready())
    return state.SkipWithError("the service did not start");
  post(state);  // the first post may start the resident compiler
  for (auto _ : state) {
    if (!post(state)) break;
  }
}
BENCHMARK(BM_PdfRoundTrip)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The Node processes running tools/typst's code of this source tree.
int toolProcesses() {
  int count = 0;
  DIR* proc = opendir("/proc");
  if (!proc) return -1;
  while (dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    std::string cmdline =
        readFile(std::string("/proc/") + entry->d_name + "/cmdline");
    if (cmdline.find(kTool + "/lib/") != std::string::npos) ++count;
  }
  closedir(proc);
  return count;
}

void BM_PdfConcurrentPosts(benchmark::State& state) {
  if (!service().ready())
    return state.SkipWithError("the service did not start");
  post(state);
  const int posts = static_cast<int>(state.range(0));
  std::atomic<int> most{0};
  for (auto _ : state) {
    std::atomic<bool> done{false};
    std::thread sampler([&] {
      while (!done) {
        int now = toolProcesses();
        if (now > most) most = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    std::vector<std::future<HttpReply>> replies;
    for (int i = 0; i < posts; ++i) {
      replies.push_back(std::async(std::launch::async, [] {
        return postForm(service().port(), "/render", exampleForm());
      }));
    }
    int failed = 0;
    for (auto& reply : replies) failed += reply.get().status != 200;
    done = true;
    sampler.join();
    if (failed > 0) {
      state.SkipWithError((std::to_string(failed) + " posts failed").c_str());
      break;
    }
  }
  state.counters["node_processes"] = most.load();
  state.counters["pdfs_per_second"] = benchmark::Counter(
      static_cast<double>(posts) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PdfConcurrentPosts)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// The example's Typst text, written once into a folder of its own (a
// compile is sent the whole of its source's folder).
const std::string& exampleTypst() {
  static const std::string path = [] {
    const char* base = std::getenv("TMPDIR");
    std::string folder =
        std::string(base && *base ? base : "/tmp") + "/vitae-pdf-bench-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) std::abort();
    std::string file = folder + "/example.typ";
    ProcessOutput typst =
        runProcess(VITAE_BINARY, {"-t", kSource + "/examples/resume.json"},
                   StderrMode::Discard);
    std::ofstream(file) << typst.out;
    return file;
  }();
  return path;
}

void compileWith(benchmark::State& state, const std::string& program,
                 std::vector<std::string> args) {
  args.insert(args.end(), {"compile", exampleTypst(), exampleTypst() + ".pdf"});
  for (auto _ : state) {
    ProcessOutput run = runProcess(program, args, StderrMode::Capture);
    if (!run.status) {
      state.SkipWithError(run.err.c_str());
      break;
    }
  }
}

void BM_TypstCompile(benchmark::State& state) {
  compileWith(state, kTool + "/bin/typst", {});
}
BENCHMARK(BM_TypstCompile)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_TypstCompileInOneNodeProcess(benchmark::State& state) {
  compileWith(state, "node", {kTool + "/lib/direct.js"});
}
BENCHMARK(BM_TypstCompileInOneNodeProcess)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace vitae

BENCHMARK_MAIN();
