// Differential test: decodeResume against the reference decoder in
// oracle/resume_oracle.go, built with the Go toolchain when it is installed
// (the test is skipped otherwise). Only the outcome and the decoded fields
// are compared; error texts differ by design.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "resume/decode.h"
#include "resume_dump.h"
#include "support/files.h"
#include "support/json_oracle.h"

namespace vitae {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Binary mode keeps line ends, NUL and invalid bytes as they are, which the corpus needs. The
// stream is a temporary, so it is flushed and closed when the statement ends and the oracle
// process can then read the full text. An existing file is replaced.
void writeWhole(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Documents on which the two decoders must agree.
const std::string kCorpus[] = {
    "{}",
    "null",
    " {} ",
    "",
    " ",
    "[]",
    "\"x\"",
    "1",
    "true",
    "{} x",
    "{}{}",
    "{\"basics\": {\"NAME\": \"b\", \"name\": \"c\", \"nAmE\": \"e\"}}",
    "{\"basics\": {\"name\": \"c\", \"NAME\": \"b\"}}",
    "{\"BASICS\": {\"Location\": {\"CITY\": \"x\", \"postalcode\": \"1\"}}}",
    "{\"basics\": {\"\\u017fummary\": \"s\", \"lin\\u212aedin\": \"k\"}}",
    "{\"basics\": {\"n\\u0131me\": \"x\", \"LINKEDİN\": \"y\"}}",
    "{\"work\": [{\"Start\": \"1\", \"startdate\": \"2002\", \"ENDDATE\": "
    "\"2003-04\"}]}",
    "{\"meta\": {\"a\": [1, {\"b\": null}]}, \"work\": [{\"x\": 1}]}",
    "{\"basics\": {\"name\": \"a\", \"name\": null}, \"basics\": null}",
    "{\"work\": [{\"omit\": true, \"omit\": null}], \"additional\": null}",
    "{\"work\": [{\"company\": \"a\"}], \"work\": null}",
    "{\"interests\": [1], \"interests\": null, \"volunteer\": []}",
    "{\"volunteer\": [{\"organization\": \"o\", \"highlights\": [\"h\"],"
    " \"startDate\": \"2019-05\"}, null], \"volunteer\": [{\"URL\": \"u\"}]}",
    "{\"projects\": [{\"name\": \"p\", \"keywords\": [1, \"k\", null],"
    " \"roles\": [\"r\"], \"Type\": \"t\", \"endDate\": \"2020\"}],"
    " \"certificates\": [{\"issuer\": \"i\", \"DATE\": \"2021-01-02\"}]}",
    "{\"basics\": {\"profiles\": [{\"network\": \"n\", \"username\": \"u\"},"
    " null, {\"URL\": \"x\"}]}, \"publications\": [{\"publisher\": \"p\","
    " \"releaseDate\": \"2015\"}], \"education\": [{\"url\": \"e\"}]}",
    "{\"projects\": [{\"roles\": \"lead\"}]}",
    "{\"basics\": {\"profiles\": [\"x\"]}}",
    "{\"work\": [{\"url\": 1}]}",
    "{\"work\": [{\"company\": \"a\", \"position\": \"p\"}],"
    " \"work\": [{\"company\": \"b\"}]}",
    "{\"work\": [{\"company\": \"a\"}, {\"company\": \"b\"}],"
    " \"work\": [{\"position\": \"x\"}]}",
    "{\"work\": [{\"highlights\": [\"a\", \"b\"]}],"
    " \"work\": [{\"highlights\": [\"x\", null, \"y\"]}]}",
    "{\"work\": [{\"highlights\": [\"a\", null]}], \"military\": [null, {}]}",
    "{\"skills\": [{\"keywords\": [1, 2]}], \"skills\": [{\"keywords\": [3]}]}",
    "{\"basics\": {\"name\": \"a\", \"location\": {\"city\": \"c\"}},"
    " \"basics\": {\"label\": \"l\", \"location\": {\"region\": \"r\"}}}",
    "{\"skills\": [{\"keywords\": [\"t\", 3, 2.5, true, false, null,"
    " [1, []], {\"k\": 1, \"k\": 2, \"a\": {}}]}]}",
    "{\"interests\": [0, -0, -0.0, 1E2, 1e-400, 1.5e+3, -7, 0.1,"
    " 123456789012345678901234567890, 9007199254740993, 1e22, 5e-324]}",
    "{\"additional\": \"\\u00e9\\n\\\"\\\\\\/\\t\\b\\f\\r\\ud83d\\ude00\"}",
    "{\"interests\": [\"\\ud800x\", \"\\udc00\", \"\\ud800\\ud800\\udc00\","
    " \"\\uDBFF\\u0041\", \"\\\\ud800\", \"\\ud800\\u\"]}",
    "{\"additional\": \"a\xff"
    "b\xe2\x82"
    "c\xc0\xaf"
    "d\xed\xa0\x80"
    "e\xf4\x90\x80\x80"
    "f\xf0\x9f\x98\"}",
    "{\"na\xffme\": \"x\", \"basics\": {\"name\": \"\xc3\xab\"}}",
    "\xff{}",
    "{\"a\": \xff}",
    "\xEF\xBB\xBF{}",
    "{}\0"s,
    "{\"additional\": \"a\0\"}"s,
    "{\"additional\": \"a\tb\"}",
    "{\"interests\": [1e400]}",
    "{\"interests\": [01]}",
    "{\"interests\": [1.]}",
    "{\"interests\": [.5]}",
    "{\"interests\": [+1]}",
    "{\"interests\": [NaN]}",
    "{\"a\": 1,}",
    "{'a': 1}",
    "{\"a\" 1}",
    "{\"additional\": \"\\x\"}",
    "/* c */ {}",
    "{\"interests\": [tru]}",
    "{\"work\": [{\"omit\": \"true\"}]}",
    "{\"work\": [{\"omit\": 0}]}",
    "{\"basics\": {\"name\": 5}}",
    "{\"basics\": {\"location\": \"P\"}}",
    "{\"basics\": []}",
    "{\"work\": {}}",
    "{\"work\": [\"x\"]}",
    "{\"work\": [{\"highlights\": [\"a\", 2]}]}",
    "{\"skills\": [{\"keywords\": \"a\"}]}",
    "{\"additional\": 1, \"additional\": \"a\"}",
    "{\"additional\": \"a\", \"basics\": {\"name\": []}}",
    "{\"interests\": " + std::string(999, '[') + std::string(999, ']') + "}",
};

// The keys a decoding noted as filling nothing, one line each.
std::string unknownText(const std::vector<UnknownKey>& unknown) {
  // Stays empty when nothing was noted, so two clean decodings compare equal.
  std::string text;
  for (const UnknownKey& key : unknown) {
    // Path and suggestion both go into the text, in the order noted, so a difference in wording,
    // place or order shows in the comparison. A key without a suggestion ends in "()".
    text += key.path + " (" + key.suggestion + ")\n";
  }
  return text;
}

// The documents above, the test fixtures and the example: decodeResume()
// must give exactly what decoding the oracle reader's tree gives (the
// résumé and the keys that fill nothing, or the same error), and note
// nothing for a document that does not read.
TEST(DecodeRoadsTest, StreamDecodesAsTheOraclesTreeDoes) {
  // Copied into a vector because the documents read from disk are added behind the corpus.
  std::vector<std::string> documents(std::begin(kCorpus), std::end(kCorpus));
  // A macro that must be defined when this test is compiled; paths built on it do not depend on
  // the directory the test is run from.
  const fs::path source(VITAE_SOURCE_DIR);
  // Takes in subdirectories as well, so a new JSON fixture is compared here without being listed.
  for (const auto& entry :
       fs::recursive_directory_iterator(source / "tests/testdata")) {
    // Fixtures of other kinds are passed over, as both decoders here take JSON.
    if (entry.path().extension() != ".json") continue;
    documents.push_back(fileText(entry.path()));
  }
  documents.push_back(fileText(source / "examples/resume.json"));
  for (const std::string& json : documents) {
    // Cut to 120 bytes, as some documents are long: the nested one alone has 1,998 brackets.
    SCOPED_TRACE(json.substr(0, 120));
    // One list for each decoder, so the notes can be compared at the end.
    std::vector<UnknownKey> tree_unknown;
    std::vector<UnknownKey> stream_unknown;
    Result<JsonNode> oracle = readJsonByOracle(json);
    // A document the oracle reader refuses never reaches the tree decoder; its error is carried
    // into the same result type, so the checks below treat syntax errors and field errors alike.
    Result<Resume> tree =
        oracle ? decodeResumeTree(*oracle, json, &tree_unknown)
               : Result<Resume>(oracle.error());
    Result<Resume> stream = decodeResume(json, &stream_unknown);
    // Must stop on a mismatch, because the branches below look into both results according to the
    // state of one.
    ASSERT_EQ(static_cast<bool>(stream), static_cast<bool>(tree));
    if (tree) {
      EXPECT_EQ(dumpResume(*stream), dumpResume(*tree));
    } else {
      // Both decoders are expected to word their errors identically, unlike the Go reference
      // decoder further down, which is compared on outcome alone.
      EXPECT_EQ(stream.error().message(), tree.error().message());
    }
    // Also checked after a failure, when neither list may hold notes the other lacks.
    EXPECT_EQ(unknownText(stream_unknown), unknownText(tree_unknown));
  }
}

// Builds the Go reference decoder in a temporary directory for a test and runs it as a separate
// process. SetUp() must have succeeded before oracle() is called, since that method uses the
// program and the directory made there.
class DecodeOracleTest : public testing::Test {
 protected:
  void SetUp() override {
    // Asks the shell whether a go command can be found, with its output discarded.
    if (std::system("command -v go >/dev/null 2>&1") != 0) {
      // Returns from SetUp() at once and keeps the test body from running; dir_ is still empty at
      // this point.
      GTEST_SKIP() << "no Go toolchain";
    }
    // mkdtemp() needs the six X at the end and overwrites them in place, so the template has to be
    // a modifiable string.
    std::string pattern =
        (fs::temp_directory_path() / "vitae_oracle_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // Set once the directory exists, so TearDown() has a path to remove exactly when there is
    // something to remove, also when the build below fails.
    dir_ = pattern;
    fs::path source =
        fs::path(VITAE_SOURCE_DIR) / "tests/resume/oracle/resume_oracle.go";
    // GOPROXY=off keeps the build from downloading modules, the empty GOFLAGS drops flags set in
    // the environment, and the cache lies in the temporary directory, so it is removed with it.
    // The log is written there too, as the command changes directory first.
    std::string build = "cd " + dir_.string() +
                        " && GOPROXY=off GOFLAGS= GOCACHE=" + dir_.string() +
                        "/cache go build -o oracle " + source.string() +
                        " >build.log 2>&1";
    // The compiler's log becomes the failure message; it would otherwise be lost when the
    // directory is removed.
    ASSERT_EQ(std::system(build.c_str()), 0) << fileText(dir_ / "build.log");
  }
  // GoogleTest calls this after a skipped or failed SetUp() as well, hence the test for an empty
  // path.
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // Passes the document through files, not the command line, so NUL and other odd bytes arrive
  // unchanged. Each call overwrites the same input and output files, so calls must not overlap.
  std::string oracle(const std::string& json) {
    writeWhole(dir_ / "in.json", json);
    std::string run = (dir_ / "oracle").string() + " <" +
                      (dir_ / "in.json").string() + " >" +
                      (dir_ / "out.txt").string();
    // The program must exit with 0 for a refused document too, and report the refusal in its
    // output. EXPECT is used because an ASSERT cannot stand in a function that returns a value.
    EXPECT_EQ(std::system(run.c_str()), 0);
    return fileText(dir_ / "out.txt");
  }

  fs::path dir_;
};

// SetUp() runs once for this test, so one build serves the whole corpus, with a fresh process for
// each document.
TEST_F(DecodeOracleTest, AgreesWithReferenceDecoder) {
  for (const std::string& json : kCorpus) {
    SCOPED_TRACE(json.substr(0, 120));
    Result<Resume> resume = decodeResume(json);
    // Stands for whatever error was given: a refusal must match the oracle's output "ERR" and a
    // line end, and the message itself is left out.
    std::string ours = resume ? dumpResume(*resume) : "ERR\n";
    EXPECT_EQ(ours, oracle(json));
  }
}

}  // namespace
}  // namespace vitae
