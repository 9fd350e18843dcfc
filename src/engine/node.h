// The parse tree of a template. Nodes are built once by the parser and never
// change afterwards, so a tree may be executed by many threads at once.
// Every node records its byte offset in the source, from which execution
// errors compute line and column.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/value.h"

namespace vitae::engine {

struct Builtin;

enum class NodeKind {
  List,
  Text,
  Action,
  If,
  Range,
  With,
  Break,
  Continue,
  Template,
  Pipe,
  Command,
  Field,
  Variable,
  Chain,
  Identifier,
  Dot,
  Nil,
  Bool,
  Number,
  String,
};

struct Node {
  Node(NodeKind k, std::size_t p) : kind(k), pos(p) {}
  virtual ~Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  const NodeKind kind;
  const std::size_t pos;
};
using NodePtr = std::unique_ptr<Node>;

// A sequence of nodes: the template itself or the body of a block.
struct ListNode : Node {
  explicit ListNode(std::size_t p) : Node(NodeKind::List, p) {}
  std::vector<NodePtr> nodes;
};

struct TextNode : Node {
  TextNode(std::size_t p, std::string t)
      : Node(NodeKind::Text, p), text(std::move(t)) {}
  std::string text;
};

struct CommandNode;

// A pipeline, optionally declaring or assigning variables:
// "$x := a b | c".
struct PipeNode : Node {
  explicit PipeNode(std::size_t p) : Node(NodeKind::Pipe, p) {}
  bool is_assign = false;         // "=" rather than ":="
  std::vector<std::string> decl;  // variable names, "$" included
  std::vector<std::unique_ptr<CommandNode>> cmds;
};

// One command of a pipeline: an operand, or a function and its arguments.
struct CommandNode : Node {
  explicit CommandNode(std::size_t p) : Node(NodeKind::Command, p) {}
  std::vector<NodePtr> args;
};

// An action that prints its pipeline's value (unless it declares
// variables).
struct ActionNode : Node {
  ActionNode(std::size_t p, std::unique_ptr<PipeNode> pp)
      : Node(NodeKind::Action, p), pipe(std::move(pp)) {}
  std::unique_ptr<PipeNode> pipe;
};

// if, range and with: a pipeline, a body and an optional else body.
struct BranchNode : Node {
  BranchNode(NodeKind k, std::size_t p) : Node(k, p) {}
  std::unique_ptr<PipeNode> pipe;
  std::unique_ptr<ListNode> list;
  std::unique_ptr<ListNode> else_list;  // may be null
};

// {{template "name" pipeline}}: runs the named template with the
// pipeline's value (or null) as dot.
struct TemplateNode : Node {
  TemplateNode(std::size_t p, std::string n, std::string q)
      : Node(NodeKind::Template, p), name(std::move(n)), quoted(std::move(q)) {}
  std::string name;
  std::string quoted;              // the name as written
  std::unique_ptr<PipeNode> pipe;  // may be null
};

// ".A.B": a field path from dot.
struct FieldNode : Node {
  FieldNode(std::size_t p, std::vector<std::string> i)
      : Node(NodeKind::Field, p), ident(std::move(i)) {}
  std::vector<std::string> ident;  // "A", "B"
  std::size_t first_site = 0;      // the number of ident[0] (Tree::sites)
};

// "$x.A.B": a variable and an optional field path.
struct VariableNode : Node {
  VariableNode(std::size_t p, std::vector<std::string> i)
      : Node(NodeKind::Variable, p), ident(std::move(i)) {}
  std::vector<std::string> ident;  // "$x", "A", "B"
  std::size_t first_site = 0;      // the number of ident[0] (Tree::sites)
};

// "(pipeline).A.B" or "fn.A": a term followed by a field path.
struct ChainNode : Node {
  ChainNode(std::size_t p, NodePtr n)
      : Node(NodeKind::Chain, p), node(std::move(n)) {}
  NodePtr node;
  std::vector<std::string> field;
  std::size_t first_site = 0;  // the number of field[0] (Tree::sites)
};

// A function name, resolved when parsed: to the caller's table entry, which
// takes precedence, or else to a built-in.
struct IdentifierNode : Node {
  IdentifierNode(std::size_t p, std::string n)
      : Node(NodeKind::Identifier, p), name(std::move(n)) {}
  std::string name;
  const Function* function = nullptr;
  const Builtin* builtin = nullptr;
};

// ".", "nil", break and continue: nodes with nothing but a position.
struct LeafNode : Node {
  LeafNode(NodeKind k, std::size_t p) : Node(k, p) {}
};

struct BoolNode : Node {
  BoolNode(std::size_t p, bool v) : Node(NodeKind::Bool, p), value(v) {}
  bool value;
};

struct NumberNode : Node {
  NumberNode(std::size_t p, double v, std::string t)
      : Node(NodeKind::Number, p), value(v), text(std::move(t)) {}
  double value;
  std::string text;  // as written
};

struct StringNode : Node {
  StringNode(std::size_t p, std::string q, std::string t)
      : Node(NodeKind::String, p), quoted(std::move(q)), text(std::move(t)) {}
  std::string quoted;  // as written, quotes included
  std::string text;    // the value
};

// The node in template notation, as error messages quote it:
// "date .End", "{{if .X}}", "(len .Work)".
std::string nodeText(const Node& node);

}  // namespace vitae::engine
