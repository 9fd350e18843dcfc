// The template conformance corpus: cases of template text and JSON data with
// the output (and, for failures, the error) that our engine must give. The
// same cases run through Go's text/template in the oracle test.
//
// File format: "=== name" opens a case; the lines up to the first line
// starting with "--- " are its template. Sections follow: "--- data" (JSON,
// default {}), "--- output" (what is written, before any failure too),
// "--- error" (the whole error message; the case must fail) and
// "--- deviation <reason>" (Go is known to answer otherwise). A section's
// text is its lines joined by line breaks, without a final one.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/value.h"

namespace vitae::engine {

struct CorpusCase {
  std::string name;
  std::string text;
  std::string data = "{}";
  std::string output;
  std::optional<std::string> error;
  std::optional<std::string> deviation;
};

// The cases of every *.txt file of `dir`, files in name order.
std::vector<CorpusCase> readCorpusDir(const std::string& dir);

// JSON as template data: objects become maps, arrays lists, numbers doubles.
Value valueFromJson(const nlohmann::json& json);

// The function table of the corpus, the same as the Go oracle's: upper,
// fail, join, config and pair.
std::shared_ptr<const FuncMap> corpusFuncs();

struct Outcome {
  std::string output;
  bool parse_failed = false;
  bool exec_failed = false;
  std::string error;
};

// Parses and executes one case with our engine.
Outcome runCorpusCase(const CorpusCase& c);

}  // namespace vitae::engine
