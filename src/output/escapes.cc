#include "output/escapes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace vitae {
namespace {

// What an escape does with one byte. Each escape has a 256-entry table of
// these, so that the common case (a byte that passes) costs one look-up.
enum class Act : std::uint8_t {
  Pass,     // copied as it is
  Escape,   // always escaped
  Context,  // escaped or not depending on its neighbours
  Blank,    // a control character: written as a blank
  Wide,     // the first byte of a UTF-8 sequence that the escape reads
            // whole: every one for Lout, that of U+0080 to U+00BF (where the
            // C1 control characters lie) for the others
};

// A test of whole bytes by their halves: byte b does not pass exactly when
// low[b & 15] & high[b >> 4] is not zero, which sixteen bytes at a time
// can look up at once. A table whose stopping bytes need more than eight
// distinct sets of low halves has no such test (usable is false).
struct NibbleTest {
  bool usable = false;
  std::array<std::uint8_t, 16> low{};
  std::array<std::uint8_t, 16> high{};
};

struct Table : std::array<Act, 256> {
  NibbleTest nibbles;
};

// `table` with its nibble test; every table is finished with this.
constexpr Table withNibbleTest(Table table) {
  std::array<std::uint16_t, 16> stops{};  // by high half: the low halves
  for (int b = 0; b < 256; ++b) {
    if (table[b] != Act::Pass) stops[b >> 4] |= std::uint16_t(1u << (b & 15));
  }
  NibbleTest test;
  std::array<std::uint16_t, 8> sets{};
  int count = 0;
  for (int high = 0; high < 16; ++high) {
    if (stops[high] == 0) continue;
    int bit = -1;
    for (int k = 0; k < count; ++k) {
      if (sets[k] == stops[high]) bit = k;
    }
    if (bit < 0) {
      if (count == 8) return table;
      sets[count] = stops[high];
      bit = count++;
    }
    test.high[high] |= std::uint8_t(1u << bit);
    for (int low = 0; low < 16; ++low) {
      if ((stops[high] >> low) & 1) test.low[low] |= std::uint8_t(1u << bit);
    }
  }
  test.usable = true;
  table.nibbles = test;
  return table;
}

// Whether the nibble test of `table` agrees with it on every byte.
constexpr bool nibbleTestAgrees(const Table& table) {
  if (!table.nibbles.usable) return true;
  for (int b = 0; b < 256; ++b) {
    bool stops = (table.nibbles.low[b & 15] & table.nibbles.high[b >> 4]) != 0;
    if (stops != (table[b] != Act::Pass)) return false;
  }
  return true;
}

constexpr Table makeTable(std::string_view escape, std::string_view context,
                          bool keep_line_breaks = false) {
  Table table{};
  for (int c = 0; c < 0x20; ++c) table[c] = Act::Blank;
  table[0x7f] = Act::Blank;
  if (keep_line_breaks) {
    table['\t'] = table['\n'] = table['\r'] = Act::Pass;
  }
  for (char c : escape) table[static_cast<unsigned char>(c)] = Act::Escape;
  for (char c : context) table[static_cast<unsigned char>(c)] = Act::Context;
  return table;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isAlnum(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char next(std::string_view text, size_t i) {
  return i + 1 < text.size() ? text[i + 1] : '\0';
}

// Whether the character after text[i] ends a list mark: a blank, a
// control character (which the escapes make a blank) or the end.
bool endsMark(std::string_view text, size_t i) {
  return static_cast<unsigned char>(next(text, i)) <= ' ';
}

// Whether text[i] starts a C1 control character (U+0080 to U+009F), which
// the escapes write as a blank like the other control characters.
bool isC1(std::string_view text, size_t i) {
  return text[i] == '\xC2' && i + 1 < text.size() &&
         static_cast<unsigned char>(text[i + 1]) < 0xA0;
}

// Marks the lead byte of U+0080 to U+00BF in `table` as Wide, so that the
// escape can tell the C1 control characters from the rest.
constexpr Table withC1(Table table) {
  table[0xC2] = Act::Wide;
  return table;
}

// Tracks the start of a text, where list and heading marks act: true
// until the first character other than a blank, and `in_number` while
// only digits followed.
struct Start {
  bool at_start = true;
  bool in_number = false;

  bool live() const { return at_start || in_number; }

  void see(char c) {
    if (c == ' ') return;
    if (isDigit(c) && (at_start || in_number)) {
      in_number = true;
    } else {
      in_number = false;
    }
    at_start = false;
  }
};

// The index of the first byte from `i` on that does not pass. Eight bytes
// are looked up at a time: Pass is zero, so their entries or-ed together
// are zero exactly when all eight pass.
#if defined(__x86_64__) || defined(__i386__)
// The bytes of `chunk` that `test` stops at, as a mask by position.
__attribute__((target("ssse3"))) inline unsigned stopsIn(
    __m128i chunk, const NibbleTest& test) {
  const __m128i low =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(test.low.data()));
  const __m128i high =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(test.high.data()));
  const __m128i halves = _mm_set1_epi8(0x0F);
  __m128i by_low = _mm_shuffle_epi8(low, _mm_and_si128(chunk, halves));
  __m128i by_high =
      _mm_shuffle_epi8(high, _mm_and_si128(_mm_srli_epi16(chunk, 4), halves));
  __m128i passes =
      _mm_cmpeq_epi8(_mm_and_si128(by_low, by_high), _mm_setzero_si128());
  return ~static_cast<unsigned>(_mm_movemask_epi8(passes)) & 0xFFFF;
}

// The index of the first byte from `i` on that `test` stops at, or `size`.
// The last sixteen bytes are looked at again from their own start, and a
// text shorter than that through a copy, so no byte past the text is read.
__attribute__((target("ssse3"))) size_t skipPassing(const unsigned char* bytes,
                                                    size_t i, size_t size,
                                                    const NibbleTest& test) {
  while (i + 16 <= size) {
    unsigned stops = stopsIn(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)), test);
    if (stops != 0) return i + static_cast<size_t>(__builtin_ctz(stops));
    i += 16;
  }
  if (i == size) return size;
  unsigned stops = 0;
  if (size >= 16) {
    size_t from = size - 16;
    stops = stopsIn(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from)), test);
    stops >>= i - from;
  } else {
    unsigned char copy[16] = {};
    std::memcpy(copy, bytes + i, size - i);
    stops =
        stopsIn(_mm_loadu_si128(reinterpret_cast<const __m128i*>(copy)), test) &
        ((1u << (size - i)) - 1);
  }
  return stops != 0 ? i + static_cast<size_t>(__builtin_ctz(stops)) : size;
}

bool hasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

size_t passingRun(std::string_view text, size_t i, const Table& table) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
#if defined(__x86_64__) || defined(__i386__)
  if (table.nibbles.usable && hasSsse3()) {
    return skipPassing(bytes, i, size, table.nibbles);
  }
#endif
  auto at = [&](size_t k) { return static_cast<unsigned>(table[bytes[k]]); };
  while (i + 8 <= size &&
         (at(i) | at(i + 1) | at(i + 2) | at(i + 3) | at(i + 4) | at(i + 5) |
          at(i + 6) | at(i + 7)) == 0) {
    i += 8;
  }
  while (i < size && table[bytes[i]] == Act::Pass) ++i;
  return i;
}

// The common loop of the escapes: runs of bytes that pass are copied whole,
// and `step` handles each other byte, returning the index after what it
// consumed. With `marks`, every character goes through `step` while marks
// at the start of the text may still act; `table` tells what passes after
// that.
template <class Step>
std::string escapeWith(std::string_view text, const Table& table, bool marks,
                       Step step) {
  std::string out;
  out.reserve(text.size() + text.size() / 8 + 8);
  Start start;
  size_t i = 0;
  if (marks) {
    while (i < text.size() && start.live()) i = step(out, text, i, start);
  }
  while (i < text.size()) {
    size_t run = i;
    i = passingRun(text, i, table);
    out.append(text.data() + run, i - run);
    if (i < text.size()) i = step(out, text, i, start);
  }
  return out;
}

// ---- Typst ---------------------------------------------------------------

// Whether `text` is one web address and nothing else: http:// or https://
// followed by at least one character, with no blank or control character.
bool isWebAddress(std::string_view text) {
  size_t scheme = text.starts_with("https://")  ? 8
                  : text.starts_with("http://") ? 7
                                                : 0;
  if (scheme == 0 || text.size() == scheme) return false;
  for (char c : text) {
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return false;
  }
  return true;
}

constexpr Table kTypst =
    withNibbleTest(withC1(makeTable("\\#$@*_`<>[]~", "/-.+=")));
constexpr Table kTypstAfterStart =
    withNibbleTest(withC1(makeTable("\\#$@*_`<>[]~", "/-.")));

// Whether the character text[i], one of / - . + =, would start mark-up
// where it stands and so needs a backslash.
bool typstContextActs(std::string_view text, size_t i, const Start& start) {
  char n = next(text, i);
  switch (text[i]) {
    case '/':
      return start.at_start || n == '/' || n == '*';
    case '-':
      return start.at_start || n == '-' || n == '?' ||
             (isDigit(n) && !(i > 0 && isAlnum(text[i - 1])));
    case '.':
      return (start.in_number && endsMark(text, i)) || n == '.';
    default:  // + =
      return start.at_start;
  }
}

// Whether typstStep() writes text[i] as it is (and consumes only it).
bool typstKeeps(std::string_view text, size_t i, const Start& start) {
  switch (kTypst[static_cast<unsigned char>(text[i])]) {
    case Act::Pass:
      return true;
    case Act::Wide:
      return !isC1(text, i);
    case Act::Context:
      return !typstContextActs(text, i, start);
    default:
      return false;
  }
}

size_t typstStep(std::string& out, std::string_view text, size_t i,
                 Start& start) {
  char c = text[i];
  switch (kTypst[static_cast<unsigned char>(c)]) {
    case Act::Pass:
      out += c;
      break;
    case Act::Wide:
      if (isC1(text, i)) {
        ++i;
        c = ' ';
      }
      out += c;
      break;
    case Act::Escape:
      out += '\\';
      out += c;
      break;
    case Act::Blank:
      c = ' ';
      out += c;
      break;
    case Act::Context:
      if (typstContextActs(text, i, start)) out += '\\';
      out += c;
      break;
  }
  start.see(c);
  return i + 1;
}

// ---- Markdown ------------------------------------------------------------

constexpr Table kMarkdown =
    withNibbleTest(withC1(makeTable("\\`*_[]<>#&|~", "-+=.)")));
// After the start of a text only these act: the marks of lists and
// headings pass.
constexpr Table kMarkdownAfterStart =
    withNibbleTest(withC1(makeTable("\\`*_[]<>#&|~", "")));

size_t markdownStep(std::string& out, std::string_view text, size_t i,
                    Start& start) {
  char c = text[i];
  Act act = kMarkdown[static_cast<unsigned char>(c)];
  if (act == Act::Wide && isC1(text, i)) {
    ++i;
    act = Act::Blank;
  }
  if (act == Act::Blank) c = ' ';
  if (c == ' ' && start.at_start) return i + 1;
  switch (act) {
    case Act::Escape:
      out += '\\';
      break;
    case Act::Context:
      if (c == '.' || c == ')' ? start.in_number && endsMark(text, i)
                               : start.at_start) {
        out += '\\';
      }
      break;
    default:
      break;
  }
  out += c;
  start.see(c);
  return i + 1;
}

// ---- HTML ----------------------------------------------------------------

constexpr Table kHtml = withNibbleTest(withC1(makeTable("&<>\"'", "", true)));

size_t htmlStep(std::string& out, std::string_view text, size_t i, Start&) {
  char c = text[i];
  switch (kHtml[static_cast<unsigned char>(c)]) {
    case Act::Wide:
      if (isC1(text, i)) {
        ++i;
        c = ' ';
      }
      out += c;
      break;
    case Act::Escape:
      switch (c) {
        case '&':
          out += "&amp;";
          break;
        case '<':
          out += "&lt;";
          break;
        case '>':
          out += "&gt;";
          break;
        case '"':
          out += "&quot;";
          break;
        default:
          out += "&#39;";
          break;
      }
      break;
    case Act::Blank:
      out += ' ';
      break;
    default:
      out += c;
      break;
  }
  return i + 1;
}

// ---- Lout ----------------------------------------------------------------

constexpr Table makeLoutTable() {
  Table table = makeTable("\"#&/@\\^{|}~", "-`.,'");
  for (int c = 0x80; c < 0x100; ++c) table[c] = Act::Wide;
  return table;
}
constexpr Table kLout = withNibbleTest(makeLoutTable());

// The characters that Lout prints through @Char from its Times and Helvetica
// fonts (four accents that the Latin-1 bytes do not reach, and typographic
// marks beyond Latin-1), or through @Sym from the Symbol font (Greek
// letters, arrows and mathematical signs), by code point, with the glyph
// names those symbols take.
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

// The letters of Latin-2 that Latin-1 lacks, by code point, with their
// glyph names in Lout's Latin-2 fonts (the "CE" families of its "latin2"
// font database).
constexpr NamedChar kLoutLatin2[] = {
    {0x0102, "Abreve"},     {0x0103, "abreve"},     {0x0104, "Aogonek"},
    {0x0105, "aogonek"},    {0x0106, "Cacute"},     {0x0107, "cacute"},
    {0x010C, "Ccaron"},     {0x010D, "ccaron"},     {0x010E, "Dcaron"},
    {0x010F, "dcaron"},     {0x0110, "Dcroat"},     {0x0111, "dcroat"},
    {0x0118, "Eogonek"},    {0x0119, "eogonek"},    {0x011A, "Ecaron"},
    {0x011B, "ecaron"},     {0x0139, "Lacute"},     {0x013A, "lacute"},
    {0x013D, "Lcaron"},     {0x013E, "lcaron"},     {0x0141, "Lslash"},
    {0x0142, "lslash"},     {0x0143, "Nacute"},     {0x0144, "nacute"},
    {0x0147, "Ncaron"},     {0x0148, "ncaron"},     {0x0150, "Odblacute"},
    {0x0151, "odblacute"},  {0x0154, "Racute"},     {0x0155, "racute"},
    {0x0158, "Rcaron"},     {0x0159, "rcaron"},     {0x015A, "Sacute"},
    {0x015B, "sacute"},     {0x015E, "Scedilla"},   {0x015F, "scedilla"},
    {0x0160, "Scaron"},     {0x0161, "scaron"},     {0x0162, "Tcedilla"},
    {0x0163, "tcedilla"},   {0x0164, "Tcaron"},     {0x0165, "tcaron"},
    {0x016E, "Uring"},      {0x016F, "uring"},      {0x0170, "Udblacute"},
    {0x0171, "udblacute"},  {0x0179, "Zacute"},     {0x017A, "zacute"},
    {0x017B, "Zdotaccent"}, {0x017C, "zdotaccent"}, {0x017D, "Zcaron"},
    {0x017E, "zcaron"},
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

bool holdsLatin2Letter(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      // A JSON document may write the letter as \u0141.
      if (c == '\\' && i + 6 <= text.size() && text[i + 1] == 'u') {
        unsigned code = 0;
        bool hex = true;
        for (std::size_t k = i + 2; k < i + 6; ++k) {
          char h = text[k];
          unsigned digit = h >= '0' && h <= '9'   ? unsigned(h - '0')
                           : h >= 'a' && h <= 'f' ? unsigned(h - 'a' + 10)
                           : h >= 'A' && h <= 'F' ? unsigned(h - 'A' + 10)
                                                  : 16u;
          if (digit == 16u) hex = false;
          code = code * 16 + digit;
        }
        if (hex && findNamed(kLoutLatin2, code) != nullptr) return true;
        i += 2;
        continue;
      }
      ++i;
      continue;
    }
    if (findNamed(kLoutLatin2, decodeUtf8(text, i)) != nullptr) return true;
  }
  return false;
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
  return escapeWith(text, kLout, false, step);
}

// ---- mark-up escapes ----------------------------------------------------

constexpr Table makeMarkupTable(std::string_view escape) {
  Table table{};
  for (char c : escape) table[static_cast<unsigned char>(c)] = Act::Escape;
  return table;
}
constexpr Table kLoutMarkup = withNibbleTest(makeMarkupTable("/@|&"));
constexpr Table kTypstMarkup = withNibbleTest(makeMarkupTable("$@"));

size_t loutMarkupStep(std::string& out, std::string_view text, size_t i,
                      Start&) {
  out += '"';
  out += text[i];
  out += '"';
  return i + 1;
}

size_t typstMarkupStep(std::string& out, std::string_view text, size_t i,
                       Start&) {
  out += '\\';
  out += text[i];
  return i + 1;
}

}  // namespace

namespace {

static_assert(nibbleTestAgrees(kTypst) && nibbleTestAgrees(kTypstAfterStart) &&
              nibbleTestAgrees(kMarkdown) &&
              nibbleTestAgrees(kMarkdownAfterStart) &&
              nibbleTestAgrees(kHtml) && nibbleTestAgrees(kLout) &&
              nibbleTestAgrees(kLoutMarkup) && nibbleTestAgrees(kTypstMarkup));
static_assert(kTypst.nibbles.usable && kHtml.nibbles.usable &&
              kMarkdown.nibbles.usable);

// Whether a text passes `table` whole and its first byte cannot be a mark
// of the start (a blank, a digit or a byte `start_table` does not pass).
bool passesWhole(std::string_view text, const Table& table,
                 const Table* start_table) {
  if (start_table != nullptr && !text.empty()) {
    unsigned char first = static_cast<unsigned char>(text[0]);
    if ((*start_table)[first] != Act::Pass || first == ' ' ||
        isDigit(text[0])) {
      return false;
    }
  }
  return passingRun(text, 0, table) == text.size();
}

}  // namespace

// The same walk as escapeTypstText's, stopping at the first character that
// it would not write as it is.
bool typstTextUnchanged(std::string_view text) {
  if (isWebAddress(text)) return false;
  Start start;
  size_t i = 0;
  while (i < text.size() && start.live()) {
    if (!typstKeeps(text, i, start)) return false;
    start.see(text[i++]);
  }
  while (i < text.size()) {
    i = passingRun(text, i, kTypstAfterStart);
    if (i == text.size()) break;
    if (!typstKeeps(text, i, start)) return false;
    start.see(text[i++]);
  }
  return true;
}

bool loutTextUnchanged(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (kLout[static_cast<unsigned char>(c)] == Act::Pass) continue;
    // A hyphen, full stop, comma or apostrophe is quoted only after its
    // like.
    bool paired = c == '-' || c == '.' || c == ',' || c == '\'';
    if (!paired || (i > 0 && text[i - 1] == c)) return false;
  }
  return true;
}

bool htmlTextUnchanged(std::string_view text) {
  return passesWhole(text, kHtml, nullptr);
}

bool markdownTextUnchanged(std::string_view text) {
  return passesWhole(text, kMarkdownAfterStart, &kMarkdown);
}

std::string escapeLoutText(std::string_view text, Unprintables* unprintable) {
  return loutText(text, unprintable);
}

bool loutNeedsLatin2(std::string_view text) { return holdsLatin2Letter(text); }

std::string escapeTypstText(std::string_view text, Unprintables*) {
  if (isWebAddress(text)) {
    // Typst makes a link of an address in mark-up; a link() call keeps that
    // without letting the address's characters act.
    return "#{link(\"" + escapeTypstString(text) + "\")}";
  }
  return escapeWith(text, kTypstAfterStart, true, typstStep);
}

std::string escapeTypstString(std::string_view text, Unprintables*) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    if (c == '\\' || c == '"') escaped.push_back('\\');
    escaped.push_back(c);
  }
  return escaped;
}

std::string escapeHtmlText(std::string_view text, Unprintables*) {
  return escapeWith(text, kHtml, false, htmlStep);
}

std::string escapeHtmlLink(std::string_view text, Unprintables*) {
  std::string link;
  for (char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') link += c;
  }
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  size_t first = 0;
  while (first < link.size() && blank(link[first])) ++first;
  size_t last = link.size();
  while (last > first && blank(link[last - 1])) --last;
  link = link.substr(first, last - first);
  size_t colon = link.find_first_of(":/?#");
  if (colon != std::string::npos && link[colon] == ':') {
    std::string scheme;
    for (char c : link.substr(0, colon)) {
      scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    if (scheme != "http" && scheme != "https" && scheme != "mailto") return "";
  }
  return escapeHtmlText(link);
}

std::string escapeMarkdownText(std::string_view text, Unprintables*) {
  return escapeWith(text, kMarkdownAfterStart, true, markdownStep);
}

std::string escapeLoutMarkup(std::string_view text, Unprintables*) {
  return escapeWith(text, kLoutMarkup, false, loutMarkupStep);
}

std::string escapeTypstMarkup(std::string_view text, Unprintables*) {
  return escapeWith(text, kTypstMarkup, false, typstMarkupStep);
}

std::string escapeNothing(std::string_view text, Unprintables*) {
  return std::string(text);
}

}  // namespace vitae
