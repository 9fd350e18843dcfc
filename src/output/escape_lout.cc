#include "output/escapes.h"

#include <algorithm>
#include <iterator>

#include "output/escape_scan.h"

namespace vitae {
namespace {

using namespace escaping;

constexpr Table makeLoutTable() {
  Table table = makeTable("\"#&/@\\^{|}~", "-`.,'");
  for (int c = 0x80; c < 0x100; ++c) table[c] = Act::Wide;
  return table;
}
constexpr Table kLout = withNibbleTest(makeLoutTable());

// The characters that Lout prints through @Char from its Times and Helvetica
// fonts (four accents that the Latin-1 bytes do not reach, typographic
// marks beyond Latin-1, and the euro sign, which set-up gives the fonts),
// or through @Sym from the Symbol font (Greek letters, arrows and
// mathematical signs), by code point, with the glyph names those symbols
// take.
struct NamedChar {
  char32_t code;
  std::string_view glyph;
  bool symbol = false;  // a glyph of the Symbol font
};
constexpr NamedChar kLoutGlyphs[] = {
    {0x00A8, "dieresis"},
    {0x00AF, "macron"},
    {0x00B4, "acute"},
    {0x00B8, "cedilla"},
    {0x0131, "dotlessi"},
    {0x0152, "OE"},
    {0x0153, "oe"},
    {0x0192, "florin"},
    {0x02C6, "circumflex"},
    {0x02C7, "caron"},
    {0x02D8, "breve"},
    {0x02D9, "dotaccent"},
    {0x02DA, "ring"},
    {0x02DB, "ogonek"},
    {0x02DC, "tilde"},
    {0x02DD, "hungarumlaut"},
    {0x0391, "Alpha", true},
    {0x0392, "Beta", true},
    {0x0393, "Gamma", true},
    {0x0394, "Delta", true},
    {0x0395, "Epsilon", true},
    {0x0396, "Zeta", true},
    {0x0397, "Eta", true},
    {0x0398, "Theta", true},
    {0x0399, "Iota", true},
    {0x039A, "Kappa", true},
    {0x039B, "Lambda", true},
    {0x039C, "Mu", true},
    {0x039D, "Nu", true},
    {0x039E, "Xi", true},
    {0x039F, "Omicron", true},
    {0x03A0, "Pi", true},
    {0x03A1, "Rho", true},
    {0x03A3, "Sigma", true},
    {0x03A4, "Tau", true},
    {0x03A5, "Upsilon", true},
    {0x03A6, "Phi", true},
    {0x03A7, "Chi", true},
    {0x03A8, "Psi", true},
    {0x03A9, "Omega", true},
    {0x03B1, "alpha", true},
    {0x03B2, "beta", true},
    {0x03B3, "gamma", true},
    {0x03B4, "delta", true},
    {0x03B5, "epsilon", true},
    {0x03B6, "zeta", true},
    {0x03B7, "eta", true},
    {0x03B8, "theta", true},
    {0x03B9, "iota", true},
    {0x03BA, "kappa", true},
    {0x03BB, "lambda", true},
    {0x03BC, "mu", true},
    {0x03BD, "nu", true},
    {0x03BE, "xi", true},
    {0x03BF, "omicron", true},
    {0x03C0, "pi", true},
    {0x03C1, "rho", true},
    {0x03C2, "sigma1", true},
    {0x03C3, "sigma", true},
    {0x03C4, "tau", true},
    {0x03C5, "upsilon", true},
    {0x03C6, "phi", true},
    {0x03C7, "chi", true},
    {0x03C8, "psi", true},
    {0x03C9, "omega", true},
    {0x2013, "endash"},
    {0x2014, "emdash"},
    {0x2018, "quoteleft"},
    {0x2019, "quoteright"},
    {0x201A, "quotesinglbase"},
    {0x201C, "quotedblleft"},
    {0x201D, "quotedblright"},
    {0x201E, "quotedblbase"},
    {0x2020, "dagger"},
    {0x2021, "daggerdbl"},
    {0x2022, "bullet"},
    {0x2026, "ellipsis"},
    {0x2032, "minute", true},
    {0x2033, "second", true},
    {0x2044, "fraction"},
    {0x20AC, "Euro"},
    {0x2122, "trademarkserif", true},
    {0x2135, "aleph", true},
    {0x2190, "arrowleft", true},
    {0x2191, "arrowup", true},
    {0x2192, "arrowright", true},
    {0x2193, "arrowdown", true},
    {0x2194, "arrowboth", true},
    {0x21D0, "arrowdblleft", true},
    {0x21D2, "arrowdblright", true},
    {0x21D4, "arrowdblboth", true},
    {0x2200, "universal", true},
    {0x2202, "partialdiff", true},
    {0x2203, "existential", true},
    {0x2205, "emptyset", true},
    {0x2207, "gradient", true},
    {0x2208, "element", true},
    {0x2209, "notelement", true},
    {0x220F, "product", true},
    {0x2211, "summation", true},
    {0x2212, "minus", true},
    {0x221A, "radical", true},
    {0x221D, "proportional", true},
    {0x221E, "infinity", true},
    {0x2220, "angle", true},
    {0x2227, "logicaland", true},
    {0x2228, "logicalor", true},
    {0x2229, "intersection", true},
    {0x222A, "union", true},
    {0x222B, "integral", true},
    {0x2234, "therefore", true},
    {0x223C, "similar", true},
    {0x2245, "congruent", true},
    {0x2248, "approxequal", true},
    {0x2260, "notequal", true},
    {0x2261, "equivalence", true},
    {0x2264, "lessequal", true},
    {0x2265, "greaterequal", true},
    {0x2282, "propersubset", true},
    {0x2283, "propersuperset", true},
    {0x2286, "reflexsubset", true},
    {0x2287, "reflexsuperset", true},
    {0x2295, "circleplus", true},
    {0x2297, "circlemultiply", true},
    {0x22A5, "perpendicular", true},
    {0x22C5, "dotmath", true},
    {0x25CA, "lozenge", true},
    {0x2660, "spade", true},
    {0x2663, "club", true},
    {0x2665, "heart", true},
    {0x2666, "diamond", true},
    {0xFB01, "fi"},
    {0xFB02, "fl"},
};

// The letters of Latin-2 that Latin-1 lacks, and the Lithuanian, Latvian,
// Romanian and Turkish letters that set-up adds to Lout's Latin-2 mapping
// (ė į ų ū, ā ē ģ ī ķ ļ ņ, ș ț, ğ İ), by code point, with their glyph names
// in Lout's Latin-2 fonts (the "CE" families of its "latin2" database).
constexpr NamedChar kLoutLatin2[] = {
    {0x0100, "Amacron"}, {0x0101, "amacron"}, {0x0102, "Abreve"},
    {0x0103, "abreve"}, {0x0104, "Aogonek"}, {0x0105, "aogonek"},
    {0x0106, "Cacute"}, {0x0107, "cacute"}, {0x010C, "Ccaron"},
    {0x010D, "ccaron"}, {0x010E, "Dcaron"}, {0x010F, "dcaron"},
    {0x0110, "Dcroat"}, {0x0111, "dcroat"}, {0x0112, "Emacron"},
    {0x0113, "emacron"}, {0x0116, "Edotaccent"}, {0x0117, "edotaccent"},
    {0x0118, "Eogonek"}, {0x0119, "eogonek"}, {0x011A, "Ecaron"},
    {0x011B, "ecaron"}, {0x011E, "Gbreve"}, {0x011F, "gbreve"},
    {0x0122, "Gcommaaccent"}, {0x0123, "gcommaaccent"}, {0x012A, "Imacron"},
    {0x012B, "imacron"}, {0x012E, "Iogonek"}, {0x012F, "iogonek"},
    {0x0130, "Idotaccent"}, {0x0136, "Kcommaaccent"}, {0x0137, "kcommaaccent"},
    {0x0139, "Lacute"}, {0x013A, "lacute"}, {0x013B, "Lcommaaccent"},
    {0x013C, "lcommaaccent"}, {0x013D, "Lcaron"}, {0x013E, "lcaron"},
    {0x0141, "Lslash"}, {0x0142, "lslash"}, {0x0143, "Nacute"},
    {0x0144, "nacute"}, {0x0145, "Ncommaaccent"}, {0x0146, "ncommaaccent"},
    {0x0147, "Ncaron"}, {0x0148, "ncaron"}, {0x0150, "Ohungarumlaut"},
    {0x0151, "ohungarumlaut"}, {0x0154, "Racute"}, {0x0155, "racute"},
    {0x0158, "Rcaron"}, {0x0159, "rcaron"}, {0x015A, "Sacute"},
    {0x015B, "sacute"}, {0x015E, "Scedilla"}, {0x015F, "scedilla"},
    {0x0160, "Scaron"}, {0x0161, "scaron"}, {0x0162, "Tcommaaccent"},
    {0x0163, "tcommaaccent"}, {0x0164, "Tcaron"}, {0x0165, "tcaron"},
    {0x016A, "Umacron"}, {0x016B, "umacron"}, {0x016E, "Uring"},
    {0x016F, "uring"}, {0x0170, "Uhungarumlaut"}, {0x0171, "uhungarumlaut"},
    {0x0172, "Uogonek"}, {0x0173, "uogonek"}, {0x0179, "Zacute"},
    {0x017A, "zacute"}, {0x017B, "Zdotaccent"}, {0x017C, "zdotaccent"},
    {0x017D, "Zcaron"}, {0x017E, "zcaron"}, {0x0218, "Scommaaccent"},
    {0x0219, "scommaaccent"}, {0x021A, "uni021A"}, {0x021B, "uni021B"},
};

// The entry of `code` in `table`, sorted by code point, or nullptr.
template <std::size_t n>
const NamedChar* findNamed(const NamedChar (&table)[n], char32_t code) {
  const NamedChar* found = std::lower_bound(
      std::begin(table), std::end(table), code,
      [](const NamedChar& named, char32_t c) { return named.code < c; });
  return found != std::end(table) && found->code == code ? found : nullptr;
}

// Decodes the UTF-8 sequence at text[i], advancing i past it. A byte that
// starts no valid sequence is taken alone as U+FFFD.
char32_t decodeUtf8(std::string_view text, size_t& i) {
  auto byte = [&](size_t at) {
    return at < text.size() ? static_cast<unsigned char>(text[at]) : 0u;
  };
  unsigned lead = byte(i);
  int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (lead >= 0xF5 || length == 0) {
    ++i;
    return 0xFFFD;
  }
  char32_t code = lead & (0x7F >> length);
  for (int k = 1; k < length; ++k) {
    unsigned b = byte(i + k);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    code = (code << 6) | (b & 0x3F);
  }
  bool overlong =
      (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += length;
  return code;
}

void appendLoutWide(std::string& out, char32_t code, std::string_view text,
                    Unprintables* unprintable) {
  if (code < 0xA0) {
    out += ' ';  // the C1 control characters
  } else if (code == 0xA0) {
    out += '~';
  } else if (code == 0xAD) {
    // A soft hyphen shows nothing unless a line breaks there.
  } else {
    if (const NamedChar* found = findNamed(kLoutGlyphs, code)) {
      out.append(found->symbol ? "{@Sym " : "{@Char ")
          .append(found->glyph)
          .append("}");
      return;
    }
    if (const NamedChar* found = findNamed(kLoutLatin2, code)) {
      // The Latin-2 font of the family and face in use.
      out.append("{{{@CurrFamily}CE @CurrFace} @Font {@Char ")
          .append(found->glyph)
          .append("}}");
      return;
    }
    if (code <= 0xFF) {
      out += static_cast<char>(code);
      return;
    }
    out += '?';
    // The character is compared first: the text may be long.
    if (unprintable != nullptr && unprintable->size() < kMaxUnprintables &&
        std::none_of(unprintable->begin(), unprintable->end(),
                     [&](const Unprintable& known) {
                       return known.character == code && known.text == text;
                     })) {
      unprintable->push_back(Unprintable{std::string(text), code});
    }
  }
}

// The bytes where a letter of the Latin-2 fonts can begin: the lead bytes
// of U+0100 to U+017F and of U+0200 to U+023F (ș ț), and the backslash of
// a \u escape. No other byte can begin one, and none is ever part of a
// character that begins earlier, so a search may skip straight from one to
// the next.
constexpr Table kLatin2Starts = withNibbleTest([] {
  Table table{};
  table['\\'] = table[0xC4] = table[0xC5] = table[0xC8] = Act::Escape;
  return table;
}());
static_assert(nibbleTestAgrees(kLatin2Starts) && kLatin2Starts.nibbles.usable);

// The code point of the \u escape at text[i], or 0 when there is none.
char32_t jsonEscapeAt(std::string_view text, std::size_t i) {
  if (i + 6 > text.size() || text[i + 1] != 'u') return 0;
  char32_t code = 0;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    char h = text[k];
    unsigned digit = h >= '0' && h <= '9'   ? unsigned(h - '0')
                     : h >= 'a' && h <= 'f' ? unsigned(h - 'a' + 10)
                     : h >= 'A' && h <= 'F' ? unsigned(h - 'A' + 10)
                                            : 16u;
    if (digit == 16u) return 0;
    code = code * 16 + digit;
  }
  return code;
}

bool holdsLatin2Letter(std::string_view text) {
  for (std::size_t i = passingRun(text, 0, kLatin2Starts); i < text.size();
       i = passingRun(text, i + 1, kLatin2Starts)) {
    std::size_t at = i;
    char32_t code =
        text[i] == '\\' ? jsonEscapeAt(text, i) : decodeUtf8(text, at);
    if (findNamed(kLoutLatin2, code) != nullptr) return true;
  }
  return false;
}

// Lout reads lines of at most 4095 bytes (as set-up builds it; 2047 as
// released), and a long text (a summary of many paragraphs' length, or
// one whose Latin-2 letters each take a font change) would make a longer
// one. Its lines are broken at blanks once they pass this length, which
// leaves room for the template's own words on the same line.
constexpr std::size_t kLoutLineLength = 1000;

// Breaks the lines of escaped Lout text that pass kLoutLineLength at a
// blank. Every blank the escape writes separates words or symbols, where
// Lout reads a line break as the same blank; a text no longer than the
// length is left as it is.
void breakLongLines(std::string& out) {
  if (out.size() <= kLoutLineLength) return;
  std::size_t line_start = 0;
  std::size_t blank = std::string::npos;  // the last blank of the line
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == ' ') blank = i;
    if (i - line_start >= kLoutLineLength && blank != std::string::npos) {
      out[blank] = '\n';
      line_start = blank + 1;
      blank = std::string::npos;
    }
  }
}

std::string loutText(std::string_view text, Unprintables* unprintable) {
  auto step = [unprintable](std::string& out, std::string_view text, size_t i,
                            Start&) -> size_t {
    char c = text[i];
    switch (kLout[static_cast<unsigned char>(c)]) {
      case Act::Pass:
        out += c;
        break;
      case Act::Escape:
        out += '"';
        if (c == '"' || c == '\\') out += '\\';
        out += c;
        out += '"';
        break;
      case Act::Blank:
        out += ' ';
        break;
      case Act::Context:
        if (c == '`') {
          out += "{@Char grave}";
        } else if (i > 0 && text[i - 1] == c) {
          // The fonts join -- --- ... '' and ,, into one glyph.
          out += '"';
          out += c;
          out += '"';
        } else {
          out += c;
        }
        break;
      case Act::Wide:
        appendLoutWide(out, decodeUtf8(text, i), text, unprintable);
        return i;
    }
    return i + 1;
  };
  std::string out = escapeWith(text, kLout, false, step);
  breakLongLines(out);
  return out;
}

// Mark-up from a field: the characters of `escape` quoted, the rest of
// ASCII as written, and every character beyond it read whole.
constexpr Table makeLoutMarkupTable(std::string_view escape) {
  Table table = makeMarkupTable(escape);
  for (int c = 0x80; c < 0x100; ++c) table[c] = Act::Wide;
  return table;
}
constexpr Table kLoutMarkup = withNibbleTest(makeLoutMarkupTable("/@|&"));
constexpr Table kLoutMarkupText = withNibbleTest(makeLoutMarkupTable(""));

// The step of both mark-up tables: a character beyond ASCII is written as
// the text escape writes it, any other in double quotes.
auto loutMarkupStep(Unprintables* unprintable) {
  return [unprintable](std::string& out, std::string_view text, size_t i,
                       Start&) -> size_t {
    if (static_cast<unsigned char>(text[i]) >= 0x80) {
      appendLoutWide(out, decodeUtf8(text, i), text, unprintable);
      return i;
    }
    out += '"';
    out += text[i];
    out += '"';
    return i + 1;
  };
}

static_assert(nibbleTestAgrees(kLout) && nibbleTestAgrees(kLoutMarkup) &&
              nibbleTestAgrees(kLoutMarkupText));

}  // namespace

bool loutTextUnchanged(std::string_view text) {
  if (text.size() > kLoutLineLength) return false;  // its lines may break
  for (size_t i = passingRun(text, 0, kLout); i < text.size();
       i = passingRun(text, i + 1, kLout)) {
    char c = text[i];
    // A hyphen, full stop, comma or apostrophe is quoted only after its
    // like.
    bool paired = c == '-' || c == '.' || c == ',' || c == '\'';
    if (!paired || (i > 0 && text[i - 1] == c)) return false;
  }
  return true;
}

std::string escapeLoutText(std::string_view text, Unprintables* unprintable) {
  return loutText(text, unprintable);
}

bool loutNeedsLatin2(std::string_view text) { return holdsLatin2Letter(text); }

std::string escapeLoutMarkup(std::string_view text,
                             Unprintables* unprintable) {
  return escapeWith(text, kLoutMarkup, false, loutMarkupStep(unprintable));
}

std::string transcodeLoutMarkup(std::string_view text,
                                Unprintables* unprintable) {
  return escapeWith(text, kLoutMarkupText, false, loutMarkupStep(unprintable));
}

}  // namespace vitae
