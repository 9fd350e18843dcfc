#include "support/json_oracle.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "resume/json_hex.h"
#include "resume/utf8.h"

namespace vitae {

namespace {

using Json = nlohmann::json;

constexpr std::string_view kReplacement = kReplacementCharacter;

// Appends text to out as toValidUtf8() returns it; also lists, in
// increasing order, the offsets in out at which a replacement starts.
void appendValidUtf8(std::string_view text, std::string& out,
                     std::vector<std::size_t>* replaced) {
  out.reserve(out.size() + text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = utf8Length(text, i);
    if (n == 0) {
      if (replaced != nullptr) replaced->push_back(out.size());
      out += kReplacement;
      ++i;
    } else {
      out.append(text, i, n);
      i += n;
    }
  }
}

// The original text after the UTF-8 repair, with what the parser cannot
// tell us found by one scan of it.
struct PreparedText {
  std::string text;
  std::vector<std::size_t> replaced;  // offsets of U+FFFD replacements
  // Ordinals (0-based, in document order) of the number literals spelt
  // "-0": the parser reports them as the integer 0 and loses the sign.
  std::vector<std::size_t> negative_zeros;
  // Offset of the first bracket nested deeper than kMaxJsonDepth.
  std::optional<std::size_t> too_deep;
};

bool isHighSurrogate(unsigned c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(unsigned c) { return c >= 0xDC00 && c <= 0xDFFF; }

// At text[i] starts an escape inside a string. Rewrites the escape of an
// unpaired surrogate to \ufffd in place (the parser rejects those, and
// the replacement character is what they stand for) and returns the
// length of the escape, or of the pair.
std::size_t repairEscape(std::string& text, std::size_t i) {
  if (i + 1 >= text.size() || text[i + 1] != 'u') return 2;
  std::optional<unsigned> code = hex4(text, i + 2);
  if (!code) return 2;
  if (isHighSurrogate(*code) && text.compare(i + 6, 2, "\\u") == 0) {
    std::optional<unsigned> next = hex4(text, i + 8);
    if (next && isLowSurrogate(*next)) return 12;
  }
  if (isHighSurrogate(*code) || isLowSurrogate(*code)) {
    text.replace(i + 2, 4, "fffd");
  }
  return 6;
}

std::size_t numberLength(std::string_view text, std::size_t i) {
  std::size_t end = i;
  while (end < text.size() &&
         std::string_view("0123456789+-.eE").find(text[end]) !=
             std::string_view::npos) {
    ++end;
  }
  return end - i;
}

// Scans the repaired text as JSON tokens. Where the text is not valid
// JSON the findings may be wrong, but then the parser fails anyway, no
// later than the first point where the scan could go astray.
void scanTokens(PreparedText& prepared) {
  std::string& text = prepared.text;
  std::size_t depth = 0;
  std::size_t numbers = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size();) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') {
        i += repairEscape(text, i);
        continue;
      }
      if (c == '"') in_string = false;
      ++i;
      continue;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      std::size_t n = numberLength(text, i);
      if (text.compare(i, n, "-0") == 0) {
        prepared.negative_zeros.push_back(numbers);
      }
      ++numbers;
      i += n;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth && !prepared.too_deep) {
        prepared.too_deep = i;
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
    ++i;
  }
}

// "line L, column C" of the byte of the original text that is at offset
// `at` of the repaired text.
std::string positionText(std::string_view original,
                         const std::vector<std::size_t>& replaced,
                         std::size_t at) {
  std::size_t shift = 0;
  for (std::size_t start : replaced) {
    if (start + kReplacement.size() <= at) {
      shift += kReplacement.size() - 1;
    } else {
      if (start < at) at = start;  // inside a replacement: its byte
      break;
    }
  }
  at = std::min(at - shift, original.size());
  std::size_t line =
      1 + std::count(original.begin(), original.begin() + at, '\n');
  std::size_t line_start = 0;
  if (at > 0) {
    std::size_t newline = original.rfind('\n', at - 1);
    if (newline != std::string_view::npos) line_start = newline + 1;
  }
  return "line " + std::to_string(line) + ", column " +
         std::to_string(at - line_start + 1);
}

// The reader's own description of a problem, without its exception name
// and its position (which we give in terms of the original text).
std::string readerDetail(std::string_view what) {
  if (what.starts_with("[json.exception.")) {
    std::size_t end = what.find("] ");
    if (end != std::string_view::npos) what.remove_prefix(end + 2);
  }
  if (what.starts_with("parse error")) {
    std::size_t colon = what.find(": ");
    if (colon != std::string_view::npos) what.remove_prefix(colon + 2);
  }
  return std::string(what);
}

// Builds the tree from the parser's events. Containers being filled are
// kept on a stack of pointers; a pointer stays valid because a container
// only grows while it is on top.
class TreeBuilder {
 public:
  TreeBuilder(std::string_view original, const PreparedText& prepared)
      : original_(original), prepared_(prepared) {}

  bool null() { return add(JsonNode{}); }
  bool boolean(bool value) {
    JsonNode node;
    node.kind = JsonNode::Kind::Bool;
    node.boolean = value;
    return add(std::move(node));
  }
  bool number_integer(Json::number_integer_t value) {
    return number(static_cast<double>(value));
  }
  bool number_unsigned(Json::number_unsigned_t value) {
    return number(static_cast<double>(value));
  }
  bool number_float(Json::number_float_t value, const Json::string_t&) {
    return number(value);
  }
  bool string(Json::string_t& value) {
    JsonNode node;
    node.kind = JsonNode::Kind::Text;
    node.text = std::move(value);
    return add(std::move(node));
  }
  bool binary(Json::binary_t&) {  // never sent for JSON text
    fail(0, "unexpected binary value");
    return false;
  }
  bool start_object(std::size_t) { return open(JsonNode::Kind::Object); }
  bool key(Json::string_t& key) {
    open_.back()->members.push_back(JsonMember{std::move(key), JsonNode{}});
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(JsonNode::Kind::List); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t position, const std::string& last_token,
                   const nlohmann::detail::exception& error) {
    std::size_t at = position == 0 ? 0 : position - 1;
    // An out-of-range number is reported after it was read; point at its
    // start instead of its last character.
    if (dynamic_cast<const Json::out_of_range*>(&error) != nullptr) {
      at = position >= last_token.size() ? position - last_token.size() : 0;
    }
    fail(at, readerDetail(error.what()));
    return false;
  }

  JsonNode& root() { return root_; }
  // The message of the failure that stopped the parser, if any.
  const std::optional<std::string>& failure() const { return failure_; }

 private:
  bool number(double value) {
    const std::vector<std::size_t>& zeros = prepared_.negative_zeros;
    if (next_zero_ < zeros.size() && zeros[next_zero_] == numbers_) {
      value = -0.0;
      ++next_zero_;
    }
    ++numbers_;
    JsonNode node;
    node.kind = JsonNode::Kind::Number;
    node.number = value;
    return add(std::move(node));
  }

  // Stores a finished value where it belongs and returns where it went.
  JsonNode* place(JsonNode node) {
    if (open_.empty()) {
      root_ = std::move(node);
      return &root_;
    }
    JsonNode* parent = open_.back();
    if (parent->kind == JsonNode::Kind::List) {
      parent->items.push_back(std::move(node));
      return &parent->items.back();
    }
    parent->members.back().value = std::move(node);
    return &parent->members.back().value;
  }
  bool add(JsonNode node) {
    place(std::move(node));
    return true;
  }
  bool open(JsonNode::Kind kind) {
    if (open_.size() >= kMaxJsonDepth) {
      fail(
          prepared_.too_deep.value_or(0),
          "exceeded maximum nesting depth of " + std::to_string(kMaxJsonDepth));
      return false;
    }
    JsonNode node;
    node.kind = kind;
    open_.push_back(place(std::move(node)));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }
  void fail(std::size_t at, const std::string& detail);

  std::string_view original_;
  const PreparedText& prepared_;
  JsonNode root_;
  std::vector<JsonNode*> open_;
  std::size_t numbers_ = 0;
  std::size_t next_zero_ = 0;
  std::optional<std::string> failure_;
};

void TreeBuilder::fail(std::size_t at, const std::string& detail) {
  failure_ = "parse error at " +
             positionText(original_, prepared_.replaced, at) + ": " +
             printable(detail);
}

Error errorAt(std::string_view original, std::size_t at,
              std::string_view detail) {
  return Error("parse error at " + positionText(original, {}, at) + ": " +
               std::string(detail));
}

Result<JsonNode> parse(std::string_view original,
                       const PreparedText& prepared) {
  TreeBuilder builder(original, prepared);
  bool ok = Json::sax_parse(prepared.text, &builder, Json::input_format_t::json,
                            /*strict=*/true,
                            /*ignore_comments=*/false);
  if (!ok || builder.failure()) {
    return Error(builder.failure().value_or("parse error: invalid JSON"));
  }
  return std::move(builder.root());
}

}  // namespace

Result<JsonNode> readJsonByOracle(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) {
    return errorAt(text, 0, "unexpected byte order mark");
  }
  std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) {
    return errorAt(text, nul, "unexpected NUL byte");
  }
  PreparedText prepared;
  appendValidUtf8(text, prepared.text, &prepared.replaced);
  if (prepared.text.starts_with('\xEF')) {
    // The parser would take this for a damaged byte order mark. No JSON
    // value starts with U+F000 to U+FFFF, so say what it would say of any
    // other stray character.
    return errorAt(text, 0,
                   "syntax error while parsing value - invalid literal; "
                   "last read: '" +
                       printable(prepared.text.substr(0, 3)) + "'");
  }
  scanTokens(prepared);
  return parse(text, prepared);
}

std::string describeJson(const JsonNode& node) {
  switch (node.kind) {
    case JsonNode::Kind::Null:
      return "null";
    case JsonNode::Kind::Bool:
      return node.boolean ? "true" : "false";
    case JsonNode::Kind::Number: {
      char buffer[32];
      auto end = std::to_chars(buffer, buffer + sizeof buffer, node.number);
      return std::string(buffer, end.ptr);
    }
    case JsonNode::Kind::Text:
      return "\"" + node.text + "\"";
    case JsonNode::Kind::List: {
      std::string text;
      for (const JsonNode& item : node.items) {
        text += (text.empty() ? "" : ",") + describeJson(item);
      }
      return "[" + text + "]";
    }
    case JsonNode::Kind::Object: {
      std::string text;
      for (const JsonMember& member : node.members) {
        text += (text.empty() ? "" : ",") + member.key + ":" +
                describeJson(member.value);
      }
      return "{" + text + "}";
    }
  }
  return "?";
}

}  // namespace vitae
