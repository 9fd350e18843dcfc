// Parses the same argument lists with FlagSet and with Go's flag package
// (tests/cli/oracle/flags.go, run with the Go tool when it is installed) and
// requires the same outcome.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/flags.h"

namespace vitae {
namespace {

// Each list becomes one line of input and one line of result, so the order of this table is what
// pairs the two parsers' answers.
const std::vector<std::vector<std::string>> kArgLists = {
    {}, {"-v"}, {"--v"}, {"-v=false"}, {"-v=F"}, {"-v=0"}, {"-v=yes"},
    {"-v", "false"}, {"-p=false", "x"}, {"-name", "a"}, {"-name=a=b"},
    {"--name", "a", "b"}, {"-name"}, {"-name", "--", "x"}, {"--", "-v"},
    {"-", "-v"}, {"x", "-v"}, {"---v"}, {"-=x"}, {"-x"}, {"-help"},
    {"--help"}, {"-h"}, {"-v", "-help", "x"}, {"-style", "a", "-style=b"},
    {"-style="}, {"-v=", "x"}, {"--=", "x"}, {"-V"}, {""}, {"-v", ""},
};

// Parses `args` and puts the result on one line, in the form the Go program prints. For example
// {"-v", "false"} gives: ok v=true p=true name="" style="default" rest=["false"]. The options
// declared here must match those of the Go program.
std::string describe(const std::vector<std::string>& args) {
  bool v, p;
  std::string name, style;
  FlagSet flags("prog");
  flags.addBool("v", &v, false, "Verbose");
  flags.addBool("p", &p, true, "Pages");
  flags.addText("name", &name, "", "A name");
  flags.addText("style", &style, "default", "A style");
  FlagSet::Parsed parsed = flags.parse(args);
  switch (parsed.outcome) {
    case FlagSet::Parsed::Outcome::HelpRequested:
      return "help";
    case FlagSet::Parsed::Outcome::Failed:
      return "error " + parsed.error;
    case FlagSet::Parsed::Outcome::Ok:
      break;
  }
  // Texts are written as JSON, so an empty value, a space or a quote stays visible and cannot blur
  // where a field ends.
  std::ostringstream line;
  line << "ok v=" << (v ? "true" : "false") << " p=" << (p ? "true" : "false")
       << " name=" << nlohmann::json(name).dump()
       << " style=" << nlohmann::json(style).dump()
       << " rest=" << nlohmann::json(parsed.rest).dump();
  return line.str();
}

TEST(FlagsOracleTest, ParsesLikeGoFlag) {
  if (std::system("command -v go >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "the Go tool is not installed";
  }
  std::string dir = testing::TempDir();
  std::string input = dir + "/flag_args.jsonl";
  std::string output = dir + "/flag_go.txt";
  {
    // The stream lives in a block of its own so that it is flushed and closed before the Go
    // program reads the file.
    std::ofstream lines(input);
    for (const auto& args : kArgLists) lines << nlohmann::json(args).dump() << "\n";
  }
  // The build cache goes to the test's folder, module downloads are turned off and the user's
  // GOFLAGS are cleared, so the result does not hang on the machine's Go settings.
  std::string command = "cd " + dir + " && GOCACHE=" + dir +
                        "/gocache GOPROXY=off GOFLAGS= go run " +
                        VITAE_SOURCE_DIR + "/tests/cli/oracle/flags.go <" +
                        input + " >" + output;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream go(output);
  for (const auto& args : kArgLists) {
    SCOPED_TRACE(nlohmann::json(args).dump());
    std::string want;
    ASSERT_TRUE(std::getline(go, want));
    EXPECT_EQ(describe(args), want);
  }
}

}  // namespace
}  // namespace vitae
