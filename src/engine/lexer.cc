/*
 * Cuts a template source into tokens on demand, one for each nextToken call. The state decides
 * which scanner runs: lexText looks for the next "{{" and hands over to the action state, and
 * lexRightDelim hands back at "}}". All scanners share the window from start_ to pos_: they push
 * pos_ forward, then either emit the window as a token or ignore it, and both of these also keep
 * the line count. Trimming after an action is remembered in trim_next_text_ until lexText runs
 * again. An error ends the lexing for good.
 */
#include "engine/lexer.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace vitae::engine {
namespace {

constexpr std::string_view kLeftDelim = "{{";
constexpr std::string_view kRightDelim = "}}";
constexpr std::string_view kLeftComment = "/*";
constexpr std::string_view kRightComment = "*/";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Letters, digits and the underscore; bytes of multi-byte UTF-8 sequences
// count as letters, so that names may hold non-ASCII letters.
bool isAlphaNumeric(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || u >= 0x80;
}

// "{{- " opens an action and trims the text before it.
bool hasLeftTrimMarker(std::string_view s) {
  // The blank after the minus is required, so "{{-3}}" is the number -3 and not a trim marker.
  return s.size() >= 2 && s[0] == '-' && isSpace(s[1]);
}

// " -}}" closes an action and trims the text after it.
bool hasRightTrimMarker(std::string_view s) {
  return s.size() >= 2 && isSpace(s[0]) && s[1] == '-';
}

std::string_view trimRight(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && isSpace(s[n - 1])) --n;
  return s.substr(0, n);
}

// A character as Go's %#U shows it: U+0040 '@'.
std::string describeChar(char c) {
  char buf[32];
  // Going through unsigned char keeps a byte such as 0xE9 from being sign-extended in the "%04X"
  // output.
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 0x20 && u < 0x7f) {
    std::snprintf(buf, sizeof buf, "U+%04X '%c'", u, c);
  } else {
    std::snprintf(buf, sizeof buf, "U+%04X", u);
  }
  return buf;
}

struct Keyword {
  std::string_view word;
  TokenKind kind;
};
// lexIdentifier compares whole words with this table, so "iffy" stays an identifier. The words
// true and false are handled there separately.
constexpr Keyword kKeywords[] = {
    {"block", TokenKind::Block},
    {"break", TokenKind::Break},
    {"continue", TokenKind::Continue},
    {"define", TokenKind::Define},
    {"else", TokenKind::Else},
    {"end", TokenKind::End},
    {"if", TokenKind::If},
    {"nil", TokenKind::Nil},
    {"range", TokenKind::Range},
    {"template", TokenKind::Template},
    {"with", TokenKind::With},
};

}  // namespace

Token Lexer::nextToken() {
  switch (state_) {
    case State::Text:
      return lexText();
    case State::Action:
      return lexInsideAction();
    case State::Done:
      break;
  }
  Token eof;
  eof.kind = TokenKind::Eof;
  eof.pos = input_.size();
  eof.line = line_;
  return eof;
}

Token Lexer::emit(TokenKind kind) {
  Token t;
  t.kind = kind;
  // A view into input_, not a copy.
  t.text = input_.substr(start_, pos_ - start_);
  t.pos = start_;
  t.line = line_;
  // Counted after t.line is set, so a token that spans lines carries the line it begins on.
  line_ += static_cast<int>(std::count(t.text.begin(), t.text.end(), '\n'));
  start_ = pos_;
  return t;
}

void Lexer::ignore() {
  std::string_view skipped = input_.substr(start_, pos_ - start_);
  // Trimmed blanks and comments hold newlines too; without this count later tokens would report
  // too low a line.
  line_ += static_cast<int>(std::count(skipped.begin(), skipped.end(), '\n'));
  start_ = pos_;
}

Token Lexer::error(std::string message) {
  // The token's text is only a view, so the message has to live in the member. The Done state set
  // below means no later error can replace it.
  error_text_ = std::move(message);
  Token t;
  t.kind = TokenKind::Error;
  t.text = error_text_;
  t.pos = start_;
  t.line = line_;
  state_ = State::Done;
  return t;
}

// Text up to the next "{{", trimmed on either side as the neighbouring trim
// markers ask; then the delimiter itself.
Token Lexer::lexText() {
  for (;;) {
    // Trimming must come before the search for "{{", so that the blanks are already gone when
    // start_ marks the beginning of the text.
    if (trim_next_text_) {
      while (!atEnd() && isSpace(peek())) ++pos_;
      ignore();
      trim_next_text_ = false;
    }
    std::size_t delim = input_.find(kLeftDelim, pos_);
    if (delim == std::string_view::npos) {
      pos_ = input_.size();
      // Set before returning, so the call after the last text gives Eof. With no text left,
      // nextToken is called at once and takes its Done branch.
      state_ = State::Done;
      if (pos_ > start_) return emit(TokenKind::Text);
      return nextToken();
    }
    std::size_t text_end = delim;
    if (hasLeftTrimMarker(input_.substr(delim + kLeftDelim.size()))) {
      // Only the part from start_ on is trimmed, so text_end cannot fall before start_. For "a
      // {{- x}}" it is 1: "a" is emitted and the two blanks are ignored.
      text_end =
          start_ + trimRight(input_.substr(start_, delim - start_)).size();
    }
    if (text_end > start_) {
      // Only one token can be returned, so the text goes first and pos_ is left on "{{". The next
      // call finds the same delimiter at once, with no text before it, and goes on to
      // lexLeftDelim.
      pos_ = text_end;
      Token t = emit(TokenKind::Text);
      pos_ = delim;
      ignore();
      return t;
    }
    pos_ = delim;
    ignore();
    Token t = lexLeftDelim();
    if (t.kind != TokenKind::Eof) return t;
    // A comment was skipped: go on with the text after it.
  }
}

// At "{{": either an action opens, or a comment is skipped (then Eof is
// returned as "nothing to report" and lexing goes on as text).
Token Lexer::lexLeftDelim() {
  pos_ += kLeftDelim.size();
  bool trim = hasLeftTrimMarker(input_.substr(pos_));
  std::size_t after = pos_ + (trim ? 2 : 0);
  if (input_.substr(after).starts_with(kLeftComment)) {
    pos_ = after;
    ignore();
    Token err;
    if (!skipComment(err)) return err;
    return Token{};
  }
  // Emitted before pos_ moves past the marker, so the token's text is just "{{" and the "- " is
  // ignored.
  Token t = emit(TokenKind::LeftDelim);
  pos_ = after;
  ignore();
  paren_depth_ = 0;
  state_ = State::Action;
  return t;
}

// At "/*": skips the comment and its closing delimiter. On failure sets
// `error` and returns false.
bool Lexer::skipComment(Token& err) {
  std::size_t end = input_.find(kRightComment, pos_ + kLeftComment.size());
  if (end == std::string_view::npos) {
    err = error("unclosed comment");
    return false;
  }
  pos_ = end + kRightComment.size();
  bool trim = false;
  if (!atRightDelim(trim)) {
    err = error("comment ends before closing delimiter");
    return false;
  }
  pos_ += (trim ? 2 : 0) + kRightDelim.size();
  ignore();
  trim_next_text_ = trim;
  return true;
}

bool Lexer::atRightDelim(bool& trim) const {
  std::string_view rest = input_.substr(pos_);
  // The closing braces are part of the test, so the " -" in "x -5" is not mistaken for a trim
  // marker.
  if (hasRightTrimMarker(rest) && rest.substr(2).starts_with(kRightDelim)) {
    trim = true;
    return true;
  }
  trim = false;
  return rest.starts_with(kRightDelim);
}

Token Lexer::lexRightDelim(bool trim) {
  // The two marker characters are dropped first, so the token's text is "}}" in either form.
  if (trim) {
    pos_ += 2;
    ignore();
  }
  pos_ += kRightDelim.size();
  Token t = emit(TokenKind::RightDelim);
  trim_next_text_ = trim;
  state_ = State::Text;
  return t;
}

Token Lexer::lexInsideAction() {
  bool trim = false;
  // Tested before anything is consumed, because a blank or minus here may belong to the closing
  // delimiter. Parentheses must balance within one action; lexLeftDelim resets the count.
  if (atRightDelim(trim)) {
    if (paren_depth_ == 0) return lexRightDelim(trim);
    return error("unclosed left paren");
  }
  if (atEnd()) return error("unclosed action");
  char c = input_[pos_++];
  switch (c) {
    case '=':
      return emit(TokenKind::Assign);
    case ':':
      if (peek() != '=') return error("expected :=");
      ++pos_;
      return emit(TokenKind::Declare);
    case '|':
      return emit(TokenKind::Pipe);
    case '"':
      return lexQuote();
    case '`':
      return lexRawQuote();
    case '$':
      return lexFieldOrVariable(TokenKind::Variable);
    case '\'':
      return lexChar();
    case '(':
      ++paren_depth_;
      return emit(TokenKind::LeftParen);
    case ')':
      if (--paren_depth_ < 0) {
        return error("unexpected right paren " + describeChar(c));
      }
      return emit(TokenKind::RightParen);
    default:
      break;
  }
  if (isSpace(c)) {
    --pos_;
    return lexSpace();
  }
  // The character after the dot decides: ".5" is a number, ".Name" a field and ". " the dot alone.
  // At the end of input peek gives '\0', which is no digit.
  if (c == '.' && !(peek() >= '0' && peek() <= '9')) {
    return lexFieldOrVariable(TokenKind::Field);
  }
  // A sign always starts a number here; there are no operator tokens for plus and minus. Stepping
  // back lets scanNumber see the first character again.
  if (c == '.' || c == '+' || c == '-' || (c >= '0' && c <= '9')) {
    --pos_;
    return lexNumber();
  }
  if (isAlphaNumeric(c)) {
    --pos_;
    return lexIdentifier();
  }
  // Bytes from 0x80 up were taken as letters above, so what is left for the error is control
  // characters.
  if (c > ' ' && c < 0x7f) return emit(TokenKind::Punct);
  return error("unrecognized character in action: " + describeChar(c));
}

// A run of blanks; a single blank that belongs to " -}}" is left for the
// delimiter.
Token Lexer::lexSpace() {
  std::size_t spaces = 0;
  while (!atEnd() && isSpace(peek())) {
    ++pos_;
    ++spaces;
  }
  // Looks again from the last blank of the run. With three blanks before "-}}" the token keeps
  // two, and the third goes to the delimiter.
  std::string_view rest = input_.substr(pos_ - 1);
  if (hasRightTrimMarker(rest) && rest.substr(2).starts_with(kRightDelim)) {
    --pos_;
    if (spaces == 1) return lexInsideAction();
  }
  return emit(TokenKind::Space);
}

Token Lexer::lexQuote() {
  for (;;) {
    if (atEnd() || peek() == '\n') return error("unterminated quoted string");
    char c = input_[pos_++];
    // The character after a backslash is skipped unseen, so an escaped quote does not end the
    // string. Whether the escape is valid is left to unquote in literal.cc.
    if (c == '\\') {
      if (atEnd() || peek() == '\n') {
        return error("unterminated quoted string");
      }
      ++pos_;
    } else if (c == '"') {
      return emit(TokenKind::String);
    }
  }
}

Token Lexer::lexRawQuote() {
  std::size_t end = input_.find('`', pos_);
  if (end == std::string_view::npos) {
    return error("unterminated raw quoted string");
  }
  // Newlines are allowed inside, and emit counts them. The backquotes stay in the token's text, as
  // unquote expects.
  pos_ = end + 1;
  return emit(TokenKind::RawString);
}

Token Lexer::lexChar() {
  for (;;) {
    if (atEnd() || peek() == '\n') {
      return error("unterminated character constant");
    }
    char c = input_[pos_++];
    if (c == '\\') {
      if (atEnd() || peek() == '\n') {
        return error("unterminated character constant");
      }
      ++pos_;
    } else if (c == '\'') {
      return emit(TokenKind::Char);
    }
  }
}

// After "$" or ".": a variable or field name, or "$" or "." alone.
Token Lexer::lexFieldOrVariable(TokenKind kind) {
  // The "$" or "." is already consumed and stays in the token's text. Since a dot is a terminator,
  // ".a.b" comes out as two fields, ".a" and ".b".
  if (atTerminator()) {
    return emit(kind == TokenKind::Variable ? TokenKind::Variable
                                            : TokenKind::Dot);
  }
  while (!atEnd() && isAlphaNumeric(peek())) ++pos_;
  if (!atTerminator()) return error("bad character " + describeChar(peek()));
  return emit(kind);
}

// Says whether a name may end here. "$x:=1" passes because ":" is listed; "$x=1" is refused
// because "=" is not. A single "}" does not end a name, only "}}" does.
bool Lexer::atTerminator() const {
  if (atEnd()) return true;
  char c = peek();
  if (isSpace(c)) return true;
  switch (c) {
    case '.':
    case ',':
    case '|':
    case ':':
    case ')':
    case '(':
      return true;
    default:
      return input_.substr(pos_).starts_with(kRightDelim);
  }
}

bool Lexer::accept(std::string_view valid) {
  if (!atEnd() && valid.find(peek()) != std::string_view::npos) {
    ++pos_;
    return true;
  }
  return false;
}

void Lexer::acceptRun(std::string_view valid) {
  while (accept(valid)) {
  }
}

// Scans the longest text that looks like a number; the parser checks it.
bool Lexer::scanNumber() {
  accept("+-");
  // The length of this set later serves as a tag for the base: 11 characters mean decimal, 23
  // hexadecimal. Changing a set means changing the size tests below.
  std::string_view digits = "0123456789_";
  if (accept("0")) {
    if (accept("xX")) {
      digits = "0123456789abcdefABCDEF_";
    } else if (accept("oO")) {
      digits = "01234567_";
    } else if (accept("bB")) {
      digits = "01_";
    }
  }
  acceptRun(digits);
  if (accept(".")) acceptRun(digits);
  // Decimal numbers take an "e" exponent and hexadecimal ones "p", since "e" is itself a
  // hexadecimal digit. Octal and binary sets have other lengths and take none.
  if (digits.size() == 11 && accept("eE")) {
    accept("+-");
    acceptRun("0123456789_");
  }
  if (digits.size() == 23 && accept("pP")) {
    accept("+-");
    acceptRun("0123456789_");
  }
  accept("i");
  if (!atEnd() && isAlphaNumeric(peek())) {
    // Takes in the offending character so that the error shows it: "12ab" is reported as "12a".
    ++pos_;
    return false;
  }
  return true;
}

Token Lexer::lexNumber() {
  if (!scanNumber()) {
    return error("bad number syntax: \"" +
                 std::string(input_.substr(start_, pos_ - start_)) + "\"");
  }
  if (peek() == '+' || peek() == '-') {
    // Complex constants such as 1+2i are not supported.
    scanNumber();
    return error("bad number syntax: \"" +
                 std::string(input_.substr(start_, pos_ - start_)) + "\"");
  }
  return emit(TokenKind::Number);
}

Token Lexer::lexIdentifier() {
  while (!atEnd() && isAlphaNumeric(peek())) ++pos_;
  if (!atTerminator()) return error("bad character " + describeChar(peek()));
  std::string_view word = input_.substr(start_, pos_ - start_);
  for (const Keyword& k : kKeywords) {
    if (k.word == word) return emit(k.kind);
  }
  if (word == "true" || word == "false") return emit(TokenKind::Bool);
  return emit(TokenKind::Identifier);
}

}  // namespace vitae::engine
