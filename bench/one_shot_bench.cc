// One-shot runs as a user starts them: the whole process of `vitae` on a
// generated résumé, beside `cat` on the same file, which is the floor of
// starting a program that reads the file and writes to standard output.
// Arguments of each case: the number of positions in the résumé, and which
// generator made it: 0 for bench/generate_resume.js, the one
// bench/compare.sh uses (about 470 bytes a position), 1 for
// bench/make_resume.py, whose positions carry more text (about 715 bytes).
// Besides the time, each case reports the peak resident memory of one run
// (the largest over the iterations), in KiB and as a multiple of the
// input's size. The child counts this process's memory until it starts the
// program, so below about 4 MiB the figure is the benchmark's own.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace {

// A generated résumé of `positions` positions in a temporary file, made
// once per size and generator and removed at exit.
class ResumeFiles {
 public:
  ~ResumeFiles() {
    for (const auto& [key, path] : paths_) ::unlink(path.c_str());
  }

  const std::string& path(int positions, int generator) {
    auto found = paths_.find({positions, generator});
    if (found != paths_.end()) return found->second;
    std::string path =
        (std::filesystem::temp_directory_path() / "vitae-bench-XXXXXX.json")
            .string();
    int fd = ::mkstemps(path.data(), 5);
    if (fd < 0) throw std::runtime_error("cannot create " + path);
    ::close(fd);
    std::string bench = std::string(VITAE_SOURCE_DIR) + "/bench/";
    std::string command =
        (generator == 0 ? "node '" + bench + "generate_resume.js' "
                        : "python3 '" + bench + "make_resume.py' ") +
        std::to_string(positions) + " >'" + path + "'";
    if (std::system(command.c_str()) != 0) {
      throw std::runtime_error("cannot generate a résumé: " + command);
    }
    return paths_.emplace(std::pair(positions, generator), path).first->second;
  }

 private:
  std::map<std::pair<int, int>, std::string> paths_;
};

ResumeFiles& resumeFiles() {
  static ResumeFiles files;
  return files;
}

// Runs `argv` with its standard streams on /dev/null and waits for it;
// returns its peak resident memory in KiB, or -1 when it cannot be started
// or does not exit with status 0.
long runProcess(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null",
                                   O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null",
                                   O_WRONLY, 0);
  // The notes on unused input would only fill the report.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null",
                                   O_WRONLY, 0);
  pid_t pid;
  int error =
      posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return -1;
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

void runEach(benchmark::State& state, std::vector<std::string> argv) {
  const std::string& input = resumeFiles().path(
      static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  argv.push_back(input);
  long peak = 0;
  for (auto _ : state) {
    long run = runProcess(argv);
    if (run < 0) {
      state.SkipWithError("the process failed");
      return;
    }
    peak = std::max(peak, run);
  }
  auto input_kib =
      static_cast<double>(std::filesystem::file_size(input)) / 1024;
  state.counters["peak_KiB"] = static_cast<double>(peak);
  state.counters["peak_per_input"] = static_cast<double>(peak) / input_kib;
}

void BM_Cat(benchmark::State& state) { runEach(state, {"cat"}); }
void BM_VitaeLout(benchmark::State& state) { runEach(state, {VITAE_BINARY}); }
void BM_VitaeTypst(benchmark::State& state) {
  runEach(state, {VITAE_BINARY, "-t"});
}
void BM_VitaeMarkdown(benchmark::State& state) {
  runEach(state, {VITAE_BINARY, "-m"});
}
void BM_VitaeHtml(benchmark::State& state) {
  runEach(state, {VITAE_BINARY, "-H"});
}

void sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"positions", "generator"})
      ->Args({10, 0})
      ->Args({200, 0})
      ->Args({20000, 0})
      ->Args({10, 1})
      ->Args({20000, 1})
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

BENCHMARK(BM_Cat)->Apply(sizes);
BENCHMARK(BM_VitaeLout)->Apply(sizes);
BENCHMARK(BM_VitaeTypst)->Apply(sizes);
BENCHMARK(BM_VitaeMarkdown)->Apply(sizes);
BENCHMARK(BM_VitaeHtml)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
