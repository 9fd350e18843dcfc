/*
 * Turns the event stream of libyaml into a JsonNode tree. readYamlTree() owns the parser, and
 * TreeBuilder::build() pulls events from it until the stream ends or one fails. Mappings and
 * sequences wait on a stack, open_, from their start event to their end event; place() hands every
 * finished value, whether a scalar, an alias's copy or a closed container, to whatever is then on
 * top. Anchored values are copied aside as they are finished, and an alias is counted against the
 * limits before it is copied from there.
 */
#include "resume/yaml_tree.h"

#include <yaml.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "resume/utf8.h"

namespace vitae {
namespace {

using Kind = JsonNode::Kind;

std::string positionText(const yaml_mark_t& mark) {
  return "line " + std::to_string(mark.line + 1) + ", column " +
         std::to_string(mark.column + 1);
}

Error parseError(const yaml_mark_t& mark, std::string_view what) {
  return Error("parse error at " + positionText(mark) + ": " +
               printable(what));
}

bool isOneOf(std::string_view text,
             std::initializer_list<std::string_view> words) {
  for (std::string_view word : words) {
    if (text == word) return true;
  }
  return false;
}

// Whether `text` is a decimal number written as a number prints: an
// optional minus, no leading zeros, and a fraction without trailing ones.
bool isPlainDecimal(std::string_view text) {
  constexpr std::size_t kMostDigits = 15;  // what a double holds exactly
  std::string_view digits = text;
  if (digits.starts_with('-')) digits.remove_prefix(1);
  // The first point splits the text, so in "1.2.3" the fraction is "2.3", which allDigits()
  // refuses below; "-" and ".5" fail for want of a whole part.
  std::size_t point = digits.find('.');
  std::string_view whole = digits.substr(0, point);
  if (whole.empty() || (whole.size() > 1 && whole.front() == '0')) return false;
  std::string_view fraction =
      point == std::string_view::npos ? "" : digits.substr(point + 1);
  if (point != std::string_view::npos &&
      (fraction.empty() || fraction.back() == '0')) {
    return false;
  }
  auto allDigits = [](std::string_view part) {
    for (char c : part) {
      if (c < '0' || c > '9') return false;
    }
    return true;
  };
  return allDigits(whole) && allDigits(fraction) &&
         whole.size() + fraction.size() <= kMostDigits;
}

// One mapping or sequence being read, or the document around the top.
struct Open {
  JsonNode node;
  bool mapping = false;
  std::optional<std::string> key;  // a mapping's key awaiting its value
  std::string anchor;              // the node's anchor, or ""
};

// Where the parser met its problem. The reader, which checks the encoding
// before anything is parsed, gives a byte offset only.
yaml_mark_t problemMark(const yaml_parser_t& parser) {
  if (parser.error != YAML_READER_ERROR) return parser.problem_mark;
  std::string_view read(reinterpret_cast<const char*>(parser.input.string.start),
                        static_cast<std::size_t>(parser.input.string.end -
                                                 parser.input.string.start));
  std::string_view before = read.substr(0, parser.problem_offset);
  yaml_mark_t mark{};
  mark.index = parser.problem_offset;
  std::size_t newline = before.rfind('\n');
  mark.line = static_cast<std::size_t>(
      std::count(before.begin(), before.end(), '\n'));
  mark.column = newline == std::string_view::npos ? before.size()
                                                  : before.size() - newline - 1;
  return mark;
}

class TreeBuilder {
 public:
  // Reads the events of `parser` to the end of the stream.
  Result<JsonNode> build(yaml_parser_t& parser);

 private:
  Status event(const yaml_event_t& e);
  Status startDocument(const yaml_event_t& e);
  Status scalar(const yaml_event_t& e);
  Status alias(const yaml_event_t& e);
  Status start(const yaml_event_t& e, Kind kind, const yaml_char_t* anchor);
  Status end(const yaml_event_t& e);
  Status place(JsonNode node, const yaml_event_t& e, std::string anchor);
  Status count(const JsonNode& node, const yaml_event_t& e);

  std::vector<Open> open_;  // open_[0] holds the document's value
  // Holds finished values only, so an alias inside the value that its own anchor names does not
  // find that value.
  std::map<std::string, JsonNode, std::less<>> anchors_;
  std::size_t documents_ = 0;
  std::size_t values_ = 0;
  std::size_t alias_bytes_ = 0;  // text copied by aliases
  bool done_ = false;
};

Result<JsonNode> TreeBuilder::build(yaml_parser_t& parser) {
  // The document's slot is there before the first event and stays, since libyaml pairs each end
  // event with a start; so open_.back() is valid in every handler.
  open_.emplace_back();
  while (!done_) {
    yaml_event_t e;
    if (!yaml_parser_parse(&parser, &e)) {
      return parseError(problemMark(parser),
                        parser.problem ? parser.problem : "malformed YAML");
    }
    Status status = event(e);
    // Freed before the status is looked at, so that a failing event is released too; the handlers
    // copy what they keep.
    yaml_event_delete(&e);
    if (!status) return status.error();
  }
  // A stream of nothing but comments never starts a document; a bare "---" does, and its value is
  // an empty plain scalar, hence null.
  if (documents_ == 0) {
    return Error(
        "parse error at line 1, column 1: the document is empty; a résumé "
        "is one YAML mapping");
  }
  return std::move(open_.front().node);
}

Status TreeBuilder::event(const yaml_event_t& e) {
  switch (e.type) {
    case YAML_DOCUMENT_START_EVENT:
      return startDocument(e);
    case YAML_SCALAR_EVENT:
      return scalar(e);
    case YAML_ALIAS_EVENT:
      return alias(e);
    case YAML_SEQUENCE_START_EVENT:
      return start(e, Kind::List, e.data.sequence_start.anchor);
    case YAML_MAPPING_START_EVENT:
      return start(e, Kind::Object, e.data.mapping_start.anchor);
    case YAML_SEQUENCE_END_EVENT:
    case YAML_MAPPING_END_EVENT:
      return end(e);
    case YAML_STREAM_END_EVENT:
      done_ = true;
      return {};
    default:
      return {};
  }
}

Status TreeBuilder::startDocument(const yaml_event_t& e) {
  if (++documents_ > 1) {
    return parseError(e.start_mark,
                      "a second document; a résumé is one YAML document");
  }
  return {};
}

Status TreeBuilder::scalar(const yaml_event_t& e) {
  const auto& s = e.data.scalar;
  JsonNode node;
  node.text.assign(reinterpret_cast<const char*>(s.value), s.length);
  std::string_view tag =
      s.tag ? reinterpret_cast<const char*>(s.tag) : std::string_view();
  // libyaml sets plain_implicit for an unquoted scalar without a tag. So a quoted "2019" and a
  // tagged !!int 2019 both become texts, while a key with nothing after it has the empty plain
  // scalar as its value, a null.
  bool quoted = !s.plain_implicit || tag == YAML_STR_TAG;
  if (quoted) {
    node.kind = Kind::Text;
  } else {
    node.plain = true;
    node.kind = plainKind(node.text);
    if (node.kind == Kind::Bool) node.boolean = node.text[0] == 't' ||
                                                node.text[0] == 'T';
    if (node.kind == Kind::Number) {
      // plainKind() lets through at most 15 digits and no exponent, so the whole text is read and
      // the result needs no check.
      std::from_chars(node.text.data(), node.text.data() + node.text.size(),
                      node.number);
    }
  }
  std::string anchor =
      s.anchor ? reinterpret_cast<const char*>(s.anchor) : std::string();
  return place(std::move(node), e, std::move(anchor));
}

Status TreeBuilder::alias(const yaml_event_t& e) {
  auto found =
      anchors_.find(reinterpret_cast<const char*>(e.data.alias.anchor));
  if (found == anchors_.end()) {
    return parseError(e.start_mark, "an alias of no anchor before it");
  }
  // Counted before the copy is made, so that an oversized one is refused without being built.
  if (Status counted = count(found->second, e); !counted) return counted;
  JsonNode copy = found->second;
  // The copy itself takes the alias's position, while the values inside it keep the positions they
  // had under the anchor.
  copy.line = static_cast<std::uint32_t>(e.start_mark.line + 1);
  copy.column = static_cast<std::uint32_t>(e.start_mark.column + 1);
  return place(std::move(copy), e, "");
}

// Counts the values of `node` against kMaxYamlValues.
Status TreeBuilder::count(const JsonNode& node, const yaml_event_t& e) {
  // Walks with a stack of its own and stops at the first limit passed. Growth is quick: take a
  // list of ten texts, then five more lists, each of ten aliases to the one before, and the last
  // stands for a million texts.
  std::vector<const JsonNode*> pending{&node};
  while (!pending.empty()) {
    const JsonNode* at = pending.back();
    pending.pop_back();
    if (++values_ > kMaxYamlValues) {
      return parseError(e.start_mark, "more than " +
                                          std::to_string(kMaxYamlValues) +
                                          " values, counting those of aliases");
    }
    alias_bytes_ += at->text.size();
    for (const JsonNode& item : at->items) pending.push_back(&item);
    for (const JsonMember& member : at->members) {
      alias_bytes_ += member.key.size();
      pending.push_back(&member.value);
    }
    if (alias_bytes_ > kMaxYamlAliasBytes) {
      return parseError(e.start_mark,
                        "aliases that copy more than " +
                            std::to_string(kMaxYamlAliasBytes >> 20) +
                            " MiB of text");
    }
  }
  return {};
}

Status TreeBuilder::start(const yaml_event_t& e, Kind kind,
                          const yaml_char_t* anchor) {
  // Refused at its start event, so that the message points at where the key begins; place() would
  // see it only at its end event.
  if (open_.back().mapping && !open_.back().key) {
    return parseError(e.start_mark, "a key that is not a text");
  }
  // The size includes the document's slot, so it equals the depth of the container about to open:
  // 1 for the top one. Exactly kMaxJsonDepth levels pass.
  if (open_.size() > kMaxJsonDepth) {
    return parseError(e.start_mark, "nesting deeper than " +
                                        std::to_string(kMaxJsonDepth) +
                                        " levels");
  }
  Open opened;
  opened.node.kind = kind;
  opened.node.line = static_cast<std::uint32_t>(e.start_mark.line + 1);
  opened.node.column = static_cast<std::uint32_t>(e.start_mark.column + 1);
  opened.mapping = kind == Kind::Object;
  if (anchor) opened.anchor = reinterpret_cast<const char*>(anchor);
  open_.push_back(std::move(opened));
  return {};
}

Status TreeBuilder::end(const yaml_event_t& e) {
  Open closed = std::move(open_.back());
  // Popped before place() runs, so that the parent is on top and receives the closed value.
  open_.pop_back();
  return place(std::move(closed.node), e, std::move(closed.anchor));
}

// Puts a finished value where it belongs: as a key or value of the open
// mapping, an element of the open sequence, or the document's value.
Status TreeBuilder::place(JsonNode node, const yaml_event_t& e,
                          std::string anchor) {
  if (++values_ > kMaxYamlValues) {
    return parseError(e.start_mark, "more than " +
                                        std::to_string(kMaxYamlValues) +
                                        " values, counting those of aliases");
  }
  // Scalars arrive without a line. Containers and alias copies already have theirs, and for a
  // container e is the end event, which marks the wrong place.
  if (node.line == 0) {
    node.line = static_cast<std::uint32_t>(e.start_mark.line + 1);
    node.column = static_cast<std::uint32_t>(e.start_mark.column + 1);
  }
  // A copy, taken before node is moved on below. A name used again takes the newest value, which
  // later aliases then get.
  if (!anchor.empty()) anchors_.insert_or_assign(std::move(anchor), node);
  Open& into = open_.back();
  if (open_.size() == 1) {
    into.node = std::move(node);
    return {};
  }
  if (into.mapping && !into.key) {
    // Only an alias of a list or mapping gets here, since start() refuses one written out as a
    // key.
    if (node.kind == Kind::List || node.kind == Kind::Object) {
      return parseError(e.start_mark, "a key that is not a text");
    }
    // The text as written is the key whatever its kind: 2019 gives "2019" and ~ gives "~".
    into.key = std::move(node.text);
    return {};
  }
  if (into.mapping) {
    into.node.members.push_back({std::move(*into.key), std::move(node)});
    into.key.reset();
    return {};
  }
  into.node.items.push_back(std::move(node));
  return {};
}

}  // namespace

JsonNode::Kind plainKind(std::string_view text) {
  if (isOneOf(text, {"", "~", "null", "Null", "NULL"})) return Kind::Null;
  if (isOneOf(text, {"true", "True", "TRUE", "false", "False", "FALSE"})) {
    return Kind::Bool;
  }
  if (isPlainDecimal(text)) return Kind::Number;
  return Kind::Text;
}

Result<JsonNode> readYamlTree(std::string_view text) {
  yaml_parser_t parser;
  if (!yaml_parser_initialize(&parser)) {
    return Error("parse error at line 1, column 1: out of memory");
  }
  // The parser reads text in place, so the caller's bytes must stay alive until build() returns.
  yaml_parser_set_input_string(
      &parser, reinterpret_cast<const unsigned char*>(text.data()),
      text.size());
  TreeBuilder builder;
  Result<JsonNode> tree = builder.build(parser);
  // Each way out of build() comes back here, so the parser is released after a failure too.
  yaml_parser_delete(&parser);
  return tree;
}

}  // namespace vitae
