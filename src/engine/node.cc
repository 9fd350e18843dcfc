/*
 * Turns a node back into template notation by walking it recursively and appending to one string.
 * nodeText owns that string and passes it to writeNode, which switches on the node's kind and
 * leaves compound nodes to helpers that call writeNode again for their children. The "{{" and "}}"
 * come from nodes that stand for whole actions, so a pipeline or operand comes out bare. Spacing
 * is made anew, while text, numbers and quoted strings keep their stored spelling.
 */
#include "engine/node.h"

namespace vitae::engine {
namespace {

void writeNode(std::string& out, const Node& node);

// With `dot_first`, {"A", "B"} gives ".A.B"; without it, {"$x", "A"} gives "$x.A".
void writeJoined(std::string& out, const std::vector<std::string>& parts,
                 bool dot_first) {
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0 || dot_first) out += '.';
    out += parts[i];
  }
}

void writePipe(std::string& out, const PipeNode& pipe) {
  for (std::size_t i = 0; i < pipe.decl.size(); ++i) {
    if (i > 0) out += ", ";
    out += pipe.decl[i];
  }
  if (!pipe.decl.empty()) out += pipe.is_assign ? " = " : " := ";
  for (std::size_t i = 0; i < pipe.cmds.size(); ++i) {
    if (i > 0) out += " | ";
    writeNode(out, *pipe.cmds[i]);
  }
}

void writeCommand(std::string& out, const CommandNode& cmd) {
  for (std::size_t i = 0; i < cmd.args.size(); ++i) {
    if (i > 0) out += ' ';
    const Node& arg = *cmd.args[i];
    // A pipeline among the arguments was written in parentheses, which the tree does not store.
    // Without them "len (index .A 0)" would read as len with three arguments.
    if (arg.kind == NodeKind::Pipe) {
      out += '(';
      writeNode(out, arg);
      out += ')';
    } else {
      writeNode(out, arg);
    }
  }
}

void writeBranch(std::string& out, const BranchNode& branch) {
  switch (branch.kind) {
    case NodeKind::If:
      out += "{{if ";
      break;
    case NodeKind::Range:
      out += "{{range ";
      break;
    // writeNode sends only If, Range and With here, so this is With.
    default:
      out += "{{with ";
      break;
  }
  writePipe(out, *branch.pipe);
  out += "}}";
  writeNode(out, *branch.list);
  if (branch.else_list) {
    // An "else if" is stored as an if inside the else list, so it comes out as "{{else}}{{if
    // ...}}" with an {{end}} of its own.
    out += "{{else}}";
    writeNode(out, *branch.else_list);
  }
  out += "{{end}}";
}

void writeChain(std::string& out, const ChainNode& chain) {
  // Without the parentheses "(a | b).C" would come out as "a | b.C", with the field on b alone.
  if (chain.node->kind == NodeKind::Pipe) {
    out += '(';
    writeNode(out, *chain.node);
    out += ')';
  } else {
    writeNode(out, *chain.node);
  }
  writeJoined(out, chain.field, true);
}

void writeNode(std::string& out, const Node& node) {
  // The casts trust `kind`, so a node must carry the kind of its own type. A kind without a case
  // here would add no text.
  switch (node.kind) {
    case NodeKind::List:
      for (const NodePtr& n : static_cast<const ListNode&>(node).nodes) {
        writeNode(out, *n);
      }
      return;
    case NodeKind::Text:
      out += static_cast<const TextNode&>(node).text;
      return;
    case NodeKind::Action:
      out += "{{";
      writePipe(out, *static_cast<const ActionNode&>(node).pipe);
      out += "}}";
      return;
    case NodeKind::If:
    case NodeKind::Range:
    case NodeKind::With:
      return writeBranch(out, static_cast<const BranchNode&>(node));
    case NodeKind::Break:
      out += "{{break}}";
      return;
    case NodeKind::Continue:
      out += "{{continue}}";
      return;
    case NodeKind::Template: {
      const auto& call = static_cast<const TemplateNode&>(node);
      out += "{{template " + call.quoted;
      if (call.pipe) {
        out += ' ';
        writePipe(out, *call.pipe);
      }
      out += "}}";
      return;
    }
    case NodeKind::Pipe:
      return writePipe(out, static_cast<const PipeNode&>(node));
    case NodeKind::Command:
      return writeCommand(out, static_cast<const CommandNode&>(node));
    case NodeKind::Field:
      return writeJoined(out, static_cast<const FieldNode&>(node).ident, true);
    case NodeKind::Variable:
      return writeJoined(out, static_cast<const VariableNode&>(node).ident,
                         false);
    case NodeKind::Chain:
      return writeChain(out, static_cast<const ChainNode&>(node));
    case NodeKind::Identifier:
      out += static_cast<const IdentifierNode&>(node).name;
      return;
    case NodeKind::Dot:
      out += '.';
      return;
    case NodeKind::Nil:
      out += "nil";
      return;
    case NodeKind::Bool:
      out += static_cast<const BoolNode&>(node).value ? "true" : "false";
      return;
    case NodeKind::Number:
      out += static_cast<const NumberNode&>(node).text;
      return;
    case NodeKind::String:
      out += static_cast<const StringNode&>(node).quoted;
      return;
  }
}

}  // namespace

std::string nodeText(const Node& node) {
  std::string out;
  writeNode(out, node);
  return out;
}

}  // namespace vitae::engine
