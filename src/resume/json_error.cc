#include "resume/json_error.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "resume/json_hex.h"
#include "resume/json_tree.h"
#include "resume/utf8.h"

namespace vitae {
namespace {

// One token as the reader tells them apart, or the reason none reads.
enum class Token {
  True,
  False,
  Null,
  Text,
  Number,
  OpenList,
  OpenObject,
  CloseList,
  CloseObject,
  Colon,
  Comma,
  End,
  Bad,
};

struct Lexed {
  Token token = Token::Bad;
  std::size_t end = 0;  // just after the token
  // Bad: what is wrong, the byte where it shows (the text's size when the
  // document ends first), and whether the token was a text or a number,
  // which the message then quotes from its start.
  std::string problem;
  std::size_t at = 0;
  bool quotes_itself = false;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

Lexed read(Token token, std::size_t end) {
  Lexed lexed;
  lexed.token = token;
  lexed.end = end;
  return lexed;
}

Lexed bad(std::string problem, std::size_t at, bool quotes_itself) {
  Lexed lexed;
  lexed.problem = std::move(problem);
  lexed.at = at;
  lexed.quotes_itself = quotes_itself;
  return lexed;
}

// What a control character in a text is told to be written as, as in
// "invalid string: control character U+000A (LF) must be escaped to
// \u000A or \n".
std::string controlProblem(unsigned char c) {
  static constexpr std::string_view kNames[] = {
      "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
      "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
      "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
      "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
  static constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string code = "00";
  code += kHex[c >> 4];
  code += kHex[c & 0xF];
  std::string problem = "invalid string: control character U+" + code + " (" +
                        std::string(kNames[c]) + ") must be escaped to \\u" +
                        code;
  // BS, HT, LF, FF and CR have a short escape besides.
  static constexpr std::string_view kShort[] = {"b", "t", "n", "", "f", "r"};
  if (c >= 0x08 && c <= 0x0D && !kShort[c - 0x08].empty()) {
    problem += " or \\" + std::string(kShort[c - 0x08]);
  }
  return problem;
}

// text: '"' (any byte but '"', '\\' and controls | escape)* '"'. Bytes
// from 0x80 up always read, as each that starts no valid sequence stands
// for U+FFFD.
Lexed lexText(std::string_view text, std::size_t start) {
  for (std::size_t i = start + 1;;) {
    if (i == text.size()) {
      return bad("invalid string: missing closing quote", i, true);
    }
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"') return read(Token::Text, i + 1);
    if (c < 0x20) return bad(controlProblem(c), i, true);
    if (c != '\\') {
      ++i;
      continue;
    }
    if (i + 1 == text.size() ||
        std::string_view("\"\\/bfnrtu").find(text[i + 1]) ==
            std::string_view::npos) {
      return bad("invalid string: forbidden character after backslash",
                 std::min(i + 1, text.size()), true);
    }
    if (text[i + 1] != 'u') {
      i += 2;
      continue;
    }
    // Surrogates need no check of their own: an unpaired one stands for
    // U+FFFD, and a pair is two escapes that each read.
    for (std::size_t k = i + 2; k < i + 6; ++k) {
      if (k == text.size() || !isHexDigit(text[k])) {
        return bad("invalid string: '\\u' must be followed by 4 hex digits", k,
                   true);
      }
    }
    i += 6;
  }
}

// number: "-"? ("0" | [1-9][0-9]*) ("." [0-9]+)? ([eE] [+-]? [0-9]+)?
Lexed lexNumber(std::string_view text, std::size_t start) {
  std::size_t i = start;
  auto digitAt = [&](std::size_t k) {
    return k < text.size() && isDigit(text[k]);
  };
  auto digits = [&] {
    while (digitAt(i)) ++i;
  };
  if (text[i] == '-') {
    ++i;
    if (!digitAt(i)) {
      return bad("invalid number; expected digit after '-'", i, true);
    }
  }
  if (text[i] == '0') {
    ++i;
  } else {
    digits();
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (!digitAt(i)) {
      return bad("invalid number; expected digit after '.'", i, true);
    }
    digits();
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      ++i;
      if (!digitAt(i)) {
        return bad("invalid number; expected digit after exponent sign", i,
                   true);
      }
    } else if (!digitAt(i)) {
      return bad("invalid number; expected '+', '-', or digit after exponent",
                 i, true);
    }
    digits();
  }
  return read(Token::Number, i);
}

Lexed lexLiteral(std::string_view text, std::size_t start,
                 std::string_view word, Token token) {
  for (std::size_t k = 1; k < word.size(); ++k) {
    std::size_t i = start + k;
    if (i == text.size() || text[i] != word[k]) {
      return bad("invalid literal", i, false);
    }
  }
  return read(token, start + word.size());
}

// The token that starts at text[start].
Lexed lex(std::string_view text, std::size_t start) {
  if (start == text.size()) return read(Token::End, start);
  switch (text[start]) {
    case '[':
      return read(Token::OpenList, start + 1);
    case ']':
      return read(Token::CloseList, start + 1);
    case '{':
      return read(Token::OpenObject, start + 1);
    case '}':
      return read(Token::CloseObject, start + 1);
    case ':':
      return read(Token::Colon, start + 1);
    case ',':
      return read(Token::Comma, start + 1);
    case 't':
      return lexLiteral(text, start, "true", Token::True);
    case 'f':
      return lexLiteral(text, start, "false", Token::False);
    case 'n':
      return lexLiteral(text, start, "null", Token::Null);
    case '"':
      return lexText(text, start);
    default:
      if (text[start] == '-' || isDigit(text[start])) {
        return lexNumber(text, start);
      }
      return bad("invalid literal", start, false);
  }
}

std::string_view tokenName(Token token) {
  switch (token) {
    case Token::True:
      return "true literal";
    case Token::False:
      return "false literal";
    case Token::Null:
      return "null literal";
    case Token::Text:
      return "string literal";
    case Token::Number:
      return "number literal";
    case Token::OpenList:
      return "'['";
    case Token::OpenObject:
      return "'{'";
    case Token::CloseList:
      return "']'";
    case Token::CloseObject:
      return "'}'";
    case Token::Colon:
      return "':'";
    case Token::Comma:
      return "','";
    case Token::End:
      return "end of input";
    case Token::Bad:
      break;
  }
  return "<parse error>";
}

// What a place names in messages, and what it wants.
struct PlaceWords {
  std::string_view context;
  std::string_view wanted;
};

PlaceWords wordsOf(JsonPlace place) {
  switch (place) {
    case JsonPlace::Value:
      return {"value", "'[', '{', or a literal"};
    case JsonPlace::End:
      return {"value", "end of input"};
    case JsonPlace::ObjectKey:
      return {"object key", "string literal"};
    case JsonPlace::ObjectSeparator:
      return {"object separator", "':'"};
    case JsonPlace::ListNext:
      return {"array", "']'"};
    case JsonPlace::ObjectNext:
      return {"object", "'}'"};
  }
  return {"value", ""};
}

bool isHighSurrogate(unsigned c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(unsigned c) { return c >= 0xDC00 && c <= 0xDFFF; }

// What was read of text[from, to) as a message quotes it: where it starts
// with a text, an escape of a surrogate that has no partner reads as the
// escape of U+FFFD it stands for.
std::string readSoFar(std::string_view text, std::size_t from, std::size_t to) {
  std::string read(text.substr(from, to - from));
  if (!read.starts_with('"')) return read;
  for (std::size_t i = 1; i < read.size() && read[i] != '"';) {
    if (read[i] != '\\') {
      ++i;
      continue;
    }
    std::optional<unsigned> code;
    if (i + 1 < read.size() && read[i + 1] == 'u') code = hex4(read, i + 2);
    if (!code) {
      i += 2;
      continue;
    }
    if (isHighSurrogate(*code) && read.compare(i + 6, 2, "\\u") == 0) {
      std::optional<unsigned> low = hex4(read, i + 8);
      if (low && isLowSurrogate(*low)) {
        i += 12;
        continue;
      }
    }
    if (isHighSurrogate(*code) || isLowSurrogate(*code)) {
      read.replace(i + 2, 4, "fffd");
    }
    i += 6;
  }
  return read;
}

Error errorAt(std::string_view text, std::size_t at, std::string_view what) {
  at = std::min(at, text.size());
  std::size_t line = 1 + std::count(text.begin(), text.begin() + at, '\n');
  std::size_t line_start = 0;
  if (at > 0) {
    std::size_t newline = text.rfind('\n', at - 1);
    if (newline != std::string_view::npos) line_start = newline + 1;
  }
  return Error("parse error at line " + std::to_string(line) + ", column " +
               std::to_string(at - line_start + 1) + ": " + printable(what));
}

// What is wrong with the document as a whole, if anything is, whatever
// else may be wrong within it.
std::optional<Error> documentError(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) {
    return errorAt(text, 0, "unexpected byte order mark");
  }
  if (std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
    return errorAt(text, nul, "unexpected NUL byte");
  }
  // A first character from U+F000 to U+FFFF (among them the U+FFFD that
  // stands for a first byte that starts no valid sequence) is quoted whole.
  if (text.empty()) return std::nullopt;
  std::size_t first = utf8Length(text, 0);
  if (first == 0 || (first == 3 && text[0] == '\xEF')) {
    std::string_view quoted =
        first == 0 ? kReplacementCharacter : text.substr(0, 3);
    return errorAt(text, 0,
                   "syntax error while parsing value - invalid literal; "
                   "last read: '" +
                       std::string(quoted) + "'");
  }
  return std::nullopt;
}

}  // namespace

Error jsonSyntaxError(std::string_view text, std::size_t at, JsonPlace place,
                      std::size_t last_token) {
  if (std::optional<Error> whole = documentError(text)) return *whole;
  while (at < text.size() &&
         std::string_view(" \t\n\r").find(text[at]) != std::string_view::npos) {
    ++at;
  }
  Lexed lexed = lex(text, at);
  PlaceWords words = wordsOf(place);
  std::string what =
      "syntax error while parsing " + std::string(words.context) + " - ";
  if (lexed.token != Token::Bad) {
    what += "unexpected " + std::string(tokenName(lexed.token)) +
            "; expected " + std::string(words.wanted);
    return errorAt(text, lexed.token == Token::End ? at : lexed.end - 1, what);
  }
  std::size_t from = lexed.quotes_itself ? at : last_token;
  what += std::string(lexed.problem) + "; last read: '" +
          readSoFar(text, from, std::min(lexed.at + 1, text.size())) + "'";
  if (place != JsonPlace::Value) {
    what += "; expected " + std::string(words.wanted);
  }
  return errorAt(text, lexed.at, what);
}

Error jsonDepthError(std::string_view text, std::size_t at) {
  if (std::optional<Error> whole = documentError(text)) return *whole;
  return errorAt(
      text, at,
      "exceeded maximum nesting depth of " + std::to_string(kMaxJsonDepth));
}

Error jsonOverflowError(std::string_view text, std::size_t at,
                        std::size_t length) {
  if (std::optional<Error> whole = documentError(text)) return *whole;
  return errorAt(
      text, at,
      "number overflow parsing '" + std::string(text.substr(at, length)) + "'");
}

}  // namespace vitae
