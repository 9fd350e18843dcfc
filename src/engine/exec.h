// Execution: one run of a parsed Tree over a data value, writing to a
// stream as it goes. Everything that changes during a run (the variables,
// the node being executed, the nesting depth) lives in the Execution, so
// the Tree stays untouched and may be executed by many threads at once,
// each with its own Execution.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "engine/node.h"
#include "engine/parser.h"
#include "engine/value.h"

namespace vitae::engine {

// The deepest nesting of blocks and pipelines that execution follows.
constexpr int kMaxExecDepth = 1000;

class Execution {
 public:
  // An execution of `tree` writing to `out`, where a {{template}} that
  // names none of the tree's own templates runs the one of `files` by that
  // name; all three must outlive it.
  Execution(const Tree& tree, std::ostream& out,
            const TreeSet* files = nullptr)
      : tree_(tree), out_(out), slots_(tree.sites), files_(files) {}

  // Executes the tree with `data` as dot and as $. On failure the error
  // reads "template: <name>:<line>:<col>: executing \"<name>\" at
  // <<action>>: <what>"; what was written before stays written.
  Status run(const Value& data);

 private:
  enum class Flow { Normal, Break, Continue };
  using Args = std::span<const NodePtr>;

  // Raised inside the executor to abandon the run; run() turns it into the
  // Error it returns. It is never thrown from inside a call of a template
  // function, so the catch at the function-call boundary does not meet it.
  struct Failure {
    std::string message;
  };

  // An execution of another file's `tree`, called from `caller` at its
  // depth, writing where the caller writes.
  Execution(const Execution& caller, const Tree& tree);

  Flow walk(const Value& dot, const Node& node);
  Flow walkList(const Value& dot, const ListNode& list);
  Flow walkIfOrWith(const Value& dot, const BranchNode& node);
  Flow walkRange(const Value& dot, const BranchNode& node);
  Flow walkTemplate(const Value& dot, const TemplateNode& node);
  void runFile(const Value& value, const Tree& tree);
  Flow rangeBody(const Value& elem, const Value& index, const BranchNode& node);
  void write(std::string_view text);
  void print(const Node& node, const Value& value);

  Value evalPipeline(const Value& dot, const PipeNode& pipe);
  Value evalCommand(const Value& dot, const CommandNode& cmd, Value* final);
  Value evalArg(const Value& dot, const Node& node);
  Value evalLiteral(const Value& dot, const Node& node);
  Value evalFieldChain(const Value& dot, const Value& receiver,
                       const Node& node, std::span<const std::string> ident,
                       std::size_t first_site, Args args, const Value* final);
  const Value* field(const std::string& name, std::size_t site, bool has_args,
                     const Value& receiver, Value& owned);
  Value evalChain(const Value& dot, const ChainNode& chain, Args args,
                  const Value* final);
  Value evalVariable(const Value& dot, const VariableNode& var, Args args,
                     const Value* final);
  Value evalFunction(const Value& dot, const IdentifierNode& id,
                     const Node& call_node, Args args, Value* final);
  Value evalAndOr(const Value& dot, const IdentifierNode& id, Args args,
                  const Value* final);
  void checkArity(const std::string& name, int min_args, int max_args,
                  std::size_t got);
  void notAFunction(const Node& first, Args args, const Value* final);

  Value recordField(const std::string& name, std::size_t site, bool has_args,
                    const Value& receiver);
  int slotOf(const std::string& name, std::size_t site, const RecordType& type);

  const Value& variable(const std::string& name);
  void setVariable(const std::string& name, const Value& value);

  [[noreturn]] void fail(const std::string& what);
  void at(const Node& node) { at_ = &node; }

  const Tree& tree_;
  std::ostream& out_;
  std::vector<std::pair<std::string_view, Value>>
      vars_;  // names live in the tree
  const Node* at_ = nullptr;
  const std::string* executing_ = nullptr;  // the named template being run
  int depth_ = 0;

  // What each name of the tree's field paths (Tree::sites) resolved to,
  // for the record type last met there.
  struct FieldSlot {
    const std::string* name = nullptr;
    const RecordType* type = nullptr;
    int slot = -1;
  };
  std::vector<FieldSlot> slots_;

  const TreeSet* files_ = nullptr;
};

}  // namespace vitae::engine
