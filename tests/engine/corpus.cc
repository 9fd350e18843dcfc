/*
 * Reads the conformance corpus from disk and runs its cases through the engine. readCorpusDir
 * passes the files in turn to a line reader that appends to one shared list of cases.
 * runCorpusCase then turns a case's JSON into a Value, parses its template with the functions of
 * corpusFuncs and executes it, recording the output and the stage at which it failed.
 */
#include "corpus.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/template.h"

namespace vitae::engine {
namespace {

void readCorpusFile(const std::filesystem::path& path,
                    std::vector<CorpusCase>& cases) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  std::string section;
  std::vector<std::string> lines;
  // Stores the collected lines in the newest case under the current section, so it must run before
  // a new case is appended or the section changes. Lines of an unknown section are dropped. An
  // empty data section replaces the default {} with empty text, which is not valid JSON.
  auto flush = [&] {
    if (cases.empty()) return;
    std::string body;
    // Line breaks go between lines only: "a" followed by an empty line gives "a\n", which is how a
    // section records text that ends in a line break.
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) body += '\n';
      body += lines[i];
    }
    CorpusCase& c = cases.back();
    if (section == "template") c.text = body;
    if (section == "data") c.data = body;
    if (section == "output") c.output = body;
    if (section == "error") c.error = body;
    lines.clear();
  };
  while (std::getline(in, line)) {
    if (line.starts_with("=== ")) {
      flush();
      cases.emplace_back();
      cases.back().name = path.filename().string() + ": " + line.substr(4);
      section = "template";
    } else if (line.starts_with("--- ")) {
      flush();
      std::string rest = line.substr(4);
      section = rest.substr(0, rest.find(' '));
      // The reason stands on the header line itself. For a bare "--- deviation", rest has 9
      // characters and the reason would start at 10, so min keeps substr from throwing and the
      // reason is empty.
      if (section == "deviation" && !cases.empty()) {
        cases.back().deviation =
            rest.substr(std::min(rest.size(), section.size() + 1));
      }
    } else if (!cases.empty()) {
      lines.push_back(line);
    }
  }
  // No header follows the last section of a file, so it is stored here.
  flush();
}

[[noreturn]] void wrongType(const Value& v) {
  throw std::runtime_error("expected text; got " + toText(v));
}

}  // namespace

std::vector<CorpusCase> readCorpusDir(const std::string& dir) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() == ".txt") files.push_back(entry.path());
  }
  // Directory iteration has no set order; sorting keeps the order of cases the same between runs.
  std::sort(files.begin(), files.end());
  std::vector<CorpusCase> cases;
  for (const auto& file : files) readCorpusFile(file, cases);
  return cases;
}

Value valueFromJson(const nlohmann::json& json) {
  switch (json.type()) {
    case nlohmann::json::value_t::boolean:
      return json.get<bool>();
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      // Whole numbers become doubles as well, so those beyond 2^53 may be rounded.
      return json.get<double>();
    case nlohmann::json::value_t::string:
      return json.get<std::string>();
    case nlohmann::json::value_t::array: {
      List list;
      for (const auto& item : json) list.push_back(valueFromJson(item));
      return list;
    }
    case nlohmann::json::value_t::object: {
      Map map;
      for (const auto& [key, item] : json.items()) {
        map.emplace(key, valueFromJson(item));
      }
      return map;
    }
    default:
      // JSON null ends up here.
      return Value();
  }
}

// The first member of each Function is its argument count, with -1 for any number. The bodies
// index args without checking its size and rely on that count.
std::shared_ptr<const FuncMap> corpusFuncs() {
  auto funcs = std::make_shared<FuncMap>();
  (*funcs)["upper"] = Function{1, [](std::span<const Value> args) {
                                 if (args[0].kind() != Value::Kind::Text) {
                                   wrongType(args[0]);
                                 }
                                 std::string s(args[0].asText());
                                 for (char& c : s) {
                                   // Changes ASCII letters only: 'b' is 98, less 32 is 66, 'B'.
                                   // The bytes of other UTF-8 characters stay as they are.
                                   if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
                                 }
                                 return Value(s);
                               }};
  (*funcs)["fail"] =
      Function{1, [](std::span<const Value> args) -> Value {
                 if (args[0].kind() != Value::Kind::Text) {
                   wrongType(args[0]);
                 }
                 throw std::runtime_error("9. parsing " + std::string(args[0].asText()) +
                                          ": day out of range");
               }};
  (*funcs)["join"] = Function{-1, [](std::span<const Value> args) {
                                std::string s;
                                for (const Value& v : args) {
                                  // Null is spelled out because toText writes it as "<no value>".
                                  // The separator also follows the last argument: "a" and null
                                  // give "a;<nil>;".
                                  s += v.isNull() ? "<nil>" : toText(v);
                                  s += ';';
                                }
                                return Value(s);
                              }};
  (*funcs)["config"] = Function{
      0, [](std::span<const Value>) {
        return Value(Map{
            {"HistoryLimit", Value("2011-12-01")},
            {"PageNumber", Value(true)},
            {"Fonts", Value(List{Value("Noto Sans"), Value("Atkinson")})},
        });
      }};
  (*funcs)["pair"] = Function{2, [](std::span<const Value> args) {
                                return Value(List{args[0], args[1]});
                              }};
  return funcs;
}

Outcome runCorpusCase(const CorpusCase& c) {
  Outcome outcome;
  // The final false makes bad JSON return a discarded value instead of throwing.
  nlohmann::json json = nlohmann::json::parse(c.data, nullptr, false);
  if (json.is_discarded()) {
    outcome.parse_failed = true;
    outcome.error = "bad data";
    return outcome;
  }
  // The name "t.tmpl" is part of the engine's messages, so the recorded errors depend on it.
  Result<Template> t = Template::parse("t.tmpl", c.text, corpusFuncs());
  if (!t) {
    outcome.parse_failed = true;
    outcome.error = t.error().message();
    return outcome;
  }
  std::ostringstream out;
  Status status = t->execute(out, valueFromJson(json));
  // Taken before the status is checked, so that a failed execution keeps what it had already
  // written.
  outcome.output = out.str();
  if (!status) {
    outcome.exec_failed = true;
    outcome.error = status.error().message();
  }
  return outcome;
}

}  // namespace vitae::engine
