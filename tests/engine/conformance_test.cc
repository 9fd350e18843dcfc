// The conformance corpus (tests/engine/corpus/*.txt): every case through our
// engine against its recorded expectations, and, when the Go toolchain is
// installed, every case through Go's text/template (oracle/
// template_oracle.go), which must write the same output and fail on the
// same cases, except where a case records a deliberate deviation.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "corpus.h"
#include "support/files.h"

namespace vitae::engine {
namespace {

namespace fs = std::filesystem;

fs::path sourceDir() { return fs::path(VITAE_SOURCE_DIR) / "tests" / "engine"; }

// Reads the files anew on each call, so a test gets its own copy of the cases.
std::vector<CorpusCase> corpus() {
  return readCorpusDir((sourceDir() / "corpus").string());
}

// Guards the tests below: with no cases their loops would pass without checking anything. Names
// must be unique because the Go results are matched to cases by name, and a repeated name would
// overwrite an earlier result.
TEST(ConformanceTest, CorpusIsNotEmpty) {
  std::vector<CorpusCase> cases = corpus();
  EXPECT_GT(cases.size(), 100u);
  std::map<std::string, int> names;
  for (const CorpusCase& c : cases) {
    EXPECT_EQ(++names[c.name], 1) << "duplicate case " << c.name;
  }
}

TEST(ConformanceTest, EngineMatchesCorpus) {
  for (const CorpusCase& c : corpus()) {
    SCOPED_TRACE(c.name);
    Outcome got = runCorpusCase(c);
    // Checked for failing cases too, where it is the text written before the error.
    EXPECT_EQ(got.output, c.output);
    if (c.error) {
      EXPECT_TRUE(got.parse_failed || got.exec_failed);
      EXPECT_EQ(got.error, *c.error);
    } else {
      EXPECT_FALSE(got.parse_failed || got.exec_failed) << got.error;
    }
  }
}

// Gives the test a scratch folder for the built oracle, its Go caches and its results.
class GoOracle : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v go >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "no Go toolchain";
    }
    // The process id keeps test processes that run at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() /
           ("vitae-template-oracle-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    // TearDown also runs after a skip in SetUp, when dir_ is still empty and there is nothing to
    // remove. The error_code overload keeps a failed removal from throwing.
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }

  // Runs the oracle over the corpus; returns its results by case name.
  std::map<std::string, nlohmann::json> runOracle() {
    // The build runs inside dir_ with GOCACHE and GOPATH there, so it leaves nothing in the user's
    // Go folders, and GOPROXY=off stops module downloads.
    fs::path source = sourceDir() / "oracle" / "template_oracle.go";
    std::string build =
        "cd '" + dir_.string() + "' && GOPROXY=off GOFLAGS=-mod=mod GOCACHE='" +
        (dir_ / "cache").string() + "' GOPATH='" + (dir_ / "gopath").string() +
        "' go build -o oracle '" + source.string() + "' >build.log 2>&1";
    // ASSERT_* needs a function that returns void, so a failed build is only recorded here and the
    // run goes on; the test's size check then stops it.
    EXPECT_EQ(std::system(build.c_str()), 0) << fileText(dir_ / "build.log");
    std::string run = "'" + (dir_ / "oracle").string() + "'";
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(sourceDir() / "corpus")) {
      if (entry.path().extension() == ".txt") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) run += " '" + file.string() + "'";
    run += " >'" + (dir_ / "results.jsonl").string() + "'";
    EXPECT_EQ(std::system(run.c_str()), 0);
    std::map<std::string, nlohmann::json> results;
    std::ifstream in(dir_ / "results.jsonl");
    std::string line;
    // The oracle writes one JSON object per line.
    while (std::getline(in, line)) {
      nlohmann::json r = nlohmann::json::parse(line);
      results[r["name"].get<std::string>()] = r;
    }
    return results;
  }

  fs::path dir_;
};

TEST_F(GoOracle, GoAgreesWithCorpus) {
  std::map<std::string, nlohmann::json> go = runOracle();
  std::vector<CorpusCase> cases = corpus();
  // With unique case names, equal counts and a successful lookup for each case mean that both
  // sides cover the same cases.
  ASSERT_EQ(go.size(), cases.size());
  for (const CorpusCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto found = go.find(c.name);
    ASSERT_NE(found, go.end());
    const nlohmann::json& r = found->second;
    bool go_failed =
        r["parse_failed"].get<bool>() || r["exec_failed"].get<bool>();
    std::string go_output = r["output"].get<std::string>();
    // A recorded deviation must still be one: if Go now gives the same output and the same success
    // or failure, the note is out of date and the case fails.
    if (c.deviation) {
      EXPECT_TRUE(go_output != c.output || go_failed != c.error.has_value())
          << "recorded as a deviation (" << *c.deviation << ") but Go agrees";
      continue;
    }
    // Go's error wording is not compared, only whether it failed and, below, at which stage.
    EXPECT_EQ(go_output, c.output);
    EXPECT_EQ(go_failed, c.error.has_value()) << r["error"];
    if (c.error) {
      // Parse errors must fail in parsing for both, execution errors in
      // execution.
      EXPECT_EQ(r["parse_failed"].get<bool>(),
                c.error->find("executing") == std::string::npos)
          << r["error"];
    }
  }
}

}  // namespace
}  // namespace vitae::engine
