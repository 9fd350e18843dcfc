#include "output/escapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>

#include "engine/literal.h"
#include "output/kinds.h"

namespace vitae {
namespace {

struct Case {
  std::string (*escape)(std::string_view, Unprintables*);
  std::string_view input;
  std::string_view want;
};

// Passes null for the report, so these rows also show that an escape works without one.
void expectAll(std::span<const Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(c.escape(c.input, nullptr), c.want);
  }
}

TEST(EscapesTest, MarkupEscapesQuoteOnlyTheirFewCharacters) {
  const Case cases[] = {
      {&escapeLoutMarkup, "a/b@c", "a\"/\"b\"@\"c"},
      {&escapeLoutMarkup, "R&D | Labs", "R\"&\"D \"|\" Labs"},
      {&escapeLoutMarkup, "\"quoted\" stays", "\"quoted\" stays"},
      {&escapeLoutMarkup, "", ""},
      // Lout reads Latin-1: what lies beyond ASCII is transcoded.
      {&escapeLoutMarkup, "Zoë @ Köln", "Zo\xeb \"@\" K\xf6ln"},
      {&escapeLoutMarkup, "Łódź – @",
       "{{{@CurrFamily}CE @CurrFace} @Font {@Char Lslash}}\xf3"
       "d"
       "{{{@CurrFamily}CE @CurrFace} @Font {@Char zacute}} {@Char endash} "
       "\"@\""},
      // Mark-up written in a field keeps every ASCII character.
      {&transcodeLoutMarkup, "@B { x } a/b | c & \"d\"\n@LP",
       "@B { x } a/b | c & \"d\"\n@LP"},
      {&transcodeLoutMarkup, "@B { Łukasz } José 北",
       "@B { {{{@CurrFamily}CE @CurrFace} @Font {@Char Lslash}}ukasz } "
       "Jos\xe9 ?"},
      {&transcodeLoutMarkup, "", ""},
      {&escapeTypstMarkup, "$5 @home", "\\$5 \\@home"},
      {&escapeTypstMarkup, "\\$ already", "\\\\$ already"},
      {&escapeTypstMarkup, "#set *bold* _it_ /", "#set *bold* _it_ /"},
      {&escapeTypstMarkup, "", ""},
      {&escapeNothing, "<b>*a* & _b_</b> $@/", "<b>*a* & _b_</b> $@/"},
      {&escapeNothing, "", ""},
  };
  expectAll(cases);
}

TEST(EscapesTest, TypstTextEscapesWhatActsWhereItStands) {
  const Case cases[] = {
      {&escapeTypstText, "a/b@c", "a/b\\@c"},
      {&escapeTypstText, "$5 @home", "\\$5 \\@home"},
      {&escapeTypstText, "C# 5* <1% [x] ~ `grep` snake_case back\\slash",
       "C\\# 5\\* \\<1% \\[x\\] \\~ \\`grep\\` snake\\_case back\\\\slash"},
      // Slashes, hyphens and full stops only where they would act.
      {&escapeTypstText, "Ruby/Rails // CSS /* x",
       "Ruby/Rails \\// CSS \\/\\* x"},
      {&escapeTypstText, "see https://example.com/a#b",
       "see https:\\//example.com/a\\#b"},
      // A text that is one web address stays a link.
      {&escapeTypstText, "https://example.com/a#b_[c]\"d\"",
       "#{link(\"https://example.com/a#b_[c]\\\"d\\\"\")}"},
      {&escapeTypstText, "http://", "http:\\//"},
      {&escapeTypstText, "a-b a--b a---b -?x -5 (-5 x-5 555-0142",
       "a-b a\\--b a\\-\\--b \\-?x \\-5 (\\-5 x-5 555-0142"},
      {&escapeTypstText, "3.5 and... v1.2", "3.5 and\\.\\.. v1.2"},
      // List, heading and term marks at the start, even after blanks.
      {&escapeTypstText, "- item", "\\- item"},
      {&escapeTypstText, "  + item", "  \\+ item"},
      {&escapeTypstText, "= Head = x", "\\= Head = x"},
      {&escapeTypstText, "/ Term: x", "\\/ Term: x"},
      {&escapeTypstText, "12. twelfth 3. x", "12\\. twelfth 3. x"},
      // Quotes stay for Typst to curl; control characters become blanks.
      {&escapeTypstText, "\"it's\"", "\"it's\""},
      {&escapeTypstText, "a\nb\tc\x01 d\xc2\x85 e ©", "a b c  d  e ©"},
      {&escapeTypstText, "José 北京 🚀", "José 北京 🚀"},
      {&escapeTypstText, "", ""},
  };
  expectAll(cases);
}

TEST(EscapesTest, TypstStringEscapesBackslashAndQuote) {
  // Inside a string literal $, # and @ mean nothing, so they stay. The backslash must be doubled
  // as well as the quote: the two characters \" become four, \\\", and cannot end the string
  // early.
  const Case cases[] = {
      {&escapeTypstString, "", ""},
      {&escapeTypstString, "Noto Sans", "Noto Sans"},
      {&escapeTypstString, "a\"b", "a\\\"b"},
      {&escapeTypstString, "a\\b", "a\\\\b"},
      {&escapeTypstString, "\\\"", "\\\\\\\""},
      {&escapeTypstString, "x\"); #eval(\"1", "x\\\"); #eval(\\\"1"},
      {&escapeTypstString, "Schöne Schrift $ # @", "Schöne Schrift $ # @"},
  };
  expectAll(cases);
}

TEST(EscapesTest, HtmlTextEscapesTheFiveCharacters) {
  // An ampersand is escaped even where it begins an entity, so the reader sees the text as typed.
  // Newline and tab survive here, unlike in Typst text; other control characters become one blank
  // each, the two-byte \xc2\x9f included.
  const Case cases[] = {
      {&escapeHtmlText, "<script>alert('x')</script>",
       "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
      {&escapeHtmlText, "R&D \"at\" AT&T <1%",
       "R&amp;D &quot;at&quot; AT&amp;T &lt;1%"},
      {&escapeHtmlText, "&amp; stays as written", "&amp;amp; stays as written"},
      {&escapeHtmlText, "a\nb\tc\x01 d\x7f\xc2\x9f e ©", "a\nb\tc  d   e ©"},
      {&escapeHtmlText, "*a* # $ / Zoë 🚀", "*a* # $ / Zoë 🚀"},
  };
  expectAll(cases);
}

TEST(EscapesTest, HtmlLinkKeepsOnlyLinksThatRunNoCode) {
  // A colon marks a scheme only before the first slash, question mark or hash, so
  // "example.com/a:b" passes. Browsers drop tabs and newlines inside an address, so
  // "Java\tScr\nipt:" must be recognised as javascript. An address without a scheme is kept as it
  // is; none is added here.
  const Case cases[] = {
      {&escapeHtmlLink, "https://example.com/a?b=1&c=\"2\"",
       "https://example.com/a?b=1&amp;c=&quot;2&quot;"},
      {&escapeHtmlLink, "  HTTP://x.y/ ", "HTTP://x.y/"},
      {&escapeHtmlLink, "mailto:ann@example.com", "mailto:ann@example.com"},
      {&escapeHtmlLink, "example.com/a:b", "example.com/a:b"},
      {&escapeHtmlLink, "/path?x=a:b#c:d", "/path?x=a:b#c:d"},
      {&escapeHtmlLink, "javascript:alert(1)", ""},
      {&escapeHtmlLink, " Java\tScr\nipt:alert(1)", ""},
      {&escapeHtmlLink, "\x01javascript:alert(1)", ""},
      {&escapeHtmlLink, "data:text/html,<script>", ""},
      {&escapeHtmlLink, "", ""},
  };
  expectAll(cases);
}

TEST(EscapesTest, MarkdownTextEscapesWhatActs) {
  // Marks that act only at the start of a line are escaped only there: "1. one 2. two" changes its
  // first full stop alone. Leading blanks are dropped, and each newline becomes a blank, so the
  // text cannot open a new paragraph.
  const Case cases[] = {
      {&escapeMarkdownText, "C# *a* _b_ `c` [d](e) <1% & | ~ \\",
       "C\\# \\*a\\* \\_b\\_ \\`c\\` \\[d\\](e) \\<1% \\& \\| \\~ \\\\"},
      {&escapeMarkdownText, "- item", "\\- item"},
      {&escapeMarkdownText, "   + item", "\\+ item"},
      {&escapeMarkdownText, "===", "\\==="},
      {&escapeMarkdownText, "1. one 2. two", "1\\. one 2. two"},
      {&escapeMarkdownText, "2019) x", "2019\\) x"},
      {&escapeMarkdownText, "a-b 3.5 $5 \"q\" https://x.y/a",
       "a-b 3.5 $5 \"q\" https://x.y/a"},
      {&escapeMarkdownText, "a\n\nb\tc", "a  b c"},
  };
  expectAll(cases);
}

TEST(EscapesTest, LoutTextQuotesSpecialsAndTranscodesToLatin1) {
  const Case cases[] = {
      {&escapeLoutText, "a/b@c", "a\"/\"b\"@\"c"},
      {&escapeLoutText, "R&D | {x} # ^ ~",
       "R\"&\"D \"|\" \"{\"x\"}\" \"#\" \"^\" \"~\""},
      {&escapeLoutText, "\"q\" back\\slash",
       "\"\\\"\"q\"\\\"\" back\"\\\\\"slash"},
      {&escapeLoutText, "a-b a--b a---b", "a-b a-\"-\"b a-\"-\"\"-\"b"},
      {&escapeLoutText, "a... ''b'' ,,c 1.5",
       "a.\".\"\".\" '\"'\"b'\"'\" ,\",\"c 1.5"},
      {&escapeLoutText, "`grep`", "{@Char grave}grep{@Char grave}"},
      {&escapeLoutText, "José Zoë ÿ", "Jos\xe9 Zo\xeb \xff"},
      {&escapeLoutText, "a\xc2\xa0 b", "a~ b"},
      {&escapeLoutText, "¨¯´¸ soft\xc2\xad hyphen",
       "{@Char dieresis}{@Char macron}{@Char acute}{@Char cedilla} soft "
       "hyphen"},
      {&escapeLoutText, "don’t “x” – — • …",
       "don{@Char quoteright}t {@Char quotedblleft}x{@Char quotedblright} "
       "{@Char endash} {@Char emdash} {@Char bullet} {@Char ellipsis}"},
      {&escapeLoutText, "Łukasz Žižek",
       "{{{@CurrFamily}CE @CurrFace} @Font {@Char Lslash}}ukasz "
       "{{{@CurrFamily}CE @CurrFace} @Font {@Char Zcaron}}i"
       "{{{@CurrFamily}CE @CurrFace} @Font {@Char zcaron}}ek"},
      {&escapeLoutText, "ő ů Ű ţ",
       "{{{@CurrFamily}CE @CurrFace} @Font {@Char ohungarumlaut}} "
       "{{{@CurrFamily}CE @CurrFace} @Font {@Char uring}} "
       "{{{@CurrFamily}CE @CurrFace} @Font {@Char Uhungarumlaut}} "
       "{{{@CurrFamily}CE @CurrFace} @Font {@Char tcommaaccent}}"},
      {&escapeLoutText, "ė Ț ğ ņ",
       "{{{@CurrFamily}CE @CurrFace} @Font {@Char edotaccent}} "
       "{{{@CurrFamily}CE @CurrFace} @Font {@Char uni021A}} "
       "{{{@CurrFamily}CE @CurrFace} @Font {@Char gbreve}} "
       "{{{@CurrFamily}CE @CurrFace} @Font {@Char ncommaaccent}}"},
      {&escapeLoutText, "北京 🚀", "?? ?"},
      {&escapeLoutText, "€5 ₹5", "{@Char Euro}5 ?5"},
      {&escapeLoutText,
       "a\nb\x01"
       "c\xc2\x85"
       "d",
       "a b c d"},
      {&escapeLoutText, "bad \xff byte", "bad ? byte"},
      {&escapeLoutText, "cut \xe5\x8c", "cut ??"},
      {&escapeLoutText, "α ≤ → ∞ ™",
       "{@Sym alpha} {@Sym lessequal} {@Sym arrowright} {@Sym infinity} "
       "{@Sym trademarkserif}"},
  };
  expectAll(cases);
}

TEST(EscapesTest, LoutNeedsLatin2ForItsLettersHoweverWritten) {
  struct Case {
    std::string_view text;
    bool want;
  };
  const Case cases[] = {
      {"", false},
      {"José Zoë – α", false},
      {"Łukasz", true},
      {"ő", true},
      {"Šėmė", true},
      {"ė ț", true},
      {"Ș", true},
      {"Ģirts", true},
      {"İlker", true},
      {R"({"name": "\u011f"})", true},
      {R"({"name": "\u0141ukasz"})", true},
      {R"({"name": "\u017e"})", true},
      {R"({"name": "\u00e9 \u01"})", false},
      {R"({"name": "\uZZZZ"})", false},
      {R"(\\u0141 cut \u014)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(loutNeedsLatin2(c.text), c.want);
  }
}

// Lout reads no line over 4095 bytes: a long text comes out on lines of
// about 1000 bytes, broken only where it had a blank, so that it reads as
// the same words; a short one, or one without a blank, stays on its line.
TEST(EscapesTest, LoutTextBreaksLongTextsIntoLinesAtBlanks) {
  auto times = [](std::string_view piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += piece;
    return out;
  };
  struct Case {
    std::string name;
    std::string text;
    bool broken;  // whether the escape writes more than one line
  };
  const Case cases[] = {
      {"short", times("word ", 200), false},
      {"long", times("word ", 700), true},
      {"no blank", std::string(3000, 'a'), false},
      {"Latin-2 letters", times("ż ", 300), true},
      {"after a brace", times("{x} ", 400), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = escapeLoutText(c.text);
    std::vector<std::size_t> lengths;
    for (std::size_t start = 0;;) {
      std::size_t end = std::min(out.find('\n', start), out.size());
      lengths.push_back(end - start);
      if (end == out.size()) break;
      start = end + 1;
    }
    EXPECT_EQ(lengths.size() > 1, c.broken);
    if (c.broken) {
      // Each line but the last is broken at its last blank before 1000
      // bytes, so it is shorter than that by less than a word.
      for (std::size_t i = 0; i + 1 < lengths.size(); ++i) {
        EXPECT_GE(lengths[i], 940u) << "line " << i;
        EXPECT_LE(lengths[i], 1000u) << "line " << i;
      }
      EXPECT_LE(lengths.back(), 1060u);
    }
    // Read as Lout reads it, every line break is the blank it replaced.
    std::string joined = out;
    std::replace(joined.begin(), joined.end(), '\n', ' ');
    std::string unbroken;
    for (std::size_t start = 0; start < c.text.size();) {
      std::size_t end = std::min(c.text.find(' ', start), c.text.size());
      if (start > 0) unbroken += ' ';
      unbroken += escapeLoutText(c.text.substr(start, end - start));
      start = end + 1;
    }
    if (c.text.back() == ' ') unbroken += ' ';
    EXPECT_EQ(joined, unbroken);
  }
}

// The searches skip sixteen bytes at a time: each finding is put at every
// place of a text longer than that, across the seams of the search and at
// its very end.
TEST(EscapesTest, LoutNeedsLatin2FindsALetterAtAnyPlaceOfALongText) {
  struct Case {
    std::string_view piece;
    bool want;
  };
  const Case cases[] = {
      {"Ł", true},
      {"ž", true},
      {"\\u0141", true},
      {"\\u017E", true},
      {"\\Ł", true},  // a letter right after each byte the search stops at
      {"\\\\u0141", true},
      {"\xC4Ł", true},
      {"\xC8Ł", true},
      {"é", false},         // the lead byte before Latin-2's
      {"Ā", true},          // U+0100, which set-up adds to the fonts
      {"Ĉ", false},         // U+0108: on the lead byte, not in the font
      {"ș", true},          // U+0219, on a lead byte of its own
      {"Ȁ", false},         // U+0200: on that lead byte, not in the font
      {"\\u0219", true},
      {"\xC4x", false},    // a lead byte without its second byte
      {"\\u00e9", false},
      {"\\u014", false},  // cut short, or U+014A with the filler after it
      {"\\\\", false},
  };
  const std::string filler(40, 'a');
  for (const Case& c : cases) {
    for (std::size_t at = 0; at <= filler.size(); ++at) {
      std::string text = filler.substr(0, at);
      text += c.piece;
      text += filler.substr(at);
      SCOPED_TRACE(text);
      EXPECT_EQ(loutNeedsLatin2(text), c.want);
      EXPECT_EQ(loutNeedsLatin2(filler.substr(0, at) + std::string(c.piece)),
                c.want);
    }
  }
}

TEST(EscapesTest, LoutTextReportsEachUnprintableCharacterOnce) {
  Unprintables unprintable;
  escapeLoutText("北京 北 ₹ ™", &unprintable);
  escapeLoutText("José", &unprintable);
  EXPECT_EQ(unprintable, (Unprintables{{"北京 北 ₹ ™", U'北'},
                                       {"北京 北 ₹ ™", U'京'},
                                       {"北京 北 ₹ ™", U'₹'}}));

  // A text in a script Lout cannot print at all is reported up to a limit.
  std::string many;
  for (char32_t c = 0x4E00; c < 0x4E00 + kMaxUnprintables + 50; ++c) {
    engine::appendUtf8(many, c);
  }
  unprintable.clear();
  std::string printed = escapeLoutText(many, &unprintable);
  EXPECT_EQ(printed, std::string(kMaxUnprintables + 50, '?'));
  EXPECT_EQ(unprintable.size(), kMaxUnprintables);
}

// A text the quick check passes must come out of the escape as it went in,
// and ordinary words must pass it, or the check saves nothing.
TEST(EscapesTest, UnchangedAgreesWithTheTextEscape) {
  std::vector<std::string> texts = {"Senior engineer, platform team",
                                    "",
                                    "3.5",
                                    "- item",
                                    " lead",
                                    "1. one",
                                    "a--b",
                                    "https://x.y",
                                    "José",
                                    "R&D",
                                    "<b>",
                                    "a\nb",
                                    "snake_case",
                                    "100% done",
                                    "ends with a star*",
                                    "a\xc2\x85"
                                    "b"};
  std::string long_plain;
  while (long_plain.size() < 1200) long_plain += "Senior engineer, platform ";
  texts.push_back(long_plain);
  std::mt19937 random(7);
  const std::string pool = " aZ09.-+=/#*_<>&'\"\\`~[](){}|^@$!?:;,%\n\t";
  for (int i = 0; i < 2000; ++i) {
    std::string text;
    for (int n = random() % 6; n > 0; --n) text += pool[random() % pool.size()];
    texts.push_back(text);
  }
  for (const OutputKind& kind : outputKinds()) {
    SCOPED_TRACE(kind.name);
    EXPECT_TRUE(kind.text_unchanged("Senior engineer, platform team"));
    for (const std::string& text : texts) {
      if (kind.text_unchanged(text)) {
        EXPECT_EQ(kind.text_escape(text, nullptr), text) << text;
      }
    }
  }
  // Lout's answer is exact too, at any length and wherever the character
  // that the escape changes stands.
  const std::string filler(40, 'a');
  for (std::string_view piece :
       {"-", "--", "..", "'", "''", ",,", "`", "\"", "@", "é", "\x01", "~"}) {
    for (std::size_t at = 0; at <= filler.size(); ++at) {
      std::string text =
          filler.substr(0, at) + std::string(piece) + filler.substr(at);
      EXPECT_EQ(loutTextUnchanged(text), escapeLoutText(text) == text) << text;
    }
  }
  // Typst's answer is exact: a text the escape keeps is never copied.
  EXPECT_TRUE(typstTextUnchanged("Cut costs by a third, on-call 24/7."));
  for (const std::string& text : texts) {
    EXPECT_EQ(typstTextUnchanged(text), escapeTypstText(text) == text) << text;
  }
}

TEST(EscapesTest, FindsASpecialCharacterAnywhereInALongText) {
  // Texts are looked at many bytes at a time: every place of the special
  // character in and around such blocks, and at the end, must be found.
  struct Kind {
    std::string (*escape)(std::string_view, Unprintables*);
    bool (*unchanged)(std::string_view);
    std::string_view special;
    std::string_view escaped;
  };
  const Kind kinds[] = {
      {&escapeHtmlText, &htmlTextUnchanged, "&", "&amp;"},
      {&escapeHtmlText, &htmlTextUnchanged, "\x01", " "},
      {&escapeHtmlText, &htmlTextUnchanged, "\xc2\x85", " "},
      {&escapeTypstText, &typstTextUnchanged, "$", "\\$"},
      {&escapeTypstText, &typstTextUnchanged, "]", "\\]"},
      {&escapeMarkdownText, &markdownTextUnchanged, "*", "\\*"},
      {&escapeMarkdownText, &markdownTextUnchanged, "|", "\\|"},
  };
  for (const Kind& kind : kinds) {
    // Lengths sit just below, at and just above 16 and 32, where a block ends and a remainder
    // begins; 70 leaves 6 bytes after four blocks of 16.
    for (std::size_t length : {1, 2, 15, 16, 17, 31, 32, 33, 48, 70}) {
      std::string plain(length, 'a');
      SCOPED_TRACE(std::string(kind.special) + " in " + std::to_string(length));
      EXPECT_TRUE(kind.unchanged(plain));
      EXPECT_EQ(kind.escape(plain, nullptr), plain);
      for (std::size_t at = 0; at < length; ++at) {
        SCOPED_TRACE(at);
        std::string text = plain;
        // One letter gives way to the special character, which may be two bytes long. With length
        // 2 and place 1, "aa" becomes "a&" and must come out as "a&amp;".
        text.replace(at, 1, kind.special);
        std::string want = plain;
        want.replace(at, 1, kind.escaped);
        EXPECT_FALSE(kind.unchanged(text));
        EXPECT_EQ(kind.escape(text, nullptr), want);
      }
    }
  }
}

}  // namespace
}  // namespace vitae
