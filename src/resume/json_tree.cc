/*
 * Turns JSON text into a tree of JsonNode values. readJsonTree() runs a single JsonStream over the
 * text, and readNode() follows it by recursion, filling each node in place inside its parent. The
 * first fault stops the stream, so every level returns false and the stream's own error is
 * returned instead of the partial tree.
 */
#include "resume/json_tree.h"

#include <utility>

#include "resume/json_stream.h"

namespace vitae {
namespace {

// Reads the value due in `stream` into `node`; false when the stream stops.
bool readNode(JsonStream& stream, JsonNode& node) {
  node.kind = stream.peek();
  switch (node.kind) {
    case JsonNode::Kind::Null:
      // peek() also gives Null once the stream has stopped; readNull() then returns false, so a
      // failure never passes for a null.
      return stream.readNull();
    case JsonNode::Kind::Bool:
      return stream.readBool(node.boolean);
    case JsonNode::Kind::Number:
      return stream.readNumber(node.number);
    case JsonNode::Kind::Text: {
      std::string_view text;
      if (!stream.readText(text)) return false;
      node.text = text;
      return true;
    }
    case JsonNode::Kind::List:
      if (!stream.enterList()) return false;
      while (stream.nextElement()) {
        if (!readNode(stream, node.items.emplace_back())) return false;
      }
      return !stream.failed();
    case JsonNode::Kind::Object: {
      if (!stream.enterObject()) return false;
      std::string_view key;
      while (stream.nextKey(key)) {
        JsonMember& member = node.members.emplace_back();
        member.key = key;
        if (!readNode(stream, member.value)) return false;
      }
      return !stream.failed();
    }
  }
  return false;
}

}  // namespace

Result<JsonNode> readJsonTree(std::string_view text) {
  JsonStream stream(text);
  JsonNode root;
  if (!readNode(stream, root) || !stream.atEnd()) {
    return stream.failure().error();
  }
  return root;
}

}  // namespace vitae
