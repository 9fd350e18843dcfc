/*
 * Splits Lout source into tokens, checks that braces pair up, then walks the tokens against a
 * fixed prologue held in constant tables and a loosely checked body. tokenize() has to run first,
 * because checkBraces() and StructureChecker both read its tokens, and all three append to one
 * shared problem list. A mismatch in the prologue throws Stop, which ends the structural walk
 * before the body; the body walk notes its problems and goes on. checkLout() sorts the list by
 * line at the end, since the passes fill it one after another.
 */
#include "lout_checker.h"

#include <algorithm>
#include <set>
#include <span>
#include <utility>

namespace vitae {
namespace {

struct Token {
  enum class Kind { Word, Symbol, String, Open, Close, Operator };
  Kind kind;
  std::string text;
  int line;
};

struct Problem {
  int line;
  std::string what;
};

using Problems = std::vector<Problem>;

bool isOperatorChar(char c) { return c == '/' || c == '|' || c == '&'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool endsWord(char c) {
  return isSpace(c) || isOperatorChar(c) || c == '{' || c == '}' || c == '"' ||
         c == '#';
}
// Digits are left out, so "@ab" is a symbol but "@a1" is a word holding an "@".
bool isLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '@' ||
         c == '_';
}

// A word that starts with "@" and holds only letters is a symbol to Lout.
Token::Kind wordKind(const std::string& word) {
  // A lone "@" stays a word, which body() then reports as unquoted.
  if (word.size() > 1 && word[0] == '@' &&
      std::all_of(word.begin(), word.end(), isLetter)) {
    return Token::Kind::Symbol;
  }
  return Token::Kind::Word;
}

// Splits `text` into tokens. Reports strings left open at the end of their
// line and operator characters outside quotes (a lone "//" is left to the
// structural checks, since the prologue has one).
std::vector<Token> tokenize(std::string_view text, Problems& problems) {
  std::vector<Token> tokens;
  int line = 1;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (isSpace(c)) {
      ++i;
    } else if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '{' || c == '}') {
      tokens.push_back({c == '{' ? Token::Kind::Open : Token::Kind::Close,
                        std::string(1, c), line});
      ++i;
    } else if (c == '"') {
      size_t start = i++;
      while (i < text.size() && text[i] != '"' && text[i] != '\n') {
        // A backslash takes the next character along, so \" does not end the string; the bound
        // keeps the step within the text.
        i += (text[i] == '\\' && i + 1 < text.size()) ? 2 : 1;
      }
      // A bare line break ends the scan too and is left for the main loop to count. Whatever the
      // open string took in, such as a closing brace, no longer reaches checkBraces().
      if (i >= text.size() || text[i] != '"') {
        problems.push_back({line, "unterminated string"});
      } else {
        ++i;
      }
      tokens.push_back({Token::Kind::String,
                        std::string(text.substr(start, i - start)), line});
    } else if (isOperatorChar(c)) {
      size_t start = i;
      while (i < text.size() && isOperatorChar(text[i])) ++i;
      std::string op(text.substr(start, i - start));
      // A run of operator characters is one token and at most one problem: "/|" is reported once,
      // and so is "///", because just the exact "//" passes.
      if (op != "//") {
        problems.push_back({line, "unquoted \"" + op + "\""});
      }
      tokens.push_back({Token::Kind::Operator, op, line});
    } else {
      size_t start = i;
      while (i < text.size() && !endsWord(text[i])) ++i;
      std::string word(text.substr(start, i - start));
      tokens.push_back({wordKind(word), word, line});
    }
  }
  return tokens;
}

// Keeps a stack of opening lines. Each "}" takes off the newest, so what is left at the end are
// the braces without a partner. A brace inside quotes does not count, being part of a String
// token.
void checkBraces(const std::vector<Token>& tokens, Problems& problems) {
  std::vector<int> open_lines;
  for (const Token& token : tokens) {
    if (token.kind == Token::Kind::Open) {
      open_lines.push_back(token.line);
    } else if (token.kind == Token::Kind::Close) {
      if (open_lines.empty()) {
        problems.push_back({token.line, "\"}\" closes nothing"});
      } else {
        open_lines.pop_back();
      }
    }
  }
  for (int line : open_lines) {
    problems.push_back({line, "\"{\" is never closed"});
  }
}

struct Option {
  std::string_view name;
  std::string_view value;  // kFooter: the running footer
};
// A marker, not a value to compare with: options() hands such a group to footer(), because its
// name and address differ from document to document.
constexpr std::string_view kFooter = "<footer>";

constexpr std::string_view kPackages[] = {"langdefs", "bsf", "dsf", "docf",
                                          "tbl"};
// Values in these tables are spelled as groupAt() returns them, with one blank between tokens. A
// value spaced in any other way would never match. The order of the entries is the order the
// document must follow.
constexpr Option kBasicSetup[] = {
    {"@InitialFont", "Times Base 11p"},
    {"@ListOuterGap", "0c"},
    {"@ParaGap", "1.0vx"},
    {"@ListIndent", "2f"},
};
constexpr Option kDocumentSetup[] = {
    {"@PageType", "Letter"},      {"@TopMargin", "1.50c"},
    {"@OddLeftMargin", "2.00c"},  {"@OddRightMargin", "2.00c"},
    {"@EvenLeftMargin", "2.00c"}, {"@EvenRightMargin", "2.00c"},
    {"@FootMargin", "1.0c"},      {"@StartEvenFoot", kFooter},
    {"@StartOddFoot", kFooter},   {"@EvenFoot", kFooter},
    {"@OddFoot", kFooter},        {"@OddTop", "@Null"},
    {"@EvenTop", "@Null"},
};
constexpr Option kDocument[] = {
    {"@ColumnNumber", "1"},     {"@PageOrientation", "Portrait"},
    {"@PageHeaders", "Simple"}, {"@InitialLanguage", "English"},
    {"@OptimizePages", "No"},
};

// The symbol definitions: name and body.
constexpr Option kResumeSymbols[] = {
    {"@Name",
     "@Center { Helvetica Bold 14p } @Font { { cragged nohyphen } @Break { @Val } }"},
    {"@Location", "@Center { Helvetica Base 11p } @Font { @Val }"},
    {"@JobTitle", "{ Helvetica Bold 12p } @Font { @Val }"},
    {"@SubTitle", "{ Helvetica Bold 12p } @Font { @Val }"},
    {"@Company", "{ Helvetica Bold 12p } @Font { @Val }"},
    {"@CompanyLoc", "{ Helvetica Base 11p } @Font { @Val }"},
    {"@CoDate", "{ Helvetica Bold 11p } @Font { @Val }"},
    {"@Position", "{ Times Base 12p } @Font { @B { Role: } @I { @Val } }"},
    {"@PosDate", "{ Times Base 10p } @Font { @Val }"},
};
// The @Name here has no @Center, so a document checked as the wrong kind already fails at its
// first definition.
constexpr Option kReferenceSymbols[] = {
    {"@Name", "{ Helvetica Bold 14p } @Font { { cragged nohyphen } @Break { @Val } }"},
    {"@Location", "{ Helvetica Base 11p } @Font { @Val }"},
    {"@JobTitle", "{ Helvetica Bold 12p } @Font { @Val }"},
    {"@SubTitle", "{ Helvetica Bold 12p } @Font { @Val }"},
    {"@Rfrnc", "{ Times Base 12p } @Font { @I { @Val } }"},
    {"@RDate", "@Right { Times Base 12p } @Font { @I { @Val } }"},
};

// Symbols of Lout's document packages that the bodies may use.
constexpr std::string_view kBodySymbols[] = {
    "@DP",      "@LP",         "@PP",       "@FullWidthRule",
    "@Center",  "@Right",      "@Display",  "@OneRow",
    "@HExpand", "@BulletList", "@ListItem", "@EndList",
};

// Thrown to abandon the prologue at its first problem.
struct Stop {};

// Walks the token list through the prologue and then the body.
class StructureChecker {
 public:
  // Keeps references, so the tokens and the problem list must outlive the checker. `last_line`
  // serves as the position of problems found after the tokens have run out.
  StructureChecker(const std::vector<Token>& tokens, int last_line,
                   Problems& problems)
      : tokens_(tokens), last_line_(last_line), problems_(problems) {}

  void check(LoutDocument document) {
    std::span<const Option> symbols =
        document == LoutDocument::Resume
            ? std::span<const Option>(kResumeSymbols)
            : std::span<const Option>(kReferenceSymbols);
    try {
      prologue(symbols);
    } catch (const Stop&) {
      return;
    }
    // The body may use the symbols the prologue has just defined and those of the packages.
    // Symbols that occur in the prologue alone, such as @PageNum, stay unknown here.
    for (const Option& symbol : symbols) {
      known_.insert(std::string(symbol.name));
    }
    for (std::string_view symbol : kBodySymbols) {
      known_.insert(std::string(symbol));
    }
    body();
  }

 private:
  int line() const {
    return pos_ < tokens_.size() ? tokens_[pos_].line : last_line_;
  }
  std::string found() const {
    return pos_ < tokens_.size() ? tokens_[pos_].text : "the end";
  }
  [[noreturn]] void fail(std::string what) { failAt(line(), std::move(what)); }
  [[noreturn]] void failAt(int at, std::string what) {
    problems_.push_back({at, std::move(what)});
    throw Stop{};
  }
  // Steps over the next token if its text matches and throws otherwise, so a caller that gets
  // control back stands just past it.
  void expect(std::string_view text) {
    if (pos_ >= tokens_.size() || tokens_[pos_].text != text ||
        tokens_[pos_].kind == Token::Kind::String) {
      fail("expected " + std::string(text) + ", found " + found());
    }
    ++pos_;
  }
  // Reads a braced group and returns its tokens joined by single blanks;
  // sets `at` to the line where the group opens.
  std::string groupAt(int& at) {
    // Taken before expect() moves on. Callers report a wrong group through failAt() with this
    // line, as line() by then points behind the group.
    at = line();
    expect("{");
    std::string text;
    int depth = 1;
    while (pos_ < tokens_.size()) {
      const Token& token = tokens_[pos_++];
      if (token.kind == Token::Kind::Open) ++depth;
      // The outer braces are dropped and the inner ones kept: "{ { a b } @Break { @Val } }" gives
      // "{ a b } @Break { @Val }".
      if (token.kind == Token::Kind::Close && --depth == 0) return text;
      if (!text.empty()) text += ' ';
      text += token.text;
    }
    fail("group never closed");
  }

  // Matches everything up to "@Begin" in one fixed order and leaves `pos_` at the first token of
  // the body, where body() takes over.
  void prologue(std::span<const Option> symbols) {
    for (std::string_view package : kPackages) {
      expect("@SysInclude");
      std::string name = groupAt(at_);
      if (name != package) {
        failAt(at_, "package " + name + " where " + std::string(package) +
                        " belongs");
      }
    }
    setup("@BasicSetup", kBasicSetup);
    setup("@DocumentSetup", kDocumentSetup);
    expect("@Use");
    expect("{");
    expect("@OrdinarySetup");
    expect("}");
    expect("@SysDatabase");
    expect("@FontDef");
    if (groupAt(at_) != "fontdefs") failAt(at_, "@FontDef is not fontdefs");
    expect("@SysDatabase");
    expect("@RefStyle");
    if (groupAt(at_) != "refstyle") failAt(at_, "@RefStyle is not refstyle");
    for (const Option& symbol : symbols) {
      expect("def");
      expect(symbol.name);
      expect("right");
      expect("@Val");
      if (std::string body = groupAt(at_); body != symbol.value) {
        failAt(at_,
               std::string(symbol.name) + " is defined as { " + body + " }");
      }
    }
    expect("@Document");
    options(kDocument);
    expect("//");
    expect("@Text");
    expect("@Begin");
  }

  // The closing "}" is expected right after the last listed option, so an extra option is a
  // mismatch just like a missing one.
  void setup(std::string_view name, std::span<const Option> wanted) {
    expect("@Use");
    expect("{");
    expect(name);
    options(wanted);
    expect("}");
  }

  void options(std::span<const Option> wanted) {
    for (const Option& option : wanted) {
      expect(option.name);
      std::string value = groupAt(at_);
      if (option.value == kFooter) {
        footer(at_, value);
      } else if (value != option.value) {
        failAt(at_, std::string(option.name) + " is { " + value + " }, not { " +
                        std::string(option.value) + " }");
      }
    }
  }

  // A running footer: name, centred e-mail address and page number in
  // dark grey; all footers of a document are the same.
  void footer(int at, const std::string& value) {
    constexpr std::string_view kHead =
        "darkgray @Color { Helvetica Bold 9p } @Font { ";
    constexpr std::string_view kTail = " } @Right { Page @PageNum } }";
    // Neither fixed end holds "@Center", so finding it means that there is text between them and
    // the subtraction below cannot wrap around.
    bool shaped = value.starts_with(kHead) && value.ends_with(kTail) &&
                  value.find(" @Center { ") != std::string::npos;
    if (shaped) {
      std::string middle = value.substr(
          kHead.size(), value.size() - kHead.size() - kTail.size());
      std::string name = middle.substr(0, middle.find("@Center {"));
      std::string email = middle.substr(middle.find("@Center {") + 9);
      shaped = name.find_first_of("{}") == std::string::npos &&
               email.find_first_of("{}") == std::string::npos;
    }
    if (!shaped) {
      failAt(at, "footer is { " + value + " }");
    }
    // The first footer is the pattern for the rest; an empty `footer_` means that none was read
    // yet.
    if (!footer_.empty() && value != footer_) failAt(at, "footers differ");
    footer_ = value;
  }

  // The body: known symbols only, lists well formed, and "@End @Text"
  // closing the document with nothing after it.
  void body() {
    bool in_list = false;
    while (pos_ < tokens_.size()) {
      const Token& token = tokens_[pos_++];
      // tokenize() lets "//" pass for the prologue's sake, so the body has to report it here.
      if (token.kind == Token::Kind::Operator && token.text == "//") {
        problems_.push_back({token.line, "unquoted \"//\""});
      }
      if (token.kind == Token::Kind::Word &&
          token.text.find('@') != std::string::npos) {
        problems_.push_back({token.line, "unquoted \"@\" in " + token.text});
      }
      if (token.kind != Token::Kind::Symbol) continue;
      if (token.text == "@End") {
        end(token);
        return;
      }
      if (!known_.contains(token.text)) {
        problems_.push_back({token.line, "unknown symbol " + token.text});
      } else if (token.text == "@BulletList") {
        if (in_list) problems_.push_back({token.line, "nested @BulletList"});
        // Lists are a flag, not a depth: after a nested @BulletList a single @EndList closes both.
        in_list = true;
      } else if (token.text == "@ListItem" && !in_list) {
        problems_.push_back({token.line, "@ListItem outside a list"});
      } else if (token.text == "@EndList") {
        if (!in_list)
          problems_.push_back({token.line, "@EndList without list"});
        in_list = false;
      }
    }
    problems_.push_back({last_line_, "missing @End @Text"});
  }

  // Called with `pos_` just past "@End". Of the tokens that follow "@Text" just the first is
  // reported.
  void end(const Token& at) {
    if (pos_ >= tokens_.size() || tokens_[pos_].text != "@Text") {
      problems_.push_back({at.line, "@End without @Text"});
      return;
    }
    ++pos_;
    if (pos_ < tokens_.size()) {
      problems_.push_back({tokens_[pos_].line, "text after @End @Text"});
    }
  }

  const std::vector<Token>& tokens_;
  int last_line_;
  Problems& problems_;
  size_t pos_ = 0;
  int at_ = 0;  // where the group read last opens
  std::string footer_;
  std::set<std::string, std::less<>> known_;
};

}  // namespace

std::vector<std::string> checkLout(std::string_view text,
                                   LoutDocument document) {
  Problems problems;
  std::vector<Token> tokens = tokenize(text, problems);
  checkBraces(tokens, problems);
  // A text that ends in a line break gets the number after its last line: 146 breaks give 147.
  int last_line =
      1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  StructureChecker(tokens, last_line, problems).check(document);
  if (!text.ends_with('\n')) {
    problems.push_back({last_line, "no line break at the end"});
  }
  // Stable, so problems on the same line keep the order of the passes: lexical, then braces, then
  // structure.
  std::stable_sort(
      problems.begin(), problems.end(),
      [](const Problem& a, const Problem& b) { return a.line < b.line; });
  std::vector<std::string> lines;
  for (const Problem& problem : problems) {
    lines.push_back("line " + std::to_string(problem.line) + ": " +
                    problem.what);
  }
  return lines;
}

}  // namespace vitae
