// Token: one lexical item of a template, as the lexer hands it to the
// parser. A token's text is a view into the template source, which must
// outlive it.
#pragma once

#include <cstddef>
#include <string_view>

namespace vitae::engine {

enum class TokenKind {
  Error,  // text is the message
  Eof,
  Text,        // literal text between actions
  LeftDelim,   // "{{", possibly with a trim marker
  RightDelim,  // "}}", possibly with a trim marker
  Space,       // a run of blanks inside an action
  Identifier,  // a function name
  Field,       // ".Name"
  Variable,    // "$" or "$name"
  Dot,         // "."
  String,      // "quoted", escapes not yet interpreted
  RawString,   // `raw`
  Char,        // 'c', a character constant
  Number,      // any number literal, not yet converted
  Bool,        // true or false
  Pipe,        // |
  LeftParen,
  RightParen,
  Declare,  // :=
  Assign,   // =
  Punct,    // any other printable ASCII character, such as ","
  // Keywords.
  Block,
  Break,
  Continue,
  Define,
  Else,
  End,
  If,
  Nil,
  Range,
  Template,
  With,
};

struct Token {
  TokenKind kind = TokenKind::Eof;
  std::string_view text;
  std::size_t pos = 0;  // byte offset of the token in the source
  int line = 1;         // line of the token's start, from 1
};

// Whether `kind` is a keyword such as "if" or "end".
inline bool isKeyword(TokenKind kind) { return kind >= TokenKind::Block; }

}  // namespace vitae::engine
