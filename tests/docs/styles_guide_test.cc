// The guide for style authors (docs/styles.md) against the code it
// describes: every field a template can read, with its type, and every
// function a template can call must have its row, and every function's
// example must give the result the guide shows, run over the guide's own
// example résumé. The lists come from the field lists and the function
// tables, so a field or function added without a word in the guide fails
// here.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/builtins.h"
#include "output/config.h"
#include "output/kinds.h"
#include "output/render.h"
#include "view/resume_view.h"
#include "output/styles.h"
#include "resume/collate.h"
#include "resume/decode.h"
#include "resume/resume.h"
#include "support/files.h"

namespace vitae::engine {
template <>
const RecordType& recordTypeOf<CollatedWork>();
template <>
const RecordType& recordTypeOf<vitae::Config>();
}  // namespace vitae::engine

namespace vitae {
namespace {

std::string guide() { return fileText(sourcePath("docs/styles.md")); }

// The text of the section under the heading `heading` (a whole line such
// as "### Work"), up to the next heading of the same or a higher level
// outside code blocks.
std::string section(const std::string& text, const std::string& heading) {
  std::size_t level = heading.find(' ');
  std::istringstream lines(text);
  std::string line, body;
  bool inside = false, code = false;
  while (std::getline(lines, line)) {
    if (line.starts_with("```")) code = !code;
    bool is_heading = !code && line.starts_with("#");
    if (inside && is_heading &&
        line.find_first_not_of('#') <= level) {
      break;
    }
    if (inside) body += line + "\n";
    if (!inside && !code && line == heading) inside = true;
  }
  return body;
}

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {
  using Element = T;
};

// How the guide names the type of a field.
template <class F>
std::string typeName(const F& field) {
  using M = typename F::Member;
  if constexpr (std::is_same_v<M, std::string_view>) {
    return field.text == FieldText::Date ? "date text" : "text";
  } else if constexpr (std::is_same_v<M, bool>) {
    return "boolean";
  } else if constexpr (std::is_same_v<M, TextList>) {
    return "list of texts";
  } else if constexpr (std::is_same_v<M, std::vector<Any>>) {
    return "list of any";
  } else if constexpr (Record<M>) {
    return std::string(Schema<M>::kName);
  } else {
    static_assert(IsVector<M>::value);
    return "list of " +
           std::string(Schema<typename IsVector<M>::Element>::kName);
  }
}

struct FieldRow {
  std::string record;
  std::string row;  // how the row starts: "| `Company` | text |"
};

// The rows of T and of every record T holds, each record once.
template <Record T>
void collectRows(std::vector<FieldRow>& rows, std::set<std::string>& seen) {
  std::string record(Schema<T>::kName);
  if (!seen.insert(record).second) return;
  std::set<std::string_view> members;
  forEachField<T>([&](const auto& field) {
    rows.push_back({record, "| `" + std::string(field.name) + "` | " +
                                typeName(field) + " |"});
    members.insert(field.name);
  });
  // Accessors that templates read like fields.
  for (std::string_view name : engine::recordTypeOf<T>().names()) {
    if (!members.contains(name)) {
      rows.push_back({record, "| `" + std::string(name) + "` | date text |"});
    }
  }
  forEachField<T>([&](const auto& field) {
    using M = typename std::decay_t<decltype(field)>::Member;
    if constexpr (Record<M>) {
      collectRows<M>(rows, seen);
    } else if constexpr (IsVector<M>::value) {
      if constexpr (Record<typename IsVector<M>::Element>) {
        collectRows<typename IsVector<M>::Element>(rows, seen);
      }
    }
  });
}

// Records without a field list: each name has a row, its type as the
// guide gives it.
void collectNamedRows(std::vector<FieldRow>& rows, const std::string& record,
                      const engine::RecordType& type) {
  for (std::string_view name : type.names()) {
    rows.push_back({record, "| `" + std::string(name) + "` |"});
  }
}

TEST(StylesGuideTest, EveryFieldHasItsRowWithItsType) {
  std::vector<FieldRow> rows;
  std::set<std::string> seen;
  collectRows<Resume>(rows, seen);
  collectNamedRows(rows, "CollatedWork",
                   engine::recordTypeOf<CollatedWork>());
  collectNamedRows(rows, "Config", engine::recordTypeOf<Config>());
  EXPECT_GT(rows.size(), 100u);
  const std::string text = guide();
  for (const FieldRow& field : rows) {
    SCOPED_TRACE(field.record);
    std::string body = section(text, "### " + field.record);
    ASSERT_NE(body, "") << "no section \"### " << field.record << "\"";
    EXPECT_NE(body.find("\n" + field.row), std::string::npos)
        << "missing row: " << field.row;
  }
}

// One function's row: "| `name` | `example` | `result` | what it does |".
struct FunctionRow {
  std::string name, example, result;
};

// The backquoted cells of a table row, with "\|" read as "|".
std::vector<std::string> codeCells(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  bool in_code = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
      if (in_code) cell += '|';
      ++i;
    } else if (c == '`') {
      if (in_code) cells.push_back(cell);
      cell.clear();
      in_code = !in_code;
    } else if (in_code) {
      cell += c;
    }
  }
  return cells;
}

std::vector<FunctionRow> functionRows(const std::string& body) {
  std::vector<FunctionRow> rows;
  std::istringstream lines(body);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.starts_with("| `")) continue;
    std::vector<std::string> cells = codeCells(line);
    if (cells.size() < 2) continue;
    rows.push_back({cells[0], cells[1], cells.size() > 2 ? cells[2] : ""});
  }
  return rows;
}

// The résumé the examples run over: the guide's JSON block under its
// heading.
std::string exampleResume(const std::string& text) {
  std::string body = section(text, "### The résumé of the examples");
  std::size_t open = body.find("```json\n");
  std::size_t close = body.find("\n```", open + 8);
  if (open == std::string::npos || close == std::string::npos) return "";
  return body.substr(open + 8, close - open - 8);
}

TEST(StylesGuideTest, EveryFunctionHasItsRowAndItsExampleHolds) {
  const std::string text = guide();
  std::string body = section(text, "## Functions");
  ASSERT_NE(body, "") << "no section \"## Functions\"";
  std::vector<FunctionRow> rows = functionRows(body);
  std::set<std::string> documented;
  for (const FunctionRow& row : rows) documented.insert(row.name);

  Config config = defaultConfig(*embeddedStyles().sub("styles/default"));
  config.DateFormat = DateLayout::MonthYear;
  config.Today = "2024-06-30";
  Result<std::shared_ptr<engine::FuncMap>> funcs =
      renderFunctions(typstKind(), config);
  ASSERT_TRUE(funcs);
  std::vector<std::string> names;
  for (const auto& [name, function] : **funcs) names.push_back(name);
  for (const engine::Builtin& builtin : engine::builtins()) {
    names.emplace_back(builtin.name);
  }
  for (const std::string& name : names) {
    EXPECT_TRUE(documented.contains(name)) << "no row for " << name;
  }

  Result<Resume> resume = decodeResume(exampleResume(text));
  ASSERT_TRUE(resume) << resume.error().message();
  for (const FunctionRow& row : rows) {
    SCOPED_TRACE(row.name + ": " + row.example);
    auto files = std::make_shared<FileTree::Files>();
    (*files)["example.typ.tmpl"] = row.example;
    std::ostringstream out;
    Config run = config;
    run.StyleDir = FileTree(files);
    Status done = writeOut(out, "example.typ", *funcs, run, *resume);
    ASSERT_TRUE(done) << done.error().message();
    EXPECT_EQ(out.str(), row.result);
  }
}

// The files of a section: each line "`name`:" names the code block that
// follows it.
std::vector<std::pair<std::string, std::string>> namedBlocks(
    const std::string& body) {
  std::vector<std::pair<std::string, std::string>> blocks;
  std::istringstream lines(body);
  std::string line, name, block;
  bool inside = false;
  while (std::getline(lines, line)) {
    if (!inside && line.starts_with("`") && line.ends_with("`:")) {
      name = line.substr(1, line.size() - 3);
    } else if (!inside && line.starts_with("```") && !name.empty()) {
      inside = true;
      block.clear();
    } else if (inside && line == "```") {
      inside = false;
      blocks.emplace_back(name, block);
      name.clear();
    } else if (inside) {
      block += line + "\n";
    }
  }
  return blocks;
}

// The guide's complete example style renders what the guide shows.
TEST(StylesGuideTest, TheExampleStyleRendersAsShown) {
  const std::string text = guide();
  auto blocks = std::make_shared<std::vector<std::pair<std::string, std::string>>>(
      namedBlocks(section(text, "## A complete small style")));
  auto files = std::make_shared<FileTree::Files>();
  std::string output;
  for (const auto& [name, bytes] : *blocks) {
    if (name == "output") {
      output = bytes;
    } else {
      (*files)[name] = bytes;
    }
  }
  ASSERT_TRUE(files->contains("resume.md.tmpl"));
  ASSERT_NE(output, "");
  Result<Resume> resume = decodeResume(exampleResume(text));
  ASSERT_TRUE(resume) << resume.error().message();
  Config config = defaultConfig(FileTree(files));
  config.Today = "2024-06-30";
  std::ostringstream out;
  Status done = renderKind(markdownKind(), out, false, config, *resume);
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_EQ(out.str(), output);
}

}  // namespace
}  // namespace vitae
