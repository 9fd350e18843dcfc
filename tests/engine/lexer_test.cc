/*
 * Drives the lexer token by token and compares what it yields with short expected strings. A
 * helper flattens the token stream into one line of words, which the tables for valid input and
 * for errors share; an error is the last word of its line, with the message as its text. Line
 * numbers and byte positions are not part of that line, so a separate test reads them straight
 * from the tokens.
 */
#include "engine/lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vitae::engine {
namespace {

// The tokens of `input` as "kind:text" words, Space tokens shown as "_".
std::string lexAll(std::string_view input) {
  // Indexed by the numeric value of TokenKind, so the order must follow the enumerators. A kind
  // added in the middle of the enum shifts the names after it, and one past the last name reads
  // outside the array.
  static const char* const kNames[] = {
      "error", "eof",   "text",     "{{",     "}}",   "_",      "ident",
      "field", "var",   "dot",      "string", "raw",  "char",   "number",
      "bool",  "pipe",  "(",        ")",      "decl", "assign", "punct",
      "block", "break", "continue", "define", "else", "end",    "if",
      "nil",   "range", "template", "with",
  };
  Lexer lexer(input);
  std::string out;
  for (;;) {
    Token t = lexer.nextToken();
    if (!out.empty()) out += ' ';
    out += kNames[static_cast<int>(t.kind)];
    // Eof and Error are the two ways out of the loop. Eof leaves before its text is appended, so
    // it shows as a bare "eof", while Error first adds its message.
    if (t.kind == TokenKind::Eof) return out;
    if (t.kind != TokenKind::Space) out += ":" + std::string(t.text);
    if (t.kind == TokenKind::Error) return out;
  }
}

TEST(LexerTest, SplitsTextAndActions) {
  struct Case {
    std::string_view input;
    std::string_view want;
  };
  // Trim markers and comments produce no tokens, but a comment still splits the text around it: a,
  // b and c arrive as three tokens. In "{{-3 -}}  x" the first dash touches the digit and belongs
  // to the number; the second trims the two spaces before x.
  const Case cases[] = {
      {"", "eof"},
      {"plain\ntext", "text:plain\ntext eof"},
      {"a{{.B}}c", "text:a {{:{{ field:.B }}:}} text:c eof"},
      {"{{.A.B $x $ . .5}}",
       "{{:{{ field:.A field:.B _ var:$x _ var:$ _ dot:. _ number:.5 }}:}} "
       "eof"},
      {"{{$x := f 1 | g}}",
       "{{:{{ var:$x _ decl::= _ ident:f _ number:1 _ pipe:| _ ident:g }}:}} "
       "eof"},
      {"{{$x = \"s\\\"\" `r`}}",
       "{{:{{ var:$x _ assign:= _ string:\"s\\\"\" _ raw:`r` }}:}} eof"},
      {"{{if true}}{{else}}{{end}}",
       "{{:{{ if:if _ bool:true }}:}} {{:{{ else:else }}:}} {{:{{ end:end "
       "}}:}} "
       "eof"},
      {"{{range $i, $e := nil}}",
       "{{:{{ range:range _ var:$i punct:, _ var:$e _ decl::= _ nil:nil }}:}} "
       "eof"},
      {"{{(f 'x')}}", "{{:{{ (:( ident:f _ char:'x' ):) }}:}} eof"},
      {"{{-3 -}}  x", "{{:{{ number:-3 }}:}} text:x eof"},
      {"a  \n{{- 1}}", "text:a {{:{{ number:1 }}:}} eof"},
      {"a{{/* c */}}b{{- /* d */ -}}  c", "text:a text:b text:c eof"},
      {"{{ 1 }}", "{{:{{ _ number:1 _ }}:}} eof"},
      {"{{.é}}", "{{:{{ field:.é }}:}} eof"},
      {"{{0x1F 1e-3 +2 0b1 1_000}}",
       "{{:{{ number:0x1F _ number:1e-3 _ number:+2 _ number:0b1 _ "
       "number:1_000 }}:}} eof"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(lexAll(c.input), c.want);
  }
}

TEST(LexerTest, ReportsErrors) {
  struct Case {
    std::string_view input;
    std::string_view want;
  };
  // Comment errors come without a leading "{{" word, since a comment is settled before a delimiter
  // token is given out. An unclosed parenthesis is noticed at the closing delimiter.
  const Case cases[] = {
      {"{{.A", "{{:{{ field:.A error:unclosed action"},
      {"{{\"ab", "{{:{{ error:unterminated quoted string"},
      {"{{\"a\nb\"}}", "{{:{{ error:unterminated quoted string"},
      {"{{`ab", "{{:{{ error:unterminated raw quoted string"},
      {"{{'a", "{{:{{ error:unterminated character constant"},
      {"{{/* x", "error:unclosed comment"},
      {"{{/* x */ 1}}", "error:comment ends before closing delimiter"},
      {"{{a:b}}", "{{:{{ ident:a error:expected :="},
      {"{{)}}", "{{:{{ error:unexpected right paren U+0029 ')'"},
      {"{{(}}", "{{:{{ (:( error:unclosed left paren"},
      {"{{.a#}}", "{{:{{ error:bad character U+0023 '#'"},
      {"{{3k}}", "{{:{{ error:bad number syntax: \"3k\""},
      {"{{1+2i}}", "{{:{{ error:bad number syntax: \"1+2i\""},
      {"{{\x01}}", "{{:{{ error:unrecognized character in action: U+0001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(lexAll(c.input), c.want);
  }
}

TEST(LexerTest, TracksLines) {
  Lexer lexer("a\nb{{\n.X\n}}\n{{`r\n`}}{{.Y}}");
  std::vector<int> lines;
  std::vector<std::size_t> positions;
  for (Token t = lexer.nextToken(); t.kind != TokenKind::Eof;
       t = lexer.nextToken()) {
    lines.push_back(t.line);
    positions.push_back(t.pos);
  }
  // text, {{, space, .X, space, }}, text, {{, raw, }}, {{, .Y, }}
  EXPECT_EQ(lines, (std::vector<int>{1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 6, 6}));
  EXPECT_EQ(positions[3], 6u);    // .X
  EXPECT_EQ(positions[11], 22u);  // .Y
}

}  // namespace
}  // namespace vitae::engine
