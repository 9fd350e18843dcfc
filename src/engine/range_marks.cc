#include "engine/range_marks.h"

namespace vitae::engine {
namespace {

// Whether anything under `node` ties the iterations of the range it stands
// in: an assignment anywhere, or a break outside any range nested within.
bool tiesIterations(const Node& node, bool in_nested_range) {
  auto any = [&](const auto& children, bool nested) {
    for (const auto& child : children) {
      if (child && tiesIterations(*child, nested)) return true;
    }
    return false;
  };
  switch (node.kind) {
    case NodeKind::List:
      return any(static_cast<const ListNode&>(node).nodes, in_nested_range);
    case NodeKind::Action:
      return tiesIterations(*static_cast<const ActionNode&>(node).pipe,
                            in_nested_range);
    case NodeKind::If:
    case NodeKind::With:
    case NodeKind::Range: {
      const auto& branch = static_cast<const BranchNode&>(node);
      // A break in a nested range's body or else list is that range's.
      bool nested = in_nested_range || node.kind == NodeKind::Range;
      return tiesIterations(*branch.pipe, in_nested_range) ||
             tiesIterations(*branch.list, nested) ||
             (branch.else_list && tiesIterations(*branch.else_list, nested));
    }
    case NodeKind::Break:
      return !in_nested_range;
    case NodeKind::Template: {
      const auto& pipe = static_cast<const TemplateNode&>(node).pipe;
      return pipe && tiesIterations(*pipe, in_nested_range);
    }
    case NodeKind::Pipe: {
      const auto& pipe = static_cast<const PipeNode&>(node);
      return pipe.is_assign || any(pipe.cmds, in_nested_range);
    }
    case NodeKind::Command:
      return any(static_cast<const CommandNode&>(node).args, in_nested_range);
    case NodeKind::Chain:
      return tiesIterations(*static_cast<const ChainNode&>(node).node,
                            in_nested_range);
    default:
      return false;
  }
}

}  // namespace

void markApartRanges(Node& node) {
  auto all = [](auto& children) {
    for (auto& child : children) {
      if (child) markApartRanges(*child);
    }
  };
  switch (node.kind) {
    case NodeKind::List:
      all(static_cast<ListNode&>(node).nodes);
      break;
    case NodeKind::If:
    case NodeKind::With:
    case NodeKind::Range: {
      auto& branch = static_cast<BranchNode&>(node);
      if (node.kind == NodeKind::Range) {
        branch.iterations_apart =
            !branch.pipe->is_assign && !tiesIterations(*branch.list, false);
      }
      // Blocks stand only in lists, never in pipelines.
      markApartRanges(*branch.list);
      if (branch.else_list) markApartRanges(*branch.else_list);
      break;
    }
    default:
      break;
  }
}

}  // namespace vitae::engine
