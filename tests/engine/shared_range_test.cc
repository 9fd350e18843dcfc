// A template run that shares its long ranges between threads writes exactly
// what a run on one thread writes, fails where it fails, and leaves ranges
// whose iterations depend on each other to one thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "engine/parser.h"
#include "engine/template.h"

namespace vitae::engine {
namespace {

constexpr unsigned kThreads = 8;

// Elements of a long list: records as maps, with a nested list each.
Value longList(int count) {
  // The number of tags cycles through 0, 1, 2 and 3, so item 6 has t0 and t1. Iterations therefore
  // differ in length, and templates that test .Tags take both of their branches.
  List items;
  for (int i = 0; i < count; ++i) {
    List tags;
    for (int t = 0; t < i % 4; ++t)
      tags.push_back(Value("t" + std::to_string(t)));
    items.push_back(Value(Map{{"N", Value(i)},
                              {"Name", Value("item " + std::to_string(i))},
                              {"Tags", Value(std::move(tags))}}));
  }
  return Value(Map{{"Items", Value(std::move(items))}, {"Title", Value("T")}});
}

// failAt compares its two arguments and throws when they are equal; otherwise it returns empty
// text, so a call that does not fail leaves no trace in the output. Executing a template turns the
// exception into an error status.
std::shared_ptr<FuncMap> funcs() {
  auto table = std::make_shared<FuncMap>();
  (*table)["twice"] = Function{1, [](std::span<const Value> args) {
                                 return Value(2 * args[0].asNumber());
                               }};
  (*table)["failAt"] =
      Function{2, [](std::span<const Value> args) {
                 if (args[0].asNumber() == args[1].asNumber()) {
                   throw std::runtime_error("stopped here");
                 }
                 return Value("");
               }};
  return table;
}

struct Outcome {
  std::string out;
  std::string error;  // empty when the run succeeded
};

// Parses and runs `text` once with the given number of threads. A parse failure is recorded with
// EXPECT and an empty Outcome is returned, because ASSERT can be used only in functions returning
// void.
Outcome execute(const std::string& text, const Value& data, unsigned threads,
                std::shared_ptr<FuncMap> table = funcs(),
                std::function<void(const std::function<void()>&)> enter = {}) {
  Result<Template> tmpl = Template::parse("t", text, std::move(table));
  EXPECT_TRUE(tmpl) << tmpl.error().message();
  if (!tmpl) return {};
  std::ostringstream out;
  Status status = tmpl->execute(out, data, Sharing{threads, std::move(enter), {}});
  // The text is kept on failure too, so that callers can compare how far two runs got.
  return {out.str(), status ? "" : status.error().message()};
}

TEST(SharedRangeTest, WritesWhatOneThreadWrites) {
  // Between them the templates use an index variable, a nested range, continue, a variable
  // declared in the body, the root value through $, a called template and with/else, so that one
  // iteration's state leaking into another would alter the text.
  const char* templates[] = {
      "{{.Title}}{{range .Items}}[{{.N}} {{.Name}}]{{end}}.",
      "{{range $i, $e := .Items}}{{$i}}={{$e.N}}{{range .Tags}}<{{.}}>{{end}}"
      "{{end}}",
      "{{range .Items}}{{if eq (len .Tags) 2}}{{continue}}{{end}}{{$x := twice "
      ".N}}{{$x}} {{$.Title}};{{end}}",
      "{{define \"row\"}}({{.Name}}){{end}}{{range .Items}}{{template \"row\" "
      ".}}{{else}}none{{end}}",
      "{{range .Items}}{{with .Tags}}{{len .}}{{else}}-{{end}}{{end}}",
  };
  for (int count : {64, 1000, 20000}) {
    Value data = longList(count);
    for (const char* text : templates) {
      // The run on one thread is the reference. It has to succeed first, or two runs failing in
      // the same way would pass as equal.
      Outcome one = execute(text, data, 1);
      Outcome shared = execute(text, data, kThreads);
      ASSERT_EQ(one.error, "") << text;
      EXPECT_EQ(shared.error, "") << text;
      EXPECT_EQ(shared.out, one.out) << text << " over " << count;
    }
  }
}

TEST(SharedRangeTest, FailsWhereOneThreadFails) {
  // The failure falls in the first iterations, in the middle and in the
  // last one.
  for (int at : {3, 5000, 9999}) {
    // The number is written before failAt is called, so with `at` equal to 3 the output is
    // <0><1><2><3> and then stops: later iterations must leave nothing behind, even if another
    // thread has already run them, and "after" must not appear.
    std::string text = "{{range .Items}}<{{.N}}>{{failAt .N " +
                       std::to_string(at) + "}}{{end}}after";
    Value data = longList(10000);
    Outcome one = execute(text, data, 1);
    Outcome shared = execute(text, data, kThreads);
    ASSERT_NE(one.error, "");
    EXPECT_EQ(shared.error, one.error);
    EXPECT_EQ(shared.out, one.out);
    EXPECT_TRUE(one.out.ends_with("<" + std::to_string(at) + ">"));
  }
}

// Accepts `room` bytes, then fails every write.
class ShortSink : public std::streambuf {
 public:
  explicit ShortSink(std::size_t room) : room_(room) {}
  std::string text;

 protected:
  // Taking fewer bytes than offered makes the stream set its bad bit, which is how the writer
  // learns of the failure. The part that fits is still kept, so `text` records exactly where
  // output stopped.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    auto taken = std::min<std::size_t>(static_cast<std::size_t>(n), room_);
    text.append(s, taken);
    room_ -= taken;
    return static_cast<std::streamsize>(taken);
  }
  // No put area is set up, so a single-character put ends here and fails at once; bulk writes go
  // through xsputn.
  int_type overflow(int_type) override { return traits_type::eof(); }

 private:
  std::size_t room_;
};

TEST(SharedRangeTest, StopsAtAFailingStreamAsOneThreadDoes) {
  Result<Template> tmpl =
      Template::parse("t", "{{range .Items}}[{{.Name}}]{{end}}", funcs());
  ASSERT_TRUE(tmpl);
  // The full output would be 53890 bytes: 80 for items 0 to 9, 810 up to 99, 9000 up to 999, then
  // 4000 times 11. The sink's 30000 bytes run out inside item 2828, well within the range.
  Value data = longList(5000);
  auto run = [&](unsigned threads) {
    ShortSink sink(30000);
    std::ostream out(&sink);
    Status status = tmpl->execute(out, data, Sharing{threads, {}, {}});
    return Outcome{sink.text, status ? "" : status.error().message()};
  };
  Outcome one = run(1);
  Outcome shared = run(kThreads);
  EXPECT_EQ(one.error, "template: t: error writing output");
  EXPECT_EQ(shared.error, one.error);
  EXPECT_EQ(shared.out, one.out);
}

TEST(SharedRangeTest, HelpersRunInsideTheCallersEnter) {
  // The function tells whether it runs on a thread the caller has set up:
  // the caller's own, or a helper inside `enter`.
  thread_local bool set_up = false;
  // The function registered below needs no capture to read set_up, because the variable has thread
  // storage; it sees the copy belonging to the thread that runs it.
  auto table = funcs();
  (*table)["setUp"] = Function{
      0, [](std::span<const Value>) { return Value(set_up ? "y" : "n"); }};
  int entered = 0;
  std::mutex entered_mutex;
  auto enter = [&](const std::function<void()>& work) {
    {
      // Several helpers may enter at once, so the shared counter needs the lock. It is released
      // before work() so that helpers do not wait for each other, and set_up needs none, being
      // separate for each thread.
      std::lock_guard lock(entered_mutex);
      ++entered;
    }
    set_up = true;
    work();
    set_up = false;
  };
  // The calling thread does not pass through `enter`, so its own flag is raised by hand around the
  // run. One iteration on a thread that was not set up would put an "n" in the output.
  set_up = true;
  Outcome shared = execute("{{range .Items}}{{setUp}}{{end}}", longList(20000),
                           kThreads, table, enter);
  set_up = false;
  EXPECT_EQ(shared.error, "");
  EXPECT_EQ(shared.out, std::string(20000, 'y'));
  // Without this the test would also pass if the caller's thread had done all the work alone.
  EXPECT_GT(entered, 0);
}

// Whether the first range of the template `text` (in document order of the
// tree's root, depth first) may run its iterations apart.
std::vector<bool> apartMarks(const std::string& text) {
  Result<std::shared_ptr<const Tree>> tree = parseTree("t", text, nullptr);
  EXPECT_TRUE(tree) << tree.error().message();
  std::vector<bool> marks;
  // Collects one mark for every range reached, the outer before the inner and the body before the
  // else list, which may be null. Only the root is walked, so ranges inside a {{define}} body
  // would not be counted.
  std::function<void(const Node&)> walk = [&](const Node& node) {
    if (node.kind == NodeKind::List) {
      for (const NodePtr& child : static_cast<const ListNode&>(node).nodes) {
        walk(*child);
      }
    } else if (node.kind == NodeKind::Range || node.kind == NodeKind::If ||
               node.kind == NodeKind::With) {
      const auto& branch = static_cast<const BranchNode&>(node);
      if (node.kind == NodeKind::Range)
        marks.push_back(branch.iterations_apart);
      walk(*branch.list);
      if (branch.else_list) walk(*branch.else_list);
    }
  };
  if (tree) walk(*(*tree)->root);
  return marks;
}

TEST(SharedRangeTest, MarksOnlyRangesWhoseIterationsStandApart) {
  struct Case {
    const char* text;
    std::vector<bool> marks;
  };
  // A break counts against the range it stops, so an inner break leaves the outer range marked
  // true. Assigning to a variable declared outside the range ties iterations together, even inside
  // parentheses or in the range clause itself; declaring one in the body does not, nor does an
  // assignment within a called template.
  const Case cases[] = {
      {"{{range .L}}{{.}}{{$y := 1}}{{$y}}{{continue}}{{end}}", {true}},
      {"{{range .L}}{{if .}}{{break}}{{end}}{{end}}", {false}},
      {"{{range .L}}{{range .M}}{{break}}{{end}}{{end}}", {true, false}},
      {"{{range .L}}{{range .M}}{{else}}{{end}}{{end}}", {true, true}},
      {"{{$x := 0}}{{range .L}}{{$x = 1}}{{end}}", {false}},
      {"{{$x := 0}}{{range .L}}{{print ($x = 1)}}{{end}}", {false}},
      {"{{$e := 0}}{{range $e = .L}}{{end}}{{$e}}", {false}},
      {"{{define \"row\"}}{{$z := 0}}{{$z = 1}}{{end}}"
       "{{range .L}}{{template \"row\" .}}{{end}}",
       {true}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(apartMarks(c.text), c.marks) << c.text;
  }
}

TEST(SharedRangeTest, RangesThatDependOnEarlierIterationsStayInOrder) {
  // Each iteration reads what the one before it assigned.
  std::string text =
      "{{$last := -1}}{{range .Items}}{{$last}}>{{.N}} {{$last = .N}}{{end}}"
      "{{range .Items}}{{if eq .N 7000}}{{break}}{{end}}{{.N}}{{end}}";
  Value data = longList(10000);
  Outcome one = execute(text, data, 1);
  Outcome shared = execute(text, data, kThreads);
  ASSERT_EQ(one.error, "");
  EXPECT_EQ(shared.out, one.out);
  // Equal outputs could both be wrong, so this pins the chain itself: iteration 6999 must print
  // the value that iteration 6998 assigned.
  EXPECT_NE(one.out.find("6998>6999 "), std::string::npos);
}

}  // namespace
}  // namespace vitae::engine
