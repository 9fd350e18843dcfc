/*
 * Expands a printf-style format into a string. formatPrintf copies plain bytes through, has
 * readSpec turn the text after each percent sign into a Directive, and hands that with the next
 * argument to formatOne, which picks a formatter by the kind of value. The formatters build the
 * bare text first, then the sign of a number, and pad last, because the width covers both. A verb
 * that doesn't suit its value, a missing or surplus argument and an unfinished directive become a
 * "%!" note in the output instead of an exception.
 */
#include "engine/format.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "engine/builtins.h"
#include "engine/literal.h"

namespace vitae::engine {
namespace {

struct Directive {
  bool minus = false;
  bool plus = false;
  bool space = false;
  bool zero = false;
  int width = -1;
  // For width and precision -1 means not given. Precision needs the distinction, as 0 is a real
  // one: "%.0f" prints no decimals, "%f" prints six.
  int precision = -1;
  char verb = 'v';
};

// Fills up to the width, counted in bytes; a longer text is never cut.
std::string pad(std::string s, const Directive& directive, bool numeric) {
  if (directive.width < 0 || static_cast<int>(s.size()) >= directive.width)
    return s;
  std::size_t fill = directive.width - s.size();
  // Tested before zero, so a minus flag wins: 42 under "%-05d" gets three spaces on its right, no
  // zeros.
  if (directive.minus) return s + std::string(fill, ' ');
  if (directive.zero && numeric) {
    // Zeros go after a sign: "-42" under "%06d" has a fill of 3 inserted at 1, giving "-00042".
    std::size_t sign = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    return s.insert(sign, fill, '0');
  }
  return std::string(fill, ' ') + s;
}

std::string withSign(std::string s, const Directive& directive) {
  if (!s.empty() && s[0] != '-') {
    if (directive.plus) return "+" + s;
    if (directive.space) return " " + s;
  }
  return s;
}

// The Go type that Go's fmt would name for the value, and the value, as
// printf shows a mismatched operand: "string=x", or "<nil>".
std::string typedValue(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null:
      return "<nil>";
    case Value::Kind::Bool:
      return "bool=" + toText(v);
    case Value::Kind::Number:
      return "float64=" + toText(v);
    case Value::Kind::Text:
      return "string=" + toText(v);
    case Value::Kind::List:
      return "[]interface {}=" + toText(v);
    case Value::Kind::Map:
      return "map[string]interface {}=" + toText(v);
    default:
      return typeName(v) + "=" + toText(v);
  }
}

std::string badVerb(char verb, const Value& v) {
  return std::string("%!") + verb + "(" + typedValue(v) + ")";
}

std::string formatFloat(double d, const Directive& directive) {
  // NaN, the infinities and a g without a precision take the engine's own text for a number, not
  // snprintf's six-digit default.
  if (std::isnan(d) || std::isinf(d) ||
      ((directive.verb == 'g' || directive.verb == 'G') &&
       directive.precision < 0)) {
    return toText(Value(d));
  }
  char conv[8];
  // Builds a conversion such as "%.*f", whose star takes the precision as an argument.
  std::snprintf(conv, sizeof conv, "%%.*%c", directive.verb);
  int precision = directive.precision < 0 ? 6 : directive.precision;
  // The first call only measures, so a large value or precision can't overrun a fixed buffer.
  int size = std::snprintf(nullptr, 0, conv, precision, d);
  std::string out(static_cast<std::size_t>(size), '\0');
  std::snprintf(out.data(), out.size() + 1, conv, precision, d);
  return out;
}

std::string formatInteger(double d, char verb) {
  char buf[80];
  const char* conv = verb == 'x' ? "%llx" : verb == 'X' ? "%llX" : "%lld";
  bool negative = d < 0;
  // The magnitude is converted and the minus put in front, so -255 under "%x" gives "-ff" and not
  // a two's complement pattern.
  std::snprintf(buf, sizeof buf, conv, static_cast<long long>(std::fabs(d)));
  return (negative ? "-" : "") + std::string(buf);
}

std::string utf8(double d) {
  unsigned long cp =
      d >= 0 && d <= 0x10FFFF ? static_cast<unsigned long>(d) : 0xFFFD;
  std::string out;
  appendUtf8(out, cp);
  return out;
}

std::string formatNumber(double d, const Directive& directive) {
  // The 9e18 bound keeps the later cast to long long within its range.
  bool whole = std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e18;
  switch (directive.verb) {
    case 'd':
    case 'x':
    case 'X':
      if (!whole) return badVerb(directive.verb, Value(d));
      return pad(withSign(formatInteger(d, directive.verb), directive),
                 directive, true);
    case 'c':
      if (!whole) return badVerb(directive.verb, Value(d));
      return pad(utf8(d), directive, false);
    case 'v':
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G': {
      Directive s = directive;
      // A plain "%v" thus ends in toText, while "%.3v" formats 3.14159 as "%.3g" does, giving
      // "3.14".
      if (s.verb == 'v') s.verb = 'g';
      return pad(withSign(formatFloat(d, s), directive), directive, true);
    }
    default:
      return badVerb(directive.verb, Value(d));
  }
}

std::string formatText(std::string_view text, const Directive& directive) {
  std::string s(text);
  switch (directive.verb) {
    case 'v':
    case 's':
      // Precision cuts a text to that many bytes before padding; q, x and X ignore it.
      if (directive.precision >= 0 &&
          static_cast<int>(s.size()) > directive.precision) {
        s.resize(directive.precision);
      }
      return pad(s, directive, false);
    case 'q':
      return pad(quote(s), directive, false);
    case 'x':
    case 'X': {
      std::string hex;
      char buf[4];
      for (char c : s) {
        // Without the cast to unsigned char, a byte above 0x7f could be negative and print as
        // eight digits, more than buf holds.
        std::snprintf(buf, sizeof buf, directive.verb == 'x' ? "%02x" : "%02X",
                      static_cast<unsigned char>(c));
        hex += buf;
      }
      return pad(hex, directive, false);
    }
    default:
      return badVerb(directive.verb, Value(text));
  }
}

std::string formatOne(const Value& v, const Directive& directive) {
  switch (v.kind()) {
    case Value::Kind::Number:
      return formatNumber(v.asNumber(), directive);
    case Value::Kind::Text:
      return formatText(v.asText(), directive);
    case Value::Kind::Bool:
      if (directive.verb != 'v' && directive.verb != 't')
        return badVerb(directive.verb, v);
      return pad(v.asBool() ? "true" : "false", directive, false);
    case Value::Kind::Null:
      if (directive.verb != 'v') return badVerb(directive.verb, v);
      return pad("<nil>", directive, false);
    default:
      if (directive.verb != 'v' && directive.verb != 's')
        return badVerb(directive.verb, v);
      return pad(toText(v), directive, false);
  }
}

// Reads the flags, width and precision after a "%"; returns false when the
// format ends before the verb.
bool readSpec(std::string_view format, std::size_t& i, Directive& directive) {
  for (; i < format.size(); ++i) {
    char c = format[i];
    if (c == '-') {
      directive.minus = true;
    } else if (c == '+') {
      directive.plus = true;
    } else if (c == ' ') {
      directive.space = true;
    } else if (c == '0') {
      // Zeros ahead of the width are taken here as flags, so "%08.3f" reads as zero, width 8,
      // precision 3.
      directive.zero = true;
    } else if (c != '#') {
      break;
    }
  }
  auto number = [&](int& out) {
    std::size_t start = i;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
    if (i > start) {
      std::from_chars(format.data() + start, format.data() + i, out);
      // Caps the padding or digits one directive can ask for.
      if (out > 1000) out = 1000;
    }
    return i > start;
  };
  number(directive.width);
  if (i < format.size() && format[i] == '.') {
    ++i;
    // A dot without digits means precision 0, as in "%.f".
    if (!number(directive.precision)) directive.precision = 0;
  }
  if (i >= format.size()) return false;
  directive.verb = format[i++];
  return true;
}

}  // namespace

std::string formatPrintf(std::string_view format, std::span<const Value> args) {
  std::string out;
  std::size_t next_arg = 0;
  for (std::size_t i = 0; i < format.size();) {
    char c = format[i++];
    if (c != '%') {
      out += c;
      continue;
    }
    Directive directive;
    if (!readSpec(format, i, directive)) {
      out += "%!(NOVERB)";
      break;
    }
    // A literal percent uses up no argument.
    if (directive.verb == '%') {
      out += '%';
    } else if (next_arg >= args.size()) {
      out += std::string("%!") + directive.verb + "(MISSING)";
    } else {
      out += formatOne(args[next_arg++], directive);
    }
  }
  // Formatting 1 and "x" with "%d" gives "1%!(EXTRA string=x)".
  if (next_arg < args.size()) {
    out += "%!(EXTRA ";
    for (std::size_t i = next_arg; i < args.size(); ++i) {
      if (i > next_arg) out += ", ";
      out += typedValue(args[i]);
    }
    out += ")";
  }
  return out;
}

}  // namespace vitae::engine
