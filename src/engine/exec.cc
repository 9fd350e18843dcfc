#include "engine/exec.h"

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <new>

#include "engine/builtins.h"
#include "engine/suggest.h"

namespace vitae::engine {
namespace {

// The evaluated arguments of one call: up to four in place, more on the
// heap; each is built once, where it stays, and destroyed when the call
// ends, by return or by failure.
class ArgList {
 public:
  explicit ArgList(std::size_t count) {
    if (count > kInPlace) more_.reserve(count);
  }
  ArgList(const ArgList&) = delete;
  ArgList& operator=(const ArgList&) = delete;
  ~ArgList() {
    for (std::size_t i = 0; i < size_; ++i) std::destroy_at(inPlace() + i);
  }

  void push(Value&& value) {
    if (more_.capacity() != 0) {
      more_.push_back(std::move(value));
      return;
    }
    new (inPlace() + size_) Value(std::move(value));
    ++size_;
  }
  std::span<const Value> values() const {
    if (more_.capacity() != 0) return more_;
    return {std::launder(reinterpret_cast<const Value*>(storage_)), size_};
  }

 private:
  static constexpr std::size_t kInPlace = 4;
  Value* inPlace() { return std::launder(reinterpret_cast<Value*>(storage_)); }

  alignas(Value) unsigned char storage_[kInPlace * sizeof(Value)];
  std::size_t size_ = 0;
  std::vector<Value> more_;
};

// Whether `builtin` takes `count` arguments.
bool takesCount(const Builtin& builtin, std::size_t count) {
  auto got = static_cast<int>(count);
  return got >= builtin.min_args &&
         (builtin.max_args < 0 || got <= builtin.max_args);
}

// Counts nesting for the length of a scope.
class DepthGuard {
 public:
  DepthGuard(int& depth, bool& exceeded) : depth_(depth) {
    exceeded = ++depth_ > kMaxExecDepth;
  }
  ~DepthGuard() { --depth_; }

 private:
  int& depth_;
};

}  // namespace

Execution::Execution(const Execution& caller, const Tree& tree)
    : tree_(tree),
      out_(caller.out_),
      depth_(caller.depth_),
      slots_(tree.sites),
      files_(caller.files_) {}

Status Execution::run(const Value& data) {
  vars_.clear();
  vars_.emplace_back("$", data);
  try {
    walk(data, *tree_.root);
  } catch (const Failure& failure) {
    return Error(failure.message);
  } catch (const std::exception& e) {
    // Out of memory or a failing stream that throws: still an error value.
    return Error("template: " + tree_.name + ": " + e.what());
  }
  return {};
}

void Execution::fail(const std::string& what) {
  if (at_ == nullptr) {
    throw Failure{"template: " + tree_.name + ": " + what};
  }
  std::string_view before = std::string_view(tree_.text).substr(0, at_->pos);
  std::size_t newline = before.rfind('\n');
  std::size_t column =
      newline == std::string_view::npos ? at_->pos : at_->pos - newline - 1;
  long line = 1 + std::count(before.begin(), before.end(), '\n');
  const std::string& executing = executing_ ? *executing_ : tree_.name;
  throw Failure{"template: " + tree_.name + ":" + std::to_string(line) + ":" +
                std::to_string(column) + ": executing \"" + executing +
                "\" at <" + nodeText(*at_) + ">: " + what};
}

Execution::Flow Execution::walk(const Value& dot, const Node& node) {
  at(node);
  switch (node.kind) {
    case NodeKind::Action: {
      const PipeNode& pipe = *static_cast<const ActionNode&>(node).pipe;
      Value value = evalPipeline(dot, pipe);
      // An action that declares variables prints nothing.
      if (pipe.decl.empty()) print(node, value);
      return Flow::Normal;
    }
    case NodeKind::If:
    case NodeKind::With:
      return walkIfOrWith(dot, static_cast<const BranchNode&>(node));
    case NodeKind::Range:
      return walkRange(dot, static_cast<const BranchNode&>(node));
    case NodeKind::List:
      return walkList(dot, static_cast<const ListNode&>(node));
    case NodeKind::Text:
      write(static_cast<const TextNode&>(node).text);
      return Flow::Normal;
    case NodeKind::Template:
      return walkTemplate(dot, static_cast<const TemplateNode&>(node));
    case NodeKind::Break:
      return Flow::Break;
    case NodeKind::Continue:
      return Flow::Continue;
    default:
      fail("unknown node: " + nodeText(node));
  }
}

// Variables declared in a list stay in scope to the end of the block that
// holds the list, so the list itself does not pop them.
Execution::Flow Execution::walkList(const Value& dot, const ListNode& list) {
  for (const NodePtr& node : list.nodes) {
    Flow flow = walk(dot, *node);
    if (flow != Flow::Normal) return flow;
  }
  return Flow::Normal;
}

Execution::Flow Execution::walkIfOrWith(const Value& dot,
                                        const BranchNode& node) {
  bool too_deep = false;
  DepthGuard guard(depth_, too_deep);
  if (too_deep) fail("exceeded maximum execution depth");
  std::size_t mark = vars_.size();
  Value value = evalPipeline(dot, *node.pipe);
  bool holds = isTrue(value);
  // An if needs no more of its value than whether it holds, so a long list
  // it tested is let go before the branch runs rather than after.
  if (node.kind != NodeKind::With) value = Value();
  Flow flow = Flow::Normal;
  if (holds) {
    flow = walkList(node.kind == NodeKind::With ? value : dot, *node.list);
  } else if (node.else_list) {
    flow = walkList(dot, *node.else_list);
  }
  vars_.resize(mark);
  return flow;
}

// range: lists in order, maps in key order; with one variable it gets the
// element, with two the index (or key) and the element.
Execution::Flow Execution::walkRange(const Value& dot, const BranchNode& node) {
  bool too_deep = false;
  DepthGuard guard(depth_, too_deep);
  if (too_deep) fail("exceeded maximum execution depth");
  std::size_t mark = vars_.size();
  Value value = evalPipeline(dot, *node.pipe);
  bool empty = true;
  if (value.kind() == Value::Kind::List) {
    const List& list = value.asList();
    empty = list.empty();
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (rangeBody(list[i], Value(static_cast<double>(i)), node) ==
          Flow::Break) {
        break;
      }
    }
  } else if (value.kind() == Value::Kind::Map) {
    const Map& map = value.asMap();
    empty = map.empty();
    for (const auto& [key, elem] : map) {
      if (rangeBody(elem, Value(key), node) == Flow::Break) break;
    }
  } else if (!value.isNull()) {
    fail("range can't iterate over " + toText(value));
  }
  // A continue in the else list goes on with an enclosing range; a break
  // there ends only this range's else list (as in Go).
  Flow flow = Flow::Normal;
  if (empty && node.else_list) flow = walkList(dot, *node.else_list);
  vars_.resize(mark);
  return flow == Flow::Continue ? flow : Flow::Normal;
}

// Runs a named template with the pipeline's value as dot and as $; it sees
// none of the caller's variables.
Execution::Flow Execution::walkTemplate(const Value& dot,
                                        const TemplateNode& node) {
  bool too_deep = false;
  DepthGuard guard(depth_, too_deep);
  at(node);
  const ListNode* body = nullptr;
  if (node.name == tree_.name) {
    body = tree_.root.get();
  } else if (auto found = tree_.defined.find(node.name);
             found != tree_.defined.end()) {
    body = found->second.get();
  }
  const Tree* file = nullptr;
  if (body == nullptr && files_ != nullptr) {
    if (auto found = files_->find(node.name); found != files_->end()) {
      file = found->second.get();
    }
  }
  if (body == nullptr && file == nullptr) {
    fail("template \"" + node.name + "\" not defined");
  }
  if (too_deep) {
    fail("exceeded maximum template depth (" + std::to_string(kMaxExecDepth) +
         ")");
  }
  // Variables the pipeline declares stay with the caller.
  Value value = node.pipe ? evalPipeline(dot, *node.pipe) : Value();
  if (file != nullptr) {
    runFile(value, *file);
    return Flow::Normal;
  }
  std::vector<std::pair<std::string_view, Value>> caller_vars;
  caller_vars.swap(vars_);
  vars_.emplace_back("$", value);
  const std::string* caller_name = executing_;
  executing_ = &node.name;
  walkList(value, *body);
  executing_ = caller_name;
  vars_.swap(caller_vars);
  return Flow::Normal;
}

// A neighbour file runs with its own positions, variables and field slots;
// its failures name it.
void Execution::runFile(const Value& value, const Tree& tree) {
  Execution callee(*this, tree);
  callee.vars_.emplace_back("$", value);
  callee.walkList(value, *tree.root);
}

Execution::Flow Execution::rangeBody(const Value& elem, const Value& index,
                                     const BranchNode& node) {
  std::size_t mark = vars_.size();
  const std::vector<std::string>& decl = node.pipe->decl;
  if (node.pipe->is_assign) {
    // "range $i, $e = ..." assigns variables declared earlier, by name.
    if (!decl.empty()) setVariable(decl.back(), elem);
    if (decl.size() > 1) setVariable(decl.front(), index);
  } else {
    // The pipeline pushed the declared variables last: the element's is on
    // top, the index's below it.
    if (!decl.empty()) vars_[mark - 1].second = elem;
    if (decl.size() > 1) vars_[mark - 2].second = index;
  }
  Flow flow = walkList(elem, *node.list);
  vars_.resize(mark);
  return flow;
}

void Execution::write(std::string_view text) {
  auto size = static_cast<std::streamsize>(text.size());
  std::streambuf* buffer = out_.rdbuf();
  if (out_.good() && out_.tie() == nullptr && buffer != nullptr) {
    // What ostream::write does for an untied good stream, without building
    // its sentry for each of the many small pieces of a rendering.
    if (buffer->sputn(text.data(), size) == size) return;
    out_.setstate(std::ios::badbit);
  } else {
    out_.write(text.data(), size);
  }
  if (!out_) {
    at_ = nullptr;
    fail("error writing output");
  }
}

void Execution::print(const Node& node, const Value& value) {
  at(node);
  switch (value.kind()) {
    case Value::Kind::Text:
      return write(value.asText());
    case Value::Kind::Function:
      fail("can't print " + nodeText(node) + " of type function");
    default:
      return write(toText(value));
  }
}

Value Execution::evalPipeline(const Value& dot, const PipeNode& pipe) {
  bool too_deep = false;
  DepthGuard guard(depth_, too_deep);
  at(pipe);
  if (too_deep) fail("exceeded maximum execution depth");
  // Most pipelines are one command that declares nothing: its value is
  // the pipeline's.
  if (pipe.cmds.size() == 1 && pipe.decl.empty()) {
    return evalCommand(dot, *pipe.cmds[0], nullptr);
  }
  // The first command's value is made in place; each later one takes the
  // value so far as its last argument.
  Value value;
  if (!pipe.cmds.empty()) value = evalCommand(dot, *pipe.cmds[0], nullptr);
  for (std::size_t i = 1; i < pipe.cmds.size(); ++i) {
    // The command may take `value` over as its last argument.
    Value next = evalCommand(dot, *pipe.cmds[i], &value);
    value = std::move(next);
  }
  for (const std::string& name : pipe.decl) {
    if (pipe.is_assign) {
      setVariable(name, value);
    } else {
      vars_.emplace_back(name, value);
    }
  }
  return value;
}

// A command: a function call, a field path (perhaps a record accessor), a
// variable, a parenthesised pipeline or a literal. `final`, when set, is
// the value of the previous command of the pipeline, passed as the last
// argument.
Value Execution::evalCommand(const Value& dot, const CommandNode& cmd,
                             Value* final) {
  const Node& first = *cmd.args[0];
  Args args = Args(cmd.args).subspan(1);
  switch (first.kind) {
    case NodeKind::Field: {
      at(first);
      const auto& field = static_cast<const FieldNode&>(first);
      return evalFieldChain(dot, dot, first, field.ident, field.first_site,
                            args, final);
    }
    case NodeKind::Chain:
      return evalChain(dot, static_cast<const ChainNode&>(first), args, final);
    case NodeKind::Identifier:
      return evalFunction(dot, static_cast<const IdentifierNode&>(first), cmd,
                          args, final);
    case NodeKind::Pipe:
      notAFunction(first, args, final);
      return evalPipeline(dot, static_cast<const PipeNode&>(first));
    case NodeKind::Variable:
      return evalVariable(dot, static_cast<const VariableNode&>(first), args,
                          final);
    default:
      at(first);
      notAFunction(first, args, final);
      if (first.kind == NodeKind::Nil) fail("nil is not a command");
      return evalLiteral(dot, first);
  }
}

void Execution::notAFunction(const Node& first, Args args, const Value* final) {
  if (!args.empty() || final != nullptr) {
    fail("can't give argument to non-function " + nodeText(first));
  }
}

// ".", a boolean, a number or a text.
Value Execution::evalLiteral(const Value& dot, const Node& node) {
  switch (node.kind) {
    case NodeKind::Dot:
      return dot;
    case NodeKind::Bool:
      return static_cast<const BoolNode&>(node).value;
    case NodeKind::Number:
      return static_cast<const NumberNode&>(node).value;
    case NodeKind::String:
      return static_cast<const StringNode&>(node).text;
    default:
      fail("can't evaluate command " + nodeText(node));
  }
}

// An argument of a function: evaluated alone, and a function name in
// argument position is called with no arguments.
Value Execution::evalArg(const Value& dot, const Node& node) {
  at(node);
  switch (node.kind) {
    case NodeKind::Nil:
      return Value();
    case NodeKind::Field: {
      const auto& field = static_cast<const FieldNode&>(node);
      return evalFieldChain(dot, dot, node, field.ident, field.first_site, {},
                            nullptr);
    }
    case NodeKind::Variable:
      return evalVariable(dot, static_cast<const VariableNode&>(node), {},
                          nullptr);
    case NodeKind::Pipe:
      return evalPipeline(dot, static_cast<const PipeNode&>(node));
    case NodeKind::Identifier:
      return evalFunction(dot, static_cast<const IdentifierNode&>(node), node,
                          {}, nullptr);
    case NodeKind::Chain:
      return evalChain(dot, static_cast<const ChainNode&>(node), {}, nullptr);
    default:
      return evalLiteral(dot, node);
  }
}

// Steps along the path without copying what lives inside the receiver:
// only the final value is copied out.
Value Execution::evalFieldChain(const Value& dot, const Value& receiver,
                                const Node& node,
                                std::span<const std::string> ident,
                                std::size_t first_site, Args args,
                                const Value* final) {
  (void)dot;
  at(node);
  if (ident.size() == 1 && receiver.kind() == Value::Kind::Record) {
    return recordField(ident[0], first_site, !args.empty() || final != nullptr,
                       receiver);
  }
  Value owned[2];
  const Value* current = &receiver;
  for (std::size_t i = 0; i < ident.size(); ++i) {
    bool last = i + 1 == ident.size();
    bool has_args = last && (!args.empty() || final != nullptr);
    current = field(ident[i], first_site + i, has_args, *current, owned[i % 2]);
  }
  // A value made on the way is handed over; one inside the receiver is
  // copied.
  for (Value& made : owned) {
    if (current == &made) return std::move(made);
  }
  return *current;
}

// One step of a field path: a map entry (null when absent), a record's
// field or accessor, or null again when the receiver is null. Returns the
// entry inside `receiver`, or else `owned` holding the result.
const Value* Execution::field(const std::string& name, std::size_t site,
                              bool has_args, const Value& receiver,
                              Value& owned) {
  switch (receiver.kind()) {
    case Value::Kind::Null:
      owned = Value();
      return &owned;
    case Value::Kind::Map: {
      if (has_args) fail(name + " is not a method but has arguments");
      const Map& map = receiver.asMap();
      auto found = map.find(name);
      if (found != map.end()) return &found->second;
      owned = Value();
      return &owned;
    }
    case Value::Kind::Record: {
      // `receiver` may live inside `owned`: assign only after reading.
      Value result = recordField(name, site, has_args, receiver);
      owned = std::move(result);
      return &owned;
    }
    default:
      break;
  }
  fail("can't evaluate field " + name + " in type " + typeName(receiver));
}

// The field or accessor `name` of the record `receiver`.
Value Execution::recordField(const std::string& name, std::size_t site,
                             bool has_args, const Value& receiver) {
  if (has_args) {
    fail(name + " has arguments but cannot be invoked as function");
  }
  const RecordType& type = *receiver.recordType();
  int slot = type.slotOf != nullptr ? slotOf(name, site, type) : -1;
  std::optional<Value> result;
  try {
    if (slot >= 0) return receiver.fieldAt(slot);
    if (type.slotOf == nullptr) result = receiver.field(name);
  } catch (const std::exception& e) {
    fail("error calling " + name + ": " + e.what());
  } catch (...) {
    fail("error calling " + name + ": unknown failure");
  }
  if (!result) {
    std::string near;
    if (type.names != nullptr) near = didYouMean(name, type.names());
    fail("record " + std::string(type.name) + " has no field " + name + near);
  }
  return std::move(*result);
}

// The number of field `name` of `type`, resolved once for each name of the
// tree and kept while the records met there are of one type. The name is
// checked too, so that a site given no number of its own is only slower.
int Execution::slotOf(const std::string& name, std::size_t site,
                      const RecordType& type) {
  if (site >= slots_.size()) return type.slotOf(name);
  FieldSlot& entry = slots_[site];
  if (entry.type != &type || entry.name != &name) {
    entry = FieldSlot{&name, &type, type.slotOf(name)};
  }
  return entry.slot;
}

Value Execution::evalChain(const Value& dot, const ChainNode& chain, Args args,
                           const Value* final) {
  at(chain);
  if (chain.node->kind == NodeKind::Nil) {
    fail("indirection through explicit nil in " + nodeText(chain));
  }
  Value receiver = evalArg(dot, *chain.node);
  return evalFieldChain(dot, receiver, chain, chain.field, chain.first_site,
                        args, final);
}

Value Execution::evalVariable(const Value& dot, const VariableNode& var,
                              Args args, const Value* final) {
  at(var);
  const Value& value = variable(var.ident[0]);
  if (var.ident.size() == 1) {
    notAFunction(var, args, final);
    return value;
  }
  return evalFieldChain(dot, value, var,
                        std::span<const std::string>(var.ident).subspan(1),
                        var.first_site + 1, args, final);
}

void Execution::checkArity(const std::string& name, int min_args, int max_args,
                           std::size_t got) {
  if (static_cast<int>(got) >= min_args &&
      (max_args < 0 || static_cast<int>(got) <= max_args)) {
    return;
  }
  if (max_args == min_args) {
    fail("wrong number of args for " + name + ": want " +
         std::to_string(min_args) + " got " + std::to_string(got));
  }
  fail("wrong number of args for " + name + ": want at least " +
       std::to_string(min_args) + " got " + std::to_string(got));
}

// Calls a function with the evaluated arguments. A failure the function
// throws becomes an execution error at `call_node` naming the function.
Value Execution::evalFunction(const Value& dot, const IdentifierNode& id,
                              const Node& call_node, Args args, Value* final) {
  at(id);
  const Builtin* builtin = id.builtin;
  if (builtin != nullptr && builtin->mode != Builtin::Mode::Eager) {
    return evalAndOr(dot, id, args, final);
  }
  std::size_t count = args.size() + (final != nullptr ? 1 : 0);
  // The common case, a call with the number of arguments the function
  // takes, is decided here without a call.
  if (builtin != nullptr) {
    if (!takesCount(*builtin, count)) {
      checkArity(id.name, builtin->min_args, builtin->max_args, count);
    }
  } else if (int arity = id.function->arity;
             arity >= 0 && static_cast<std::size_t>(arity) != count) {
    checkArity(id.name, arity, arity, count);
  }
  ArgList list(count);
  for (std::size_t i = 0; i < args.size(); ++i)
    list.push(evalArg(dot, *args[i]));
  // The previous command's value is not needed after this call.
  if (final != nullptr) list.push(std::move(*final));
  std::span<const Value> argv = list.values();
  try {
    if (builtin != nullptr) return builtin->call(argv);
    return id.function->call(argv);
  } catch (const std::exception& e) {
    at(call_node);
    fail("error calling " + id.name + ": " + e.what());
  } catch (...) {
    // A function must throw only std::exception; still, nothing else
    // may escape the engine.
    at(call_node);
    fail("error calling " + id.name + ": unknown failure");
  }
}

// and/or: evaluates the arguments in order and returns the first that
// decides the result (false for and, true for or), or else the last one.
Value Execution::evalAndOr(const Value& dot, const IdentifierNode& id,
                           Args args, const Value* final) {
  std::size_t count = args.size() + (final != nullptr ? 1 : 0);
  if (!takesCount(*id.builtin, count)) {
    checkArity(id.name, id.builtin->min_args, id.builtin->max_args, count);
  }
  bool stop_when = id.builtin->mode == Builtin::Mode::Or;
  Value value;
  for (const NodePtr& arg : args) {
    value = evalArg(dot, *arg);
    if (isTrue(value) == stop_when) return value;
  }
  if (final != nullptr) return *final;
  return value;
}

const Value& Execution::variable(const std::string& name) {
  for (auto it = vars_.rbegin(); it != vars_.rend(); ++it) {
    if (it->first == name) return it->second;
  }
  fail("undefined variable: " + name);
}

void Execution::setVariable(const std::string& name, const Value& value) {
  for (auto it = vars_.rbegin(); it != vars_.rend(); ++it) {
    if (it->first == name) {
      it->second = value;
      return;
    }
  }
  fail("undefined variable: " + name);
}

}  // namespace vitae::engine
