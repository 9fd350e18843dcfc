// The folders of src/ form layers: no folder includes from a folder that
// includes it back, however long the way round, and the model and the
// template engine include nothing of the project but base/.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace vitae {
namespace {

namespace fs = std::filesystem;
using Graph = std::map<std::string, std::set<std::string>>;

// For each folder of src/, the other folders its files include from.
Graph folderIncludes() {
  const fs::path src = fs::path(VITAE_SOURCE_DIR) / "src";
  const std::regex include(R"re(^\s*#\s*include\s+"([a-z_]+)/)re");
  Graph graph;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(src)) {
    std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cc")) continue;
    fs::path relative = entry.path().lexically_relative(src);
    if (relative.begin() == relative.end() ||
        std::next(relative.begin()) == relative.end()) {
      continue;  // main.cc, above every folder
    }
    std::string folder = relative.begin()->string();
    graph[folder];
    std::ifstream in(entry.path());
    std::smatch match;
    for (std::string line; std::getline(in, line);) {
      if (std::regex_search(line, match, include) && match[1] != folder) {
        graph[folder].insert(match[1]);
      }
    }
  }
  return graph;
}

// A way round from `folder` back to itself, or empty.
std::vector<std::string> cycleThrough(const Graph& graph,
                                      const std::string& folder) {
  std::vector<std::vector<std::string>> ways{{folder}};
  std::set<std::string> seen;
  while (!ways.empty()) {
    std::vector<std::string> way = ways.back();
    ways.pop_back();
    auto found = graph.find(way.back());
    if (found == graph.end()) continue;
    for (const std::string& next : found->second) {
      std::vector<std::string> longer = way;
      longer.push_back(next);
      if (next == folder) return longer;
      if (seen.insert(next).second) ways.push_back(longer);
    }
  }
  return {};
}

TEST(LayersTest, NoFolderIncludesFromAFolderThatIncludesItBack) {
  Graph graph = folderIncludes();
  ASSERT_TRUE(graph.count("resume") && graph.count("engine") &&
              graph.count("cli"));
  for (const auto& [folder, uses] : graph) {
    std::vector<std::string> cycle = cycleThrough(graph, folder);
    std::string way;
    for (const std::string& step : cycle) way += step + " ";
    EXPECT_TRUE(cycle.empty()) << way;
  }
}

TEST(LayersTest, TheModelAndTheEngineIncludeOnlyBase) {
  Graph graph = folderIncludes();
  for (const std::string folder : {"resume", "engine", "base"}) {
    SCOPED_TRACE(folder);
    std::set<std::string> allowed;
    if (folder != "base") allowed.insert("base");
    EXPECT_EQ(graph[folder], allowed);
  }
}

}  // namespace
}  // namespace vitae
