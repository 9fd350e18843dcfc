/*
 * Parses a template's source into a Tree by recursive descent, one method for each grammar rule,
 * reading tokens from a buffer that is filled from the lexer on demand and can be rewound. Bodies
 * of define and block go into the tree's table of definitions, while the nodes of the top level
 * become its root. The first error throws, which unwinds all the rules at once and frees the
 * partly built nodes through their unique_ptrs. The tree's name, text and functions must be set
 * before parsing starts, because the parser reads them in place. Field paths are numbered in a
 * last pass, once the root and the definitions are settled.
 */
#include "engine/parser.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "engine/builtins.h"
#include "engine/lexer.h"
#include "engine/literal.h"
#include "engine/suggest.h"
#include "engine/token.h"

namespace vitae::engine {
namespace {

// Raised inside the parser to abandon the parse; parseTree turns it into
// the Error it returns. It never leaves this file.
struct ParseFailure {
  // The full text for the caller, with template name, line and column already in it.
  std::string message;
};

// A token as parse errors show it: EOF, <if>, "text", "first ten ...".
std::string describe(const Token& t) {
  if (t.kind == TokenKind::Eof) return "EOF";
  // The text of an Error token is the lexer's message, so it is shown without quotes.
  if (t.kind == TokenKind::Error) return std::string(t.text);
  if (isKeyword(t.kind)) return "<" + std::string(t.text) + ">";
  // The limit counts bytes: a token of ten is shown whole, while "abcdefghijkl" becomes
  // "abcdefghij" and three dots after the closing quote.
  if (t.text.size() > 10) return quote(t.text.substr(0, 10)) + "...";
  return quote(t.text);
}

// Whether a parsed body holds nothing but blank text.
bool isEmpty(const Node& node) {
  switch (node.kind) {
    case NodeKind::List:
      for (const NodePtr& n : static_cast<const ListNode&>(node).nodes) {
        if (!isEmpty(*n)) return false;
      }
      return true;
    case NodeKind::Text:
      return static_cast<const TextNode&>(node).text.find_first_not_of(
                 " \t\r\n\v\f") == std::string::npos;
    // An action makes a body non-empty even if it prints nothing, as a variable declaration does.
    // A list without nodes has passed the loop above and counts as empty.
    default:
      return false;
  }
}

// Serves for one parse, since the lexer cannot be restarted. The lexer and the tokens view the
// tree's text, so that string must stay unchanged while the parser lives; nodes copy what they
// keep.
class Parser {
 public:
  explicit Parser(Tree& tree) : tree_(tree), lexer_(tree.text) {
    // "$" is in scope from the start and is never removed, so variable() accepts it everywhere.
    vars_.push_back("$");
    // Only a guess at the number of tokens, to save reallocations: 800 bytes of source reserve
    // room for 116, and the vector still grows beyond that.
    tokens_.reserve(tree.text.size() / 8 + 16);
  }

  std::unique_ptr<ListNode> parse();

 private:
  // What textOrAction found: a node, or the {{end}} or {{else}} that closes
  // the list being parsed.
  enum class Marker { None, End, Else };
  // With a marker other than None the node is null. An else branch takes pos as the position of
  // its list when it is an "else if".
  struct Item {
    NodePtr node;
    Marker marker = Marker::None;
    std::size_t pos = 0;
  };

  Token next();
  // Needs a preceding next(). It moves the index only: last_line_ and last_pos_ keep describing
  // the token handed back, so an error raised after a peek points at the token peeked at.
  void backup() { --index_; }
  Token peek();
  Token nextNonSpace();
  Token peekNonSpace();
  Token expect(TokenKind kind, std::string_view context);
  [[noreturn]] void fail(const std::string& what);
  [[noreturn]] void unexpected(const Token& t, std::string_view context);

  Item textOrAction();
  Item action();
  Item elseControl();
  NodePtr breakControl(const Token& keyword);
  void definition();
  NodePtr templateControl();
  NodePtr blockControl();
  std::string templateName(const Token& t, std::string_view context);
  std::unique_ptr<ListNode> definedBody(std::string_view context);
  void addDefinition(const std::string& name, std::unique_ptr<ListNode> body);
  NodePtr control(NodeKind kind, std::string_view context);
  std::unique_ptr<ListNode> itemList(Marker& marker, std::size_t& marker_pos);
  std::unique_ptr<PipeNode> pipeline(std::string_view context, TokenKind end);
  void declarations(PipeNode& pipe, std::string_view context);
  void checkPipeline(const PipeNode& pipe, std::string_view context);
  std::unique_ptr<CommandNode> command();
  NodePtr operand();
  NodePtr term();
  NodePtr identifier(const Token& t);
  NodePtr variable(const Token& t);
  NodePtr number(const Token& t);
  NodePtr string(const Token& t);
  void enter();
  // Not reached when a rule fails, which does no harm as the whole parser is then abandoned.
  void leave() { --depth_; }

  Tree& tree_;
  Lexer lexer_;
  // Tokens are kept after use so that a rule may set index_ back over several of them, as parse()
  // and declarations() do.
  std::vector<Token> tokens_;  // every token read so far
  std::size_t index_ = 0;      // the next token to hand out
  int last_line_ = 1;          // line of the latest token read
  std::size_t last_pos_ = 0;   // byte offset of the latest token read
  int action_line_ = 0;        // line of the open action's "{{", or 0
  // The range bodies open around the current token within the current definition; break and
  // continue need at least one.
  int range_depth_ = 0;
  // Open definitions, control blocks and parentheses together, which bounds the recursion of the
  // parser.
  int depth_ = 0;
  // Used as a stack: a block remembers the size on entry and cuts back to it on exit. A name may
  // occur more than once.
  std::vector<std::string> vars_;  // variables in scope
};

// Returns a copy because a later push_back may move the buffer and leave references dangling.
// Reading past the end is harmless, as the lexer goes on giving Eof.
Token Parser::next() {
  if (index_ == tokens_.size()) tokens_.push_back(lexer_.nextToken());
  const Token& t = tokens_[index_++];
  last_line_ = t.line;
  last_pos_ = t.pos;
  return t;
}

Token Parser::peek() {
  Token t = next();
  backup();
  return t;
}

Token Parser::nextNonSpace() {
  Token t;
  do {
    t = next();
  } while (t.kind == TokenKind::Space);
  return t;
}

// The spaces skipped stay consumed, since backup() returns just the one token after them. A plain
// peek() afterwards therefore sees that same token.
Token Parser::peekNonSpace() {
  Token t = nextNonSpace();
  backup();
  return t;
}

Token Parser::expect(TokenKind kind, std::string_view context) {
  Token t = nextNonSpace();
  if (t.kind != kind) unexpected(t, context);
  return t;
}

void Parser::fail(const std::string& what) {
  // The column counts bytes from 0, as execution errors do.
  std::size_t pos = std::min(last_pos_, tree_.text.size());
  // Finds the start of the line by the last newline before pos. In "ab\ncd{{end}}" the "{{" is at
  // byte 5 and the newline at 2, so its column is 5 - 2 - 1 = 2. On the first line there is no
  // newline and pos is the column.
  std::size_t newline = std::string_view(tree_.text).substr(0, pos).rfind('\n');
  std::size_t column = newline == std::string_view::npos ? pos : pos - newline - 1;
  throw ParseFailure{"template: " + tree_.name + ":" +
                     std::to_string(last_line_) + ":" +
                     std::to_string(column) + ": " + what};
}

void Parser::unexpected(const Token& t, std::string_view context) {
  // The lexer's own message replaces the "unexpected ..." wording. The start of the action is
  // added only if it lies on another line than the error, where the reported position alone would
  // not lead to it.
  if (t.kind == TokenKind::Error) {
    std::string extra;
    if (action_line_ != 0 && action_line_ != t.line) {
      // "unclosed action started at ...", not "... action in action".
      extra = t.text.ends_with(" action") ? " started at "
                                          : " in action started at ";
      extra += tree_.name + ":" + std::to_string(action_line_);
    }
    fail(std::string(t.text) + extra);
  }
  fail("unexpected " + describe(t) + " in " + std::string(context));
}

void Parser::enter() {
  // Exactly kMaxParseDepth levels are allowed; the next one fails before the parser recurses
  // further.
  if (++depth_ > kMaxParseDepth) {
    fail("exceeded maximum template depth (" + std::to_string(kMaxParseDepth) +
         ")");
  }
}

// template: (text | action)* EOF
std::unique_ptr<ListNode> Parser::parse() {
  auto root = std::make_unique<ListNode>(0);
  while (peek().kind != TokenKind::Eof) {
    if (peek().kind == TokenKind::LeftDelim) {
      // Telling a define from other actions takes the delimiter, optional spaces and a keyword,
      // more than one backup() could undo, so the index is saved and restored. This is the only
      // place that accepts define: in a nested body the keyword reaches pipeline(), which rejects
      // it.
      std::size_t start = index_;
      Token delim = next();
      if (nextNonSpace().kind == TokenKind::Define) {
        // This path bypasses textOrAction(), which otherwise records the line for messages about
        // unclosed actions.
        action_line_ = delim.line;
        definition();
        action_line_ = 0;
        continue;
      }
      index_ = start;
    }
    Item item = textOrAction();
    if (item.marker == Marker::End) fail("unexpected {{end}}");
    if (item.marker == Marker::Else) fail("unexpected {{else}}");
    root->nodes.push_back(std::move(item.node));
  }
  // A definition of the template's own name stands for the template when
  // the template itself is empty.
  auto own = tree_.defined.find(tree_.name);
  // An empty definition is dropped and the root stands, even if the root is empty too. A filled
  // one replaces an empty root, and two filled ones are an error. In the cases that succeed the
  // name leaves the table, so the body is not held twice.
  if (own != tree_.defined.end()) {
    if (isEmpty(*own->second)) {
      tree_.defined.erase(own);
    } else if (isEmpty(*root)) {
      root = std::move(own->second);
      tree_.defined.erase(own);
    } else {
      fail("template: multiple definition of template " + quote(tree_.name));
    }
  }
  return root;
}

// define: "{{define" name "}}" list "{{end}}", at the top level only.
void Parser::definition() {
  Token t = nextNonSpace();
  std::string name = templateName(t, "define clause");
  expect(TokenKind::RightDelim, "define clause");
  // Nothing is added to the root: the body is reachable only by its name.
  addDefinition(name, definedBody("define clause"));
}

// template: "{{template" name pipeline? "}}"
NodePtr Parser::templateControl() {
  Token t = nextNonSpace();
  auto node = std::make_unique<TemplateNode>(
      t.pos, templateName(t, "template clause"), std::string(t.text));
  // The name is noted but not looked up, so a template may be called before its definition
  // appears.
  tree_.called.insert(node->name);
  // A closing delimiter here ends the action and leaves pipe null. Anything else is the first
  // token of the pipeline and is put back for it.
  if (nextNonSpace().kind != TokenKind::RightDelim) {
    backup();
    node->pipe = pipeline("template clause", TokenKind::RightDelim);
  }
  return node;
}

// block: "{{block" name pipeline "}}" list "{{end}}", a definition and a
// call of it in one.
NodePtr Parser::blockControl() {
  Token t = nextNonSpace();
  auto node = std::make_unique<TemplateNode>(
      t.pos, templateName(t, "block clause"), std::string(t.text));
  // The pipeline belongs to the calling side and is parsed with the enclosing variables in scope,
  // before definedBody() hides them. Unlike in a template action it is required.
  node->pipe = pipeline("block clause", TokenKind::RightDelim);
  addDefinition(node->name, definedBody("block clause"));
  return node;
}

std::string Parser::templateName(const Token& t, std::string_view context) {
  if (t.kind != TokenKind::String && t.kind != TokenKind::RawString) {
    unexpected(t, context);
  }
  std::optional<std::string> name = unquote(t.text);
  if (!name) fail("invalid syntax");
  return *name;
}

// The body of a definition: parsed with none of the enclosing variables
// and outside any range, up to its {{end}}.
std::unique_ptr<ListNode> Parser::definedBody(std::string_view context) {
  enter();
  // The enclosing scope is set aside because the body runs by name, apart from the place where it
  // is written. A {{break}} in a block inside a range is thus rejected, as range_depth_ is 0
  // there.
  std::vector<std::string> outer_vars = std::move(vars_);
  vars_ = {"$"};
  int outer_range_depth = range_depth_;
  range_depth_ = 0;
  Marker marker = Marker::None;
  std::size_t marker_pos = 0;
  std::unique_ptr<ListNode> body = itemList(marker, marker_pos);
  // itemList() returns only on {{end}} or {{else}}, so whatever is not End is an Else.
  if (marker != Marker::End) {
    fail("unexpected {{else}} in " + std::string(context));
  }
  vars_ = std::move(outer_vars);
  range_depth_ = outer_range_depth;
  leave();
  return body;
}

// A second definition of a name may only replace an empty one, or be
// empty itself.
void Parser::addDefinition(const std::string& name,
                           std::unique_ptr<ListNode> body) {
  // The lookup inserts a null entry for a new name, which the first branch fills at once. An empty
  // body that follows a filled one is discarded without an error.
  std::unique_ptr<ListNode>& slot = tree_.defined[name];
  if (!slot || isEmpty(*slot)) {
    slot = std::move(body);
  } else if (!isEmpty(*body)) {
    fail("template: multiple definition of template " + quote(name));
  }
}

// list: (text | action)* up to the {{end}} or {{else}} that closes it.
std::unique_ptr<ListNode> Parser::itemList(Marker& marker,
                                           std::size_t& marker_pos) {
  auto list = std::make_unique<ListNode>(peekNonSpace().pos);
  while (peekNonSpace().kind != TokenKind::Eof) {
    Item item = textOrAction();
    // The closing tag has been consumed up to its "}}", except for "else if", where the "if" is
    // still the next token.
    if (item.marker != Marker::None) {
      marker = item.marker;
      marker_pos = item.pos;
      return list;
    }
    list->nodes.push_back(std::move(item.node));
  }
  fail("unexpected EOF");
}

Parser::Item Parser::textOrAction() {
  Token t = nextNonSpace();
  switch (t.kind) {
    case TokenKind::Text: {
      Item item;
      item.node = std::make_unique<TextNode>(t.pos, std::string(t.text));
      return item;
    }
    case TokenKind::LeftDelim: {
      // Inner actions overwrite the line and reset it to 0, so a message about an unclosed action
      // refers to the latest one opened.
      action_line_ = t.line;
      Item item = action();
      action_line_ = 0;
      return item;
    }
    default:
      // Lexer errors met between actions also arrive here, and unexpected() shows their message.
      unexpected(t, "input");
  }
}

// action: control | "{{" pipeline "}}"
Parser::Item Parser::action() {
  Token t = nextNonSpace();
  Item item;
  switch (t.kind) {
    case TokenKind::Block:
      item.node = blockControl();
      return item;
    case TokenKind::Template:
      item.node = templateControl();
      return item;
    case TokenKind::Break:
    case TokenKind::Continue:
      item.node = breakControl(t);
      return item;
    case TokenKind::Else:
      return elseControl();
    case TokenKind::End:
      item.marker = Marker::End;
      item.pos = expect(TokenKind::RightDelim, "end").pos;
      return item;
    case TokenKind::If:
      item.node = control(NodeKind::If, "if");
      return item;
    case TokenKind::Range:
      item.node = control(NodeKind::Range, "range");
      return item;
    case TokenKind::With:
      item.node = control(NodeKind::With, "with");
      return item;
    default:
      break;
  }
  // The token was no keyword handled above, so it is the start of a pipeline, which has to read it
  // again.
  backup();
  std::size_t pos = peek().pos;
  // Variables declared here stay in scope to the end of the enclosing block.
  item.node = std::make_unique<ActionNode>(
      pos, pipeline("command", TokenKind::RightDelim));
  return item;
}

// else: "{{else}}" | "{{else" if ... (read as {{else}}{{if ...}}...{{end}})
Parser::Item Parser::elseControl() {
  Item item;
  item.marker = Marker::Else;
  Token t = peekNonSpace();
  // The "if" is left unread for control(), which parses it as a nested block. After any other
  // block, such as range, the next itemList() meets it and reports it as unexpected.
  if (t.kind == TokenKind::If) {
    item.pos = t.pos;
    return item;
  }
  item.pos = expect(TokenKind::RightDelim, "else").pos;
  return item;
}

// break: "{{break}}" | "{{continue}}", only inside a range.
NodePtr Parser::breakControl(const Token& keyword) {
  std::string name = "{{" + std::string(keyword.text) + "}}";
  Token t = nextNonSpace();
  if (t.kind != TokenKind::RightDelim) unexpected(t, name);
  // The check comes after the closing delimiter, so a malformed tag is reported as such first.
  if (range_depth_ == 0) fail(name + " outside {{range}}");
  NodeKind kind =
      keyword.kind == TokenKind::Break ? NodeKind::Break : NodeKind::Continue;
  return std::make_unique<LeafNode>(kind, keyword.pos);
}

// if:    "{{if" pipeline "}}" list ("{{else}}" list | "{{else if" ...)?
//        "{{end}}"
// range: "{{range" pipeline "}}" list ("{{else}}" list)? "{{end}}"
// with:  "{{with" pipeline "}}" list ("{{else}}" list)? "{{end}}"
NodePtr Parser::control(NodeKind kind, std::string_view context) {
  enter();
  // Taken before the pipeline, so that a variable declared in the head, as in {{if $x := .A}}, is
  // visible in both bodies and gone after the {{end}}.
  std::size_t vars_in_scope = vars_.size();
  std::unique_ptr<PipeNode> pipe = pipeline(context, TokenKind::RightDelim);
  auto branch = std::make_unique<BranchNode>(kind, pipe->pos);
  branch->pipe = std::move(pipe);
  if (kind == NodeKind::Range) ++range_depth_;
  Marker marker = Marker::None;
  std::size_t marker_pos = 0;
  branch->list = itemList(marker, marker_pos);
  // Lowered before the else body is read: a {{break}} there belongs to an outer range, or is an
  // error if there is none.
  if (kind == NodeKind::Range) --range_depth_;
  if (marker == Marker::Else) {
    // For {{if .A}}1{{else if .B}}2{{end}} the else list holds a single If node. The inner call
    // consumes the only {{end}}, so this level must not look for another. Each "else if" also goes
    // one level deeper and counts towards kMaxParseDepth.
    if (kind == NodeKind::If && peek().kind == TokenKind::If) {
      next();
      branch->else_list = std::make_unique<ListNode>(marker_pos);
      branch->else_list->nodes.push_back(control(NodeKind::If, "if"));
    } else {
      // The call overwrites the marker, so a second {{else}} in the same block is caught below.
      branch->else_list = itemList(marker, marker_pos);
      if (marker != Marker::End) fail("expected end; found {{else}}");
    }
  }
  vars_.resize(vars_in_scope);
  leave();
  return branch;
}

// pipeline: declarations? command ("|" command)*
std::unique_ptr<PipeNode> Parser::pipeline(std::string_view context,
                                           TokenKind end) {
  auto pipe = std::make_unique<PipeNode>(peekNonSpace().pos);
  // Declared names enter the scope before the commands are parsed, so the commands can already
  // refer to them.
  declarations(*pipe, context);
  for (;;) {
    Token t = nextNonSpace();
    switch (t.kind) {
      case TokenKind::Bool:
      case TokenKind::Char:
      case TokenKind::Dot:
      case TokenKind::Field:
      case TokenKind::Identifier:
      case TokenKind::Number:
      case TokenKind::Nil:
      case TokenKind::RawString:
      case TokenKind::String:
      case TokenKind::Variable:
      case TokenKind::LeftParen:
        // command() needs its first token back. It consumes a "|" after the command but leaves a
        // closing token, so this loop sees either the next command or the end.
        backup();
        pipe->cmds.push_back(command());
        break;
      default:
        // The closer must be the one the caller asked for: "(len .A}}" fails here, since the
        // parentheses expect ")". The closer is consumed on success.
        if (t.kind != end) unexpected(t, context);
        checkPipeline(*pipe, context);
        return pipe;
    }
  }
}

// declarations: "$x" (":=" | "=") | "$i" "," "$e" ":=" (range only)
void Parser::declarations(PipeNode& pipe, std::string_view context) {
  for (;;) {
    // A leading variable may be a plain operand, as in "$x.A" or "$x | len". Only the token after
    // it decides, so the index is restored when no declaration follows.
    std::size_t start = index_;
    Token v = nextNonSpace();
    if (v.kind != TokenKind::Variable) {
      index_ = start;
      return;
    }
    Token after = nextNonSpace();
    if (after.kind == TokenKind::Assign || after.kind == TokenKind::Declare) {
      pipe.is_assign = after.kind == TokenKind::Assign;
      pipe.decl.emplace_back(v.text);
      vars_.emplace_back(v.text);
      return;
    }
    if (after.kind == TokenKind::Punct && after.text == ",") {
      pipe.decl.emplace_back(v.text);
      vars_.emplace_back(v.text);
      // The context is more than wording for messages: the text "range" is what permits a second
      // variable. For "$i, $e := .List" the first round stores "$i", sees a variable after the
      // comma and goes round again to store "$e". A second comma finds two names stored and is
      // rejected.
      if (context == "range" && pipe.decl.size() < 2) {
        TokenKind k = peekNonSpace().kind;
        if (k == TokenKind::Variable || k == TokenKind::RightDelim ||
            k == TokenKind::RightParen) {
          continue;
        }
        fail("range can only initialize variables");
      }
      fail("too many declarations in " + std::string(context));
    }
    index_ = start;
    return;
  }
}

void Parser::checkPipeline(const PipeNode& pipe, std::string_view context) {
  if (pipe.cmds.empty()) fail("missing value for " + std::string(context));
  // The first stage may be a literal, as in "1 | print", but a later one has to do something with
  // the value piped to it, so "print | 1" fails at stage 2. args[0] exists because command()
  // rejects an empty command.
  for (std::size_t i = 1; i < pipe.cmds.size(); ++i) {
    switch (pipe.cmds[i]->args[0]->kind) {
      case NodeKind::Bool:
      case NodeKind::Dot:
      case NodeKind::Nil:
      case NodeKind::Number:
      case NodeKind::String:
        fail("non executable command in pipeline stage " +
             std::to_string(i + 1));
      default:
        break;
    }
  }
}

// command: operand (space operand)*
std::unique_ptr<CommandNode> Parser::command() {
  auto cmd = std::make_unique<CommandNode>(peekNonSpace().pos);
  for (;;) {
    // Drops leading spaces so that a space found after the operand can only be a separator. In
    // "len | print" the space after "len" leads to another round, operand() returns null at the
    // "|", and the "|" then ends the command. Operands without a space between them are an error.
    peekNonSpace();
    if (NodePtr arg = operand()) cmd->args.push_back(std::move(arg));
    Token t = next();
    if (t.kind == TokenKind::Space) continue;
    if (t.kind == TokenKind::RightDelim || t.kind == TokenKind::RightParen) {
      backup();
    } else if (t.kind != TokenKind::Pipe) {
      unexpected(t, "operand");
    }
    break;
  }
  if (cmd->args.empty()) fail("empty command");
  return cmd;
}

// operand: term ("." field)*
NodePtr Parser::operand() {
  NodePtr node = term();
  // Spaces are not skipped here, since they matter: ".A.B" is one path, while ".A .B" is two
  // arguments.
  if (!node || peek().kind != TokenKind::Field) return node;
  std::vector<std::string> fields;
  // The combined node takes the position of the first added field, not of the term: for "$x.A"
  // starting at byte 3 it is 5.
  std::size_t pos = peek().pos;
  while (peek().kind == TokenKind::Field) {
    fields.emplace_back(next().text.substr(1));
  }
  switch (node->kind) {
    case NodeKind::Field:
    case NodeKind::Variable: {
      // Paths from dot or a variable are kept flat: ".A" followed by ".B" gives the names "A" and
      // "B" in one node. A new node is made because pos is const.
      auto& ident = node->kind == NodeKind::Field
                        ? static_cast<FieldNode&>(*node).ident
                        : static_cast<VariableNode&>(*node).ident;
      ident.insert(ident.end(), fields.begin(), fields.end());
      if (node->kind == NodeKind::Field) {
        return std::make_unique<FieldNode>(pos, std::move(ident));
      }
      return std::make_unique<VariableNode>(pos, std::move(ident));
    }
    case NodeKind::Bool:
    case NodeKind::String:
    case NodeKind::Number:
    case NodeKind::Nil:
    case NodeKind::Dot:
      fail("unexpected . after term " + quote(nodeText(*node)));
    // What remains is a function name or a parenthesized pipeline, whose result the fields are
    // read from.
    default: {
      auto chain = std::make_unique<ChainNode>(pos, std::move(node));
      chain->field = std::move(fields);
      return chain;
    }
  }
}

// term: literal | "." | "$x" | ".Field" | function | "(" pipeline ")"
NodePtr Parser::term() {
  Token t = nextNonSpace();
  switch (t.kind) {
    case TokenKind::Identifier:
      return identifier(t);
    case TokenKind::Dot:
      return std::make_unique<LeafNode>(NodeKind::Dot, t.pos);
    case TokenKind::Nil:
      return std::make_unique<LeafNode>(NodeKind::Nil, t.pos);
    case TokenKind::Variable:
      return variable(t);
    case TokenKind::Field:
      return std::make_unique<FieldNode>(
          t.pos, std::vector<std::string>{std::string(t.text.substr(1))});
    case TokenKind::Bool:
      return std::make_unique<BoolNode>(t.pos, t.text == "true");
    case TokenKind::Char:
    case TokenKind::Number:
      return number(t);
    case TokenKind::LeftParen: {
      // Parentheses recurse through pipeline(), command() and operand() back to here, so they
      // count towards the depth limit.
      enter();
      NodePtr pipe = pipeline("parenthesized pipeline", TokenKind::RightParen);
      leave();
      return pipe;
    }
    case TokenKind::String:
    case TokenKind::RawString:
      return string(t);
    default:
      // Null means that no operand starts here, which is no error in itself; the caller judges the
      // token put back.
      backup();
      return nullptr;
  }
}

NodePtr Parser::identifier(const Token& t) {
  auto node = std::make_unique<IdentifierNode>(t.pos, std::string(t.text));
  auto found = tree_.funcs->find(t.text);
  if (found != tree_.funcs->end()) {
    // The pointer leads into the function map, which the tree shares ownership of, so it stays
    // valid as long as the tree does.
    node->function = &found->second;
  } else {
    node->builtin = findBuiltin(t.text);
    if (node->builtin == nullptr) {
      // The candidates for the suggestion are collected only once the name is known to be wrong.
      std::vector<std::string_view> known;
      for (const auto& [name, function] : *tree_.funcs) known.push_back(name);
      for (const Builtin& builtin : builtins()) known.push_back(builtin.name);
      fail("function " + quote(t.text) + " not defined" +
           didYouMean(t.text, known));
    }
  }
  return node;
}

NodePtr Parser::variable(const Token& t) {
  bool known = false;
  for (const std::string& v : vars_) known = known || v == t.text;
  if (!known) fail("undefined variable " + quote(t.text));
  return std::make_unique<VariableNode>(
      t.pos, std::vector<std::string>{std::string(t.text)});
}

NodePtr Parser::number(const Token& t) {
  if (t.kind == TokenKind::Char) {
    // A character constant becomes a number node: 'a' has the value 97 and keeps its quoted form
    // as text.
    long cp = charValue(t.text);
    if (cp < 0) fail("malformed character constant: " + std::string(t.text));
    return std::make_unique<NumberNode>(t.pos, static_cast<double>(cp),
                                        std::string(t.text));
  }
  // No real literal ends in "i", not even a hexadecimal one, so the suffix is enough to recognise
  // an imaginary number.
  if (t.text.ends_with("i")) {
    fail("complex number " + std::string(t.text) + " is not supported");
  }
  bool overflow = false;
  std::optional<double> value = numberValue(t.text, overflow);
  // Must come before the check of value: an overflow can also leave value empty, and would then be
  // reported as bad syntax.
  if (overflow) fail("integer overflow: " + quote(t.text));
  if (!value) fail("illegal number syntax: " + quote(t.text));
  return std::make_unique<NumberNode>(t.pos, *value, std::string(t.text));
}

NodePtr Parser::string(const Token& t) {
  std::optional<std::string> text = unquote(t.text);
  if (!text) fail("invalid syntax");
  return std::make_unique<StringNode>(t.pos, std::string(t.text),
                                      std::move(*text));
}

}  // namespace

// Gives every name of every field path under `node` its number.
void numberSites(Node& node, std::size_t& sites) {
  // Generic because the lists differ in type: a pipeline holds pointers to CommandNode, the others
  // pointers to Node.
  auto all = [&](auto& children) {
    for (auto& child : children) {
      if (child) numberSites(*child, sites);
    }
  };
  switch (node.kind) {
    case NodeKind::List:
      all(static_cast<ListNode&>(node).nodes);
      break;
    case NodeKind::Action:
      numberSites(*static_cast<ActionNode&>(node).pipe, sites);
      break;
    case NodeKind::If:
    case NodeKind::Range:
    case NodeKind::With: {
      auto& branch = static_cast<BranchNode&>(node);
      numberSites(*branch.pipe, sites);
      numberSites(*branch.list, sites);
      if (branch.else_list) numberSites(*branch.else_list, sites);
      break;
    }
    case NodeKind::Template:
      if (auto& pipe = static_cast<TemplateNode&>(node).pipe) {
        numberSites(*pipe, sites);
      }
      break;
    case NodeKind::Pipe:
      all(static_cast<PipeNode&>(node).cmds);
      break;
    case NodeKind::Command:
      all(static_cast<CommandNode&>(node).args);
      break;
    case NodeKind::Field: {
      auto& field = static_cast<FieldNode&>(node);
      field.first_site = sites;
      sites += field.ident.size();
      break;
    }
    case NodeKind::Variable: {
      auto& variable = static_cast<VariableNode&>(node);
      variable.first_site = sites;
      sites += variable.ident.size();
      break;
    }
    case NodeKind::Chain: {
      auto& chain = static_cast<ChainNode&>(node);
      // The inner term is numbered first, so that the chain's own fields get one unbroken run of
      // numbers after it.
      numberSites(*chain.node, sites);
      chain.first_site = sites;
      sites += chain.field.size();
      break;
    }
    default:
      break;
  }
}

Result<std::shared_ptr<const Tree>> parseTree(
    std::string_view name, std::string_view text,
    std::shared_ptr<const FuncMap> funcs) {
  auto tree = std::make_shared<Tree>();
  tree->name = std::string(name);
  tree->text = std::string(text);
  // A null map is replaced by an empty one because identifier() dereferences it; built-ins remain
  // available.
  tree->funcs = funcs ? std::move(funcs) : std::make_shared<const FuncMap>();
  try {
    Parser parser(*tree);
    tree->root = parser.parse();
    // Runs after parse() because a definition may have become the root by then. The same counter
    // carries on through the definitions, so no two names in the tree share a number.
    numberSites(*tree->root, tree->sites);
    for (auto& [defined_name, body] : tree->defined) {
      numberSites(*body, tree->sites);
    }
  } catch (const ParseFailure& failure) {
    return Error(failure.message);
  } catch (const std::exception& e) {
    return Error("template: " + tree->name + ": " + e.what());
  }
  // From here on the tree is shared as const.
  return std::shared_ptr<const Tree>(std::move(tree));
}

}  // namespace vitae::engine
