/*
 * Runs small templates against C++ records and lists and checks the text written and the error
 * message. Specialisations of recordTypeOf open the structs to the engine: Job and Person answer
 * field names directly, Pair and Swapped go through slot numbers. Where output and error say
 * enough, a test goes through run, which parses and executes; tests of streams, threads and value
 * lifetimes drive Template themselves. The specialisations sit between two stretches of unnamed
 * namespace, because a template can't be specialised inside a namespace that doesn't enclose it.
 */
#include "engine/exec.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "engine/parser.h"
#include "engine/template.h"

namespace vitae::engine {
namespace {

struct Job {
  std::string Title;
  std::string Start;
};

struct Person {
  std::string Name;
  std::vector<Job> Jobs;
};

}  // namespace

// Lookup is by name: nullopt becomes the engine's "has no field" error, and an exception becomes
// "error calling Broken: ...". The two null entries are the places that Pair and Swapped fill with
// their slot functions. The last entry lists the names for suggestions, as when .Titel brings up
// Title.
template <>
const RecordType& recordTypeOf<Job>() {
  static const RecordType type{
      "Job",
      [](const std::shared_ptr<const void>& self,
         std::string_view field) -> std::optional<Value> {
        const auto* job = static_cast<const Job*>(self.get());
        if (field == "Title") return job->Title;
        if (field == "StartDate") return job->Start;  // an accessor
        if (field == "Broken") throw std::runtime_error("accessor broke");
        return std::nullopt;
      },
      nullptr, nullptr, [] {
        // Static storage, since the returned span doesn't own the names and outlives this call.
        static constexpr std::string_view kNames[] = {"Title", "StartDate",
                                                      "Broken"};
        return std::span<const std::string_view>(kNames);
      }};
  return type;
}

template <>
const RecordType& recordTypeOf<Person>() {
  static const RecordType type{
      "Person",
      [](const std::shared_ptr<const void>& self,
         std::string_view field) -> std::optional<Value> {
        auto person = std::static_pointer_cast<const Person>(self);
        if (field == "Name") return person->Name;
        if (field == "Jobs") {
          List jobs;
          // job refers to an element inside person->Jobs and is valid only as long as the Person
          // is, so the owning pointer is passed along with it.
          for (const Job& job : person->Jobs) {
            jobs.push_back(Value::recordIn(person, job));
          }
          return jobs;
        }
        if (field == "Tags") return Value(Map{{"k", Value("v")}});
        return std::nullopt;
      }};
  return type;
}

namespace {

// Two record types that number their fields, the same names in a
// different order, so that a number kept for the wrong type or name shows.
struct Pair {
  std::string first;
  std::string second;
};
struct Swapped {
  std::string first;
  std::string second;
};

// A is slot 0 and B slot 1 for Pair, the reverse for Swapped; Self is 2 for both, and -1 means an
// unknown name.
template <class T>
int pairSlot(std::string_view name) {
  constexpr bool swapped = std::is_same_v<T, Swapped>;
  if (name == "A") return swapped ? 1 : 0;
  if (name == "B") return swapped ? 0 : 1;
  if (name == "Self") return 2;
  return -1;
}

// Reads a slot that pairSlot gave for the same T. For Swapped, A is slot 1: (1 == 0) != true
// holds, so first is returned, and slot 0 gives second. Slots other than 2 are taken for 0 or 1
// without a check, so -1 must be filtered out beforehand.
template <class T>
Value pairAt(const std::shared_ptr<const void>& self, int slot) {
  auto pair = std::static_pointer_cast<const T>(self);
  constexpr bool swapped = std::is_same_v<T, Swapped>;
  if (slot == 2) return Value::record(pair);
  return Value((slot == 0) != swapped ? pair->first : pair->second);
}

template <class T>
std::optional<Value> pairField(const std::shared_ptr<const void>& self,
                               std::string_view name) {
  int slot = pairSlot<T>(name);
  if (slot < 0) return std::nullopt;
  return pairAt<T>(self, slot);
}

}  // namespace

template <>
const RecordType& recordTypeOf<Pair>() {
  static const RecordType type{"Pair", &pairField<Pair>, &pairSlot<Pair>,
                               &pairAt<Pair>};
  return type;
}

template <>
const RecordType& recordTypeOf<Swapped>() {
  static const RecordType type{"Swapped", &pairField<Swapped>,
                               &pairSlot<Swapped>, &pairAt<Swapped>};
  return type;
}

namespace {

Value person() {
  auto p = std::make_shared<const Person>(
      Person{"Ann", {{"Cook", "2020-01-01"}, {"Chef", "2021-02-30"}}});
  return Value::record(p);
}

// title tells a Job from other records: as<Job>() gives null for a Person, and the throw becomes
// the call's error. odd throws an int, which is no std::exception and so has no message to show;
// empty holds no callable.
std::shared_ptr<const FuncMap> funcs() {
  auto f = std::make_shared<FuncMap>();
  (*f)["title"] = Function{1, [](std::span<const Value> args) {
                             auto job = args[0].as<Job>();
                             if (!job) throw std::runtime_error("not a job");
                             return Value(job->Title);
                           }};
  (*f)["boss"] = Function{0, [](std::span<const Value>) { return person(); }};
  (*f)["odd"] = Function{0, [](std::span<const Value>) -> Value { throw 42; }};
  (*f)["empty"] = Function{};
  return f;
}

struct Outcome {
  std::string output;
  std::string error;
};

// The prefix "parse: " keeps a parse failure from passing for an execution error. When execution
// fails, the output written so far is returned beside the message.
Outcome run(std::string_view text, const Value& data) {
  Result<Template> t = Template::parse("x.tmpl", text, funcs());
  if (!t) return {"", "parse: " + t.error().message()};
  std::ostringstream out;
  Status status = t->execute(out, data);
  return {out.str(), status ? "" : status.error().message()};
}

TEST(ExecTest, ReadsRecords) {
  struct Case {
    std::string_view text;
    std::string_view output;
    std::string_view error;
  };
  // Columns count from 0: in "[{{.Age}}]" the bracket is 0, the braces are 1 and 2, and the dot is
  // 3, hence 1:3. In the .Salary case the two tags before it fill 0 to 24, so the failing dot is
  // at 27; "Cook" was already written and stays.
  const Case cases[] = {
      {"{{.Name}}: {{range .Jobs}}{{.Title}} from {{.StartDate}}; {{end}}",
       "Ann: Cook from 2020-01-01; Chef from 2021-02-30; ", ""},
      {"{{range .Jobs}}{{title .}} {{end}}", "Cook Chef ", ""},
      {"{{.Tags.k}} {{boss.Name}} {{(index .Jobs 1).Title}}", "v Ann Chef", ""},
      {"{{with .}}{{.Name}}{{end}} {{if .}}record is true{{end}}",
       "Ann record is true", ""},
      {"{{$p := .}}{{range $p.Jobs}}{{$p.Name}}{{end}}", "AnnAnn", ""},
      {"{{.}} {{index .Jobs 0}}", "{Person} {Job}", ""},
      {"[{{.Age}}]", "[",
       "template: x.tmpl:1:3: executing \"x.tmpl\" at <.Age>: record Person "
       "has no field Age"},
      {"{{range .Jobs}}{{.Title}}{{.Salary}}{{end}}", "Cook",
       "template: x.tmpl:1:27: executing \"x.tmpl\" at <.Salary>: record "
       "Job has no field Salary"},
      {"{{range .Jobs}}{{.Titel}}{{end}}", "",
       "template: x.tmpl:1:17: executing \"x.tmpl\" at <.Titel>: record "
       "Job has no field Titel (did you mean Title?)"},
      {"{{range .Jobs}}{{.startdate}}{{end}}", "",
       "template: x.tmpl:1:17: executing \"x.tmpl\" at <.startdate>: record "
       "Job has no field startdate (did you mean StartDate?)"},
      {"{{range .Jobs}}{{.Broken}}{{end}}", "",
       "template: x.tmpl:1:17: executing \"x.tmpl\" at <.Broken>: error "
       "calling Broken: accessor broke"},
      {"{{.Name 1}}", "",
       "template: x.tmpl:1:2: executing \"x.tmpl\" at <.Name>: Name has "
       "arguments but cannot be invoked as function"},
      {"{{title .}}", "",
       "template: x.tmpl:1:2: executing \"x.tmpl\" at <title .>: error "
       "calling title: not a job"},
      {"{{odd}}", "",
       "template: x.tmpl:1:2: executing \"x.tmpl\" at <odd>: error calling "
       "odd: unknown failure"},
      {"{{len .}}", "",
       "template: x.tmpl:1:2: executing \"x.tmpl\" at <len .>: error calling "
       "len: len of type Person"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Outcome got = run(c.text, person());
    EXPECT_EQ(got.output, c.output);
    EXPECT_EQ(got.error, c.error);
  }
}

// One field node meets a Pair, a Swapped and a Pair again. If slot 0, found for .A on the Pair,
// were reused on the Swapped, s2 would appear where s1 is wanted.
TEST(ExecTest, ReadsNumberedFieldsOfMixedRecords) {
  List records = {
      Value::record(std::make_shared<const Pair>(Pair{"p1", "p2"})),
      Value::record(std::make_shared<const Swapped>(Swapped{"s1", "s2"})),
      Value::record(std::make_shared<const Pair>(Pair{"q1", "q2"})),
  };
  struct Case {
    std::string_view text;
    std::string_view output;
    std::string_view error;
  };
  const Case cases[] = {
      {"{{range .}}{{.A}}{{.B}} {{end}}", "p1p2 s1s2 q1q2 ", ""},
      {"{{range .}}{{.B}}{{.A}}{{.Self.A}} {{end}}", "p2p1p1 s2s1s1 q2q1q1 ",
       ""},
      {"{{range $r := .}}{{$r.Self.B}}{{$r.A}} {{end}}", "p2p1 s2s1 q2q1 ", ""},
      {"{{define \"t\"}}{{.A}}{{.Self.B}}{{end}}"
       "{{range .}}{{template \"t\" .}};{{end}}",
       "p1p2;s1s2;q1q2;", ""},
      {"{{range .}}{{(.Self).A}}{{end}}", "p1s1q1", ""},
      {"{{range .}}{{.A}}{{.C}}{{end}}", "p1",
       "template: x.tmpl:1:19: executing \"x.tmpl\" at <.C>: record Pair has "
       "no field C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Outcome got = run(c.text, Value(records));
    EXPECT_EQ(got.output, c.output);
    EXPECT_EQ(got.error, c.error);
  }
}

// Calling an empty std::function throws std::bad_function_call. The expected ending is that
// exception's what() text, which the standard leaves to the library.
TEST(ExecTest, EmptyFunctionFailsAsACall) {
  Outcome got = run("a{{empty}}", Value());
  EXPECT_EQ(got.output, "a");
  EXPECT_EQ(got.error,
            "template: x.tmpl:1:3: executing \"x.tmpl\" at <empty>: error "
            "calling empty: bad_function_call");
}

TEST(ExecTest, WriteFailureEndsExecution) {
  std::ostringstream out;
  out.setstate(std::ios::badbit);
  Result<Template> t = Template::parse("x.tmpl", "text {{.}}", nullptr);
  ASSERT_TRUE(t);
  Status status = t->execute(out, Value("v"));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "template: x.tmpl: error writing output");
}

// A stream buffer that accepts nothing.
struct FailingBuffer : std::streambuf {
  int overflow(int) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST(ExecTest, ThrowingStreamGivesAnError) {
  FailingBuffer buffer;
  std::ostream out(&buffer);
  // With badbit in the mask, a failed write throws std::ios_base::failure out of the stream, and
  // execute has to turn that into a Status.
  out.exceptions(std::ios::badbit);
  Result<Template> t = Template::parse("x.tmpl", "{{.}}", nullptr);
  ASSERT_TRUE(t);
  Status status = t->execute(out, Value("v"));
  ASSERT_FALSE(status);
  // rfind from position 0 tests for a prefix. The rest isn't compared, since the text of a stream
  // exception differs between standard libraries.
  EXPECT_EQ(status.error().message().rfind("template: x.tmpl: ", 0), 0u)
      << status.error().message();
}

TEST(ExecTest, ExecutionsRunConcurrently) {
  Result<Template> t = Template::parse(
      "x.tmpl",
      "{{$n := .Name}}{{range $i, $j := .Jobs}}{{$i}}{{$j.Title}}{{$n}}{{end}}",
      funcs());
  ASSERT_TRUE(t);
  const Template& shared = *t;
  // Sized before the threads start and not resized after, so each thread can write its own element
  // without a lock.
  std::vector<std::string> outputs(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    threads.emplace_back([&shared, &outputs, i] {
      for (int round = 0; round < 200; ++round) {
        std::ostringstream out;
        if (!shared.execute(out, person())) return;
        outputs[i] = out.str();
      }
    });
  }
  // The joins must come before outputs is read; a std::thread destroyed while still joinable would
  // also end the program.
  for (std::thread& thread : threads) thread.join();
  for (const std::string& output : outputs) {
    EXPECT_EQ(output, "0CookAnn1ChefAnn");
  }
}

TEST(ExecTest, DeepExecutionIsBounded) {
  // Each call of "r" nests ten blocks and a parenthesised pipeline; the
  // recursion ends with an error, not with an exhausted stack.
  std::string body;
  for (int i = 0; i < 10; ++i) body += "{{if 1}}";
  body += "{{template \"r\" (print (print .))}}";
  for (int i = 0; i < 10; ++i) body += "{{end}}";
  // The define tag takes 14 columns and each {{if 1}} takes 8. Column 83 is 14 + 8 * 8 + 5, the 1
  // of the ninth if, so the bound is met among the blocks of a body, not at the template call.
  std::string text = "{{define \"r\"}}" + body + "{{end}}{{template \"r\"}}";
  Outcome got = run(text, Value());
  EXPECT_EQ(got.output, "");
  EXPECT_EQ(got.error,
            "template: x.tmpl:1:83: executing \"r\" at <1>: exceeded maximum "
            "execution depth");
}

TEST(ExecTest, RangeAssignsToNamedVariables) {
  struct Case {
    std::string_view text;
    std::string_view output;
  };
  // The list is a, b, so the last pass leaves index 1 and element b in the named variables. In the
  // last case both are written to $; the 1 that remains shows that the index is written after the
  // element.
  const Case cases[] = {
      {"{{$x := 0}}{{range $x = .}}{{end}}{{$x}}", "b"},
      {"{{$i := 0}}{{$e := 0}}{{range $i, $e = .}}{{end}}{{$i}}{{$e}}", "1b"},
      // Found by fuzzing: the range once wrote below the bottom of the
      // variable stack.
      {"{{range $, $ = .}}{{end}}{{$}}", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Outcome got = run(c.text, Value(List{Value("a"), Value("b")}));
    EXPECT_EQ(got.output, c.output);
    EXPECT_EQ(got.error, "");
  }
}

TEST(ExecTest, OutputIsWrittenAsExecutionProceeds) {
  // The stream sees the text before the failing call, not only at the end.
  std::ostringstream out;
  auto f = std::make_shared<FuncMap>();
  (*f)["peek"] = Function{0, [&out](std::span<const Value>) {
                            // At this call the stream already holds "one "; the returned "[one ]"
                            // is then appended to it.
                            return Value("[" + out.str() + "]");
                          }};
  Result<Template> t = Template::parse("x.tmpl", "one {{peek}}", f);
  ASSERT_TRUE(t);
  ASSERT_TRUE(t->execute(out, Value()));
  EXPECT_EQ(out.str(), "one [one ]");
}

TEST(ExecTest, AnIfLetsItsValueGoBeforeItsBranch) {
  // "made" returns a list that nothing else holds; "kept" tells whether it
  // is still alive. A with needs it as dot, a declared variable keeps it,
  // and a bare if needs only whether it holds.
  std::weak_ptr<const Job> made;
  auto f = std::make_shared<FuncMap>();
  (*f)["made"] = Function{0, [&made](std::span<const Value>) {
                            auto job = std::make_shared<const Job>();
                            // A weak pointer leaves the use count alone, so once the function
                            // returns, the list is the job's sole owner.
                            made = job;
                            return Value(List{Value::record(job)});
                          }};
  (*f)["kept"] = Function{0, [&made](std::span<const Value>) {
                            return Value(!made.expired());
                          }};
  struct Case {
    std::string_view text;
    std::string_view output;
  };
  // In the and case the value passes through a builtin first, which must not keep it alive either.
  // A range needs its list while it iterates, so its body still sees the job.
  const Case cases[] = {
      {"{{if made}}{{kept}}{{end}}", "false"},
      {"{{if and 1 made}}{{kept}}{{end}}", "false"},
      {"{{with made}}{{kept}}{{end}}", "true"},
      {"{{if $m := made}}{{kept}}{{end}}", "true"},
      {"{{range made}}{{kept}}{{end}}", "true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<Template> t = Template::parse("x.tmpl", c.text, f);
    ASSERT_TRUE(t);
    std::ostringstream out;
    ASSERT_TRUE(t->execute(out, Value()));
    EXPECT_EQ(out.str(), c.output);
  }
}

}  // namespace
}  // namespace vitae::engine
