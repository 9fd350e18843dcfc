/*
 * Converts between the written form of Go literals and their values: quoting and unquoting text,
 * reading character constants and reading numbers. unquote and charValue share unescape, which
 * works on the body between the quotes and moves the caller's index along. Numbers are first freed
 * of underscores, sign and base prefix, then parsed whole by from_chars. Malformed input is
 * reported through the return value, as an empty optional or -1, and appendUtf8 is the shared
 * encoder, used by format.cc as well.
 */
#include "engine/literal.h"

#include <charconv>
#include <cstdio>

namespace vitae::engine {

// Text in double quotes with Go's escapes, as parse errors quote tokens.
std::string quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        // Other control bytes become "\x" and two digits; bytes from 0x80 up pass unchanged, so
        // UTF-8 text stays readable.
        if (u < 0x20 || u == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", u);
          out += buf;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

namespace {

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
         (c >= 'A' && c <= 'F');
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Reads the escape after a backslash at body[i] (i points past the
// backslash) into out; returns false when it is not a valid escape inside
// quotes of kind `q`.
bool unescape(std::string_view body, std::size_t& i, char q, std::string& out) {
  // On failure the index may already have moved into the escape, so callers must give up rather
  // than resume.
  if (i >= body.size()) return false;
  char c = body[i++];
  switch (c) {
    case 'a':
      out += '\a';
      return true;
    case 'b':
      out += '\b';
      return true;
    case 'f':
      out += '\f';
      return true;
    case 'n':
      out += '\n';
      return true;
    case 'r':
      out += '\r';
      return true;
    case 't':
      out += '\t';
      return true;
    case 'v':
      out += '\v';
      return true;
    case '\\':
      out += '\\';
      return true;
    case '"':
    case '\'':
      // Only the quote that encloses the literal may be escaped: \' is refused inside "..." and \"
      // inside '...'.
      if (c != q) return false;
      out += c;
      return true;
    default:
      break;
  }
  if (c >= '0' && c <= '7') {
    // An octal escape needs exactly three digits, the first already read: \101 is 65, or "A". \400
    // would be 256, which does not fit a byte and is refused.
    if (i + 2 > body.size()) return false;
    int v = c - '0';
    for (int k = 0; k < 2; ++k) {
      char d = body[i++];
      if (d < '0' || d > '7') return false;
      v = v * 8 + (d - '0');
    }
    if (v > 255) return false;
    out += static_cast<char>(v);
    return true;
  }
  int digits = c == 'x' ? 2 : c == 'u' ? 4 : c == 'U' ? 8 : 0;
  if (digits == 0 || i + digits > body.size()) return false;
  unsigned long v = 0;
  for (int k = 0; k < digits; ++k) {
    char d = body[i++];
    if (!isHex(d)) return false;
    v = v * 16 + hexValue(d);
  }
  if (c == 'x') {
    out += static_cast<char>(v);
    return true;
  }
  // Values beyond the last code point and the surrogates D800 to DFFF are not characters, so they
  // cannot be encoded.
  if (v > 0x10FFFF || (v >= 0xD800 && v < 0xE000)) return false;
  appendUtf8(out, v);
  return true;
}

}  // namespace

std::optional<std::string> unquote(std::string_view literal) {
  // Needs a literal with both its quotes, as the lexer emits it; the length minus 2 would wrap
  // around for a shorter one.
  std::string_view body = literal.substr(1, literal.size() - 2);
  std::string out;
  if (literal.front() == '`') {
    for (char c : body) {
      // Raw strings know no escapes, but Go drops carriage returns from them, so both line-ending
      // styles give the same value.
      if (c != '\r') out += c;
    }
    return out;
  }
  for (std::size_t i = 0; i < body.size();) {
    char c = body[i++];
    if (c != '\\') {
      out += c;
    } else if (!unescape(body, i, '"', out)) {
      return std::nullopt;
    }
  }
  return out;
}

namespace {

// Decodes one UTF-8 character of s at i; returns its code point or -1.
long decodeUtf8(std::string_view s, std::size_t& i) {
  // The caller must make sure that i lies inside s.
  unsigned char c = static_cast<unsigned char>(s[i++]);
  if (c < 0x80) return c;
  // The lead byte tells how many bytes follow. 0x80 to 0xBF can only continue a character, so as a
  // first byte it is an error.
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (extra < 0 || i + extra > s.size()) return -1;
  // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for 1, 2 or 3 further
  // bytes. For C3 A9 it leaves 3, and 3 * 64 + 0x29 is 233, or U+00E9.
  long cp = c & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i++]);
    if ((d & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (d & 0x3F);
  }
  return cp;
}

// Removes the digit separators of a number literal; false when one stands
// at the start or end of the digits or next to another.
bool stripUnderscores(std::string_view text, std::string& out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '_') {
      out += text[i];
      continue;
    }
    bool digit_before = i > 0 && isHex(text[i - 1]);
    bool digit_after = i + 1 < text.size() && isHex(text[i + 1]);
    bool prefix_before = i > 0 && (text[i - 1] == 'x' || text[i - 1] == 'X' ||
                                   text[i - 1] == 'o' || text[i - 1] == 'O' ||
                                   text[i - 1] == 'b' || text[i - 1] == 'B');
    // A separator may follow the base prefix, so "0x_ff" passes, while "1__0", "1_" and "1_.5"
    // fail.
    if (!(digit_before || prefix_before) || !digit_after) return false;
  }
  return true;
}

std::optional<double> parseInteger(std::string_view digits, int base) {
  if (digits.empty()) return std::nullopt;
  unsigned long long v = 0;
  auto [end, ec] =
      std::from_chars(digits.data(), digits.data() + digits.size(), v, base);
  // Parsing must reach the end of the text, otherwise "09" in base 8 would pass as 0.
  if (ec != std::errc() || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  // A double holds integers exactly only up to 2^53; larger ones are rounded here.
  return static_cast<double>(v);
}

std::optional<double> parseFloat(std::string_view s, std::chars_format fmt) {
  if (s.empty()) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, fmt);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

// The code point of a character constant such as 'a' or '\n', or -1.
long charValue(std::string_view text) {
  std::string_view body = text.substr(1, text.size() - 2);
  if (body.empty()) return -1;
  std::size_t i = 0;
  long cp;
  if (body[0] == '\\') {
    ++i;
    // Noted before unescape moves the index, as the kind of escape decides how its output is read
    // below.
    char kind = i < body.size() ? body[i] : '\0';
    std::string out;
    if (!unescape(body, i, '\'', out)) return -1;
    if (kind == 'u' || kind == 'U') {
      std::size_t j = 0;
      cp = decodeUtf8(out, j);
    } else {
      // Octal and \x escapes give one byte that need not be valid UTF-8, so its value is taken as
      // it is: '\xff' is 255.
      cp = static_cast<unsigned char>(out[0]);
    }
  } else {
    cp = decodeUtf8(body, i);
  }
  // The constant must hold exactly one character: 'ab' stops at index 1 of 2 and gives -1.
  return i == body.size() ? cp : -1;
}

// The value of a number literal: decimal, 0x, 0o, 0b or leading-0 octal
// integers, decimal or hexadecimal floating point. An integer too large for
// 64 bits, or a leading-0 integer with the digit 8 or 9, sets `overflow`.
std::optional<double> numberValue(std::string_view text, bool& overflow) {
  overflow = false;
  std::string s;
  if (!stripUnderscores(text, s)) return std::nullopt;
  bool negative = false;
  std::string_view v = s;
  if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
    negative = v[0] == '-';
    v.remove_prefix(1);
  }
  std::optional<double> result;
  std::string_view prefix = v.substr(0, 2);
  bool integral =
      !v.empty() && v.find_first_not_of("0123456789") == std::string_view::npos;
  if (prefix == "0x" || prefix == "0X") {
    std::string_view rest = v.substr(2);
    if (rest.find_first_of(".pP") != std::string_view::npos) {
      // from_chars wants hexadecimal floats without "0x", hence the cut prefix: "0x1.8p1" is read
      // as "1.8p1", which is 1.5 * 2 = 3.
      result = parseFloat(rest, std::chars_format::hex);
    } else {
      result = parseInteger(rest, 16);
    }
  } else if (prefix == "0o" || prefix == "0O") {
    result = parseInteger(v.substr(2), 8);
  } else if (prefix == "0b" || prefix == "0B") {
    result = parseInteger(v.substr(2), 2);
  } else if (integral) {
    // A leading zero selects octal, so "017" is 15, while a lone "0" is read as decimal.
    result =
        v.size() > 1 && v[0] == '0' ? parseInteger(v, 8) : parseInteger(v, 10);
    // The text is known to be all digits here, so a failed parse can only mean a value over 64
    // bits or an 8 or 9 in an octal number.
    overflow = !result;
  } else if (v.find_first_of("0123456789") == 0 ||
             (v.size() > 1 && v[0] == '.')) {
    // The test for a leading digit or dot keeps out words such as "inf" and "nan", which
    // from_chars would accept.
    result = parseFloat(v, std::chars_format::general);
  }
  // An integer literal is never negative zero: -0 is 0.
  if (result && negative && !(integral && *result == 0)) *result = -*result;
  return result;
}

// Expects a code point up to 0x10FFFF and does not check it; unescape and format.cc's utf8 limit
// theirs beforehand.
void appendUtf8(std::string& out, unsigned long cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // Each byte after the first carries six bits under the mark 0x80. U+20AC splits into 2, 2 and
    // 0x2C and becomes E2 82 AC.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace vitae::engine
