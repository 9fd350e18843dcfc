// Lexer: splits a template source into tokens: literal text, the "{{" and
// "}}" delimiters (with "{{- " and " -}}" trim markers applied to the
// neighbouring text), and the words, literals and punctuation inside
// actions. Comments ({{/* ... */}}) produce no token.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/token.h"

namespace vitae::engine {

class Lexer {
 public:
  // Lexes `input`, which must outlive the lexer and its tokens.
  explicit Lexer(std::string_view input) : input_(input) {}

  // Returns the next token. After an Error or Eof token every further call
  // returns Eof.
  Token nextToken();

 private:
  enum class State { Text, Action, Done };

  Token lexText();
  Token lexLeftDelim();
  bool skipComment(Token& error);
  Token lexInsideAction();
  Token lexRightDelim(bool trim);
  Token lexSpace();
  Token lexQuote();
  Token lexRawQuote();
  Token lexChar();
  Token lexFieldOrVariable(TokenKind kind);
  Token lexNumber();
  Token lexIdentifier();

  bool atRightDelim(bool& trim) const;
  bool atTerminator() const;
  bool scanNumber();
  bool accept(std::string_view valid);
  void acceptRun(std::string_view valid);
  char peek() const { return pos_ < input_.size() ? input_[pos_] : '\0'; }
  bool atEnd() const { return pos_ >= input_.size(); }

  // Makes a token of the text from start_ to pos_ and moves start_ on.
  Token emit(TokenKind kind);
  Token error(std::string message);
  // Advances start_ to pos_ without making a token.
  void ignore();

  std::string_view input_;
  std::size_t start_ = 0;
  std::size_t pos_ = 0;
  int line_ = 1;  // line of start_
  int paren_depth_ = 0;
  bool trim_next_text_ = false;
  State state_ = State::Text;
  std::string error_text_;  // keeps an Error token's message alive
};

}  // namespace vitae::engine
