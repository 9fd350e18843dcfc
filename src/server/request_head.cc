/*
 * Finds the head of an HTTP request at the start of a buffer and reads it, and takes a request
 * target apart into path and query. The scan first looks for the closing blank line, then passes
 * line after line to readers that fill a RequestHead, and last draws the connection settings and
 * the body framing from the collected fields. A reader that objects returns false with the
 * finished refusal in `bad`, which the scan hands back at once. Nothing is kept between calls, so
 * after NeedMore the caller scans the longer buffer again from its first byte.
 */
#include "server/request_head.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <limits>

namespace vitae {
namespace {

// Takes an unsigned char because std::isalnum is undefined for negative values, which a plain char
// above 0x7f can be.
bool isTokenChar(unsigned char c) {
  if (std::isalnum(c)) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) !=
         std::string_view::npos;
}

bool isToken(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return isTokenChar(static_cast<unsigned char>(c));
  });
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes are compared first, so strncasecmp reads past neither view; they need not end in a
  // NUL.
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Strips spaces and tabs only. A control character at the edge of a value stays, for readField to
// refuse.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

// The comma-separated elements of a list header, trimmed; empty elements
// are dropped, as the grammar allows.
std::vector<std::string_view> listElements(std::string_view value) {
  std::vector<std::string_view> elements;
  while (!value.empty()) {
    size_t comma = value.find(',');
    std::string_view element = trim(value.substr(0, comma));
    if (!element.empty()) elements.push_back(element);
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return elements;
}

// A refusal saying `sentence`.
HeadScan refusedSaying(int status, std::string sentence) {
  HeadScan scan;
  scan.state = HeadScan::State::Refused;
  scan.refusal.status = status;
  scan.refusal.text = std::move(sentence);
  return scan;
}

// A refusal of a malformed request, saying `why`.
HeadScan refused(int status, std::string_view why) {
  return refusedSaying(status,
                       "The request is malformed: " + std::string(why) + ".\n");
}

// Splits off the next line of `rest` (CRLF or LF); false when a bare CR
// sits inside it.
bool nextLine(std::string_view& rest, std::string_view& line) {
  // Without a line feed `lf` is npos: substr then takes all that is left, and `rest` becomes
  // empty.
  size_t lf = rest.find('\n');
  line = rest.substr(0, lf);
  rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line.find('\r') == std::string_view::npos;
}

// request-line: method SP request-target SP "HTTP/1." DIGIT
bool readRequestLine(std::string_view line, RequestHead& head, HeadScan& bad) {
  // Cuts at the first and the last space, so extra spaces land in the target and are refused
  // there. "GET /a b HTTP/1.1" yields the target "/a b"; "GET /" has one space, so both positions
  // agree and the line is refused.
  size_t first = line.find(' ');
  size_t last = line.rfind(' ');
  if (first == std::string_view::npos || first == last) {
    bad = refused(400, "its request line is not \"METHOD target HTTP/1.1\"");
    return false;
  }
  std::string_view method = line.substr(0, first);
  std::string_view target = line.substr(first + 1, last - first - 1);
  std::string_view version = line.substr(last + 1);
  if (!isToken(method)) {
    bad = refused(400, "its method is not a name");
    return false;
  }
  bool target_ok =
      !target.empty() && std::none_of(target.begin(), target.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u <= ' ' || u == 0x7f;
      });
  if (!target_ok) {
    bad = refused(400, "its target is empty or holds spaces");
    return false;
  }
  // The length test comes first because the fixed positions 5 to 7 are read after it.
  if (version.size() != 8 || version.substr(0, 5) != "HTTP/" ||
      !std::isdigit(static_cast<unsigned char>(version[5])) ||
      version[6] != '.' ||
      !std::isdigit(static_cast<unsigned char>(version[7]))) {
    bad = refused(400, "its request line names no HTTP version");
    return false;
  }
  // A well-formed version with another major number gets 505, not 400: "HTTP/2.0" ends here. Any
  // minor digit passes, and later code only tells 0 from 1 and above.
  if (version[5] != '1') {
    bad = refusedSaying(505, "This service speaks HTTP/1.1 only.\n");
    return false;
  }
  head.method = std::string(method);
  head.target = std::string(target);
  head.minor_version = version[7] - '0';
  return true;
}

// field-line: field-name ":" OWS field-value OWS
bool readField(std::string_view line, RequestHead& head, HeadScan& bad) {
  // Needs a line that is not empty, as front() is read unchecked; scanRequestHead leaves its loop
  // at the blank line before calling this.
  if (line.front() == ' ' || line.front() == '\t') {
    bad = refused(400, "a header line is folded onto the one before");
    return false;
  }
  size_t colon = line.find(':');
  // The name is tested up to the colon untrimmed, so "Host : x" is refused for its space and ": x"
  // for its empty name.
  if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) {
    bad = refused(400, "a header line is not \"Name: value\"");
    return false;
  }
  std::string_view value = trim(line.substr(colon + 1));
  bool clean = std::none_of(value.begin(), value.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return (u < ' ' && u != '\t') || u == 0x7f;
  });
  if (!clean) {
    bad = refused(400, "a header holds control characters");
    return false;
  }
  head.headers.emplace_back(std::string(line.substr(0, colon)),
                            std::string(value));
  return true;
}

// "007" and "7" are one length.
std::string_view withoutLeadingZeros(std::string_view digits) {
  size_t first = digits.find_first_not_of('0');
  // A length of zeros only, such as "000", has no first other digit and becomes "0", so it equals
  // "0" but not an empty text.
  return first == std::string_view::npos ? "0" : digits.substr(first);
}

// The body's framing from Content-Length and Transfer-Encoding, after
// RFC 9112 section 6, refusing every combination two readers could read
// differently.
bool readFraming(RequestHead& head, HeadScan& bad) {
  std::vector<std::string_view> lengths;
  std::vector<std::string_view> codings;
  for (const auto& [name, value] : head.headers) {
    if (equalsIgnoringCase(name, "Content-Length")) {
      std::vector<std::string_view> elements = listElements(value);
      // listElements drops empty elements, so a Content-Length with no value would vanish and
      // count as no length at all. The empty entry keeps it in the list, and the number check
      // below refuses it.
      if (elements.empty()) elements.push_back("");
      lengths.insert(lengths.end(), elements.begin(), elements.end());
    } else if (equalsIgnoringCase(name, "Transfer-Encoding")) {
      std::vector<std::string_view> elements = listElements(value);
      codings.insert(codings.end(), elements.begin(), elements.end());
    }
  }
  for (std::string_view length : lengths) {
    if (length.empty() ||
        length.find_first_not_of("0123456789") != std::string_view::npos) {
      bad = refused(400, "its length is not a number");
      return false;
    }
  }
  for (std::string_view length : lengths) {
    // Compared as digits rather than numbers, so lengths too big for 64 bits are still told apart.
    // "5, 005" passes as one length; "5, 6" is refused.
    if (withoutLeadingZeros(length) != withoutLeadingZeros(lengths.front())) {
      bad = refused(400, "it gives two different lengths");
      return false;
    }
  }
  if (!codings.empty()) {
    if (!lengths.empty()) {
      bad = refused(400, "it gives a length and chunked encoding");
      return false;
    }
    if (head.minor_version == 0) {
      bad = refused(400, "HTTP/1.0 has no transfer encodings");
      return false;
    }
    if (codings.size() != 1 || !equalsIgnoringCase(codings[0], "chunked")) {
      bad = refusedSaying(
          501, "This service takes no transfer encoding but chunked.\n");
      return false;
    }
    head.framing = BodyFraming::Chunked;
    return true;
  }
  if (lengths.empty()) return true;
  uint64_t length = 0;
  for (char c : lengths.front()) {
    uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, since unsigned overflow would wrap to a small length. The maximum
    // ends in 1615: with 1844674407370955161 read so far, a next digit 5 just fits, while 6 lowers
    // the bound to 1844674407370955160 and the length is pinned to the maximum.
    if (length > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
      length = std::numeric_limits<uint64_t>::max();  // past every cap
      break;
    }
    length = length * 10 + digit;
  }
  // A declared length of 0 is recorded as None, so Length framing implies at least one byte to
  // come.
  head.framing = length == 0 ? BodyFraming::None : BodyFraming::Length;
  head.content_length = length;
  return true;
}

// Sets whether the connection persists and whether the client awaits a go-ahead, and checks Host.
// From HTTP/1.1 on, persistence is the default and only "close" changes it; HTTP/1.0 starts closed
// and needs "keep-alive". A second Host is refused even if it repeats the first.
bool readConnectionHeaders(RequestHead& head, HeadScan& bad) {
  head.keep_alive = head.minor_version >= 1;
  bool has_host = false;
  for (const auto& [name, value] : head.headers) {
    if (equalsIgnoringCase(name, "Host")) {
      if (has_host) {
        bad = refused(400, "it names two hosts");
        return false;
      }
      has_host = true;
    } else if (equalsIgnoringCase(name, "Connection")) {
      for (std::string_view option : listElements(value)) {
        if (equalsIgnoringCase(option, "close")) head.keep_alive = false;
        if (equalsIgnoringCase(option, "keep-alive") &&
            head.minor_version == 0) {
          head.keep_alive = true;
        }
      }
    } else if (equalsIgnoringCase(name, "Expect")) {
      if (!equalsIgnoringCase(value, "100-continue")) {
        bad = refusedSaying(
            417, "This service knows no expectation but 100-continue.\n");
        return false;
      }
      // An HTTP/1.0 client's expectation is accepted but not acted on.
      head.expects_continue = head.minor_version >= 1;
    }
  }
  if (!has_host && head.minor_version >= 1) {
    bad = refused(400, "it names no host");
    return false;
  }
  return true;
}

// The value of one hex digit, or -1 for any other character, which percentDecoded uses as its
// test.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes in one pass, so its output is not decoded again: "%2541" gives "%41", and "%2B" gives a
// plus, not a space. A "%" without two hex digits after it is kept as it stands.
std::string percentDecoded(std::string_view text, bool plus_is_space) {
  std::string decoded;
  decoded.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
        hexValue(text[i + 2]) >= 0) {
      // For "%41" this is 4 * 16 + 1 = 65, the letter A.
      decoded.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 +
                                          hexValue(text[i + 2])));
      i += 2;
    } else if (c == '+' && plus_is_space) {
      decoded.push_back(' ');
    } else {
      decoded.push_back(c);
    }
  }
  return decoded;
}

}  // namespace

// The view points into `headers`, so it lasts only while that entry does. An absent header and one
// with an empty value both give "".
std::string_view RequestHead::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equalsIgnoringCase(key, name)) return value;
  }
  return "";
}

HeadScan scanRequestHead(std::string_view bytes) {
  // Empty lines before a request are tolerated, as RFC 9112 asks.
  size_t start = 0;
  while (start < bytes.size() &&
         (bytes[start] == '\r' || bytes[start] == '\n')) {
    ++start;
  }
  size_t end = std::string_view::npos;
  // At each line feed, looks whether the next line is empty, ending in LF or CRLF. `end` lands
  // just past it and is counted from the start of `bytes`, skipped empty lines included, so
  // head_bytes is what the caller has to consume.
  for (size_t lf = bytes.find('\n', start); lf != std::string_view::npos;
       lf = bytes.find('\n', lf + 1)) {
    if (lf + 1 < bytes.size() && bytes[lf + 1] == '\n') {
      end = lf + 2;
      break;
    }
    if (lf + 2 < bytes.size() && bytes[lf + 1] == '\r' &&
        bytes[lf + 2] == '\n') {
      end = lf + 3;
      break;
    }
  }
  if (end == std::string_view::npos || end > kMaxHeadBytes) {
    // Body bytes behind a finished head do not count, because the cap is compared with `end`.
    // Without a blank line, 16384 bytes still give NeedMore and 16385 are refused.
    if (bytes.size() <= kMaxHeadBytes && end == std::string_view::npos) {
      return HeadScan{};
    }
    return refusedSaying(
        431,
        "The request's headers are too large: this service takes at "
        "most " +
            std::to_string(kMaxHeadBytes / 1024) + " KiB of them.\n");
  }

  HeadScan bad;
  RequestHead head;
  std::string_view rest = bytes.substr(start, end - start);
  std::string_view line;
  if (!nextLine(rest, line)) return refused(400, "a line holds a lone CR");
  if (!readRequestLine(line, head, bad)) return bad;
  while (nextLine(rest, line)) {
    if (line.empty()) break;
    if (head.headers.size() == kMaxHeaderFields) {
      return refusedSaying(
          431,
          "The request has too many headers: this service takes at "
          "most " +
              std::to_string(kMaxHeaderFields) + ".\n");
    }
    if (!readField(line, head, bad)) return bad;
  }
  // The loop ends either at the blank line, which leaves `line` empty, or at a line with a bare
  // CR, which cannot be empty. A line left over here therefore means the latter.
  if (!line.empty()) return refused(400, "a line holds a lone CR");
  if (!readConnectionHeaders(head, bad) || !readFraming(head, bad)) return bad;

  HeadScan scan;
  scan.state = HeadScan::State::Complete;
  scan.head_bytes = end;
  scan.head = std::move(head);
  return scan;
}

std::string targetPath(std::string_view target) {
  if (target.substr(0, 7) == "http://" || target.substr(0, 8) == "https://") {
    size_t slash = target.find('/', target.find("//") + 2);
    target = slash == std::string_view::npos ? "/" : target.substr(slash);
  }
  // The query is cut off before decoding, so an encoded "%3F" stays part of the path.
  return percentDecoded(target.substr(0, target.find('?')), false);
}

// Splits at "&" and the first "=" before decoding, so an encoded "%26" or "%3D" stays inside its
// name or value. "a=b=c" gives a the value "b=c", a bare "a" gets an empty value, and empty pairs
// are skipped.
Fields targetQuery(std::string_view target) {
  Fields fields;
  size_t mark = target.find('?');
  if (mark == std::string_view::npos) return fields;
  std::string_view query = target.substr(mark + 1);
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    if (!pair.empty()) {
      size_t eq = pair.find('=');
      fields.emplace_back(percentDecoded(pair.substr(0, eq), true),
                          eq == std::string_view::npos
                              ? ""
                              : percentDecoded(pair.substr(eq + 1), true));
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return fields;
}

}  // namespace vitae
