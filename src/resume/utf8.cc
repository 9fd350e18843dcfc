/*
 * Measures, repairs and prints UTF-8 text. utf8Length() is the one judge of validity:
 * toValidUtf8() steps by its lengths, and printable() repairs its text first and then decodes it
 * sequence by sequence.
 */
#include "resume/utf8.h"

#include <cstdio>

namespace vitae {
namespace {

// The code point of the valid UTF-8 sequence of length n at text[i].
unsigned codePoint(std::string_view text, std::size_t i, std::size_t n) {
  // Indexed by n, from 1 to 4: the bits of the lead byte that carry data. E2 82 AC gives 2, then
  // 0x82, then 0x20AC.
  static constexpr unsigned kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  unsigned code = static_cast<unsigned char>(text[i]) & kLeadMask[n];
  for (std::size_t k = 1; k < n; ++k) {
    code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  }
  return code;
}

}  // namespace

std::size_t utf8Length(std::string_view text, std::size_t i) {
  auto byte = [&](std::size_t k) -> unsigned {
    // Reads 0 past the end; no continuation range holds 0, so a truncated sequence fails without a
    // bounds check of its own.
    return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
  };
  auto tail = [&](std::size_t k) { return (byte(k) & 0xC0) == 0x80; };
  unsigned b0 = byte(0);
  if (b0 < 0x80) return 1;
  if (b0 >= 0xC2 && b0 <= 0xDF) return tail(1) ? 2 : 0;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    unsigned b1 = byte(1);
    // After E0 a lower second byte would be overlong; after ED a higher one would be a surrogate.
    unsigned low = b0 == 0xE0 ? 0xA0 : 0x80;
    unsigned high = b0 == 0xED ? 0x9F : 0xBF;
    return b1 >= low && b1 <= high && tail(2) ? 3 : 0;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    unsigned b1 = byte(1);
    unsigned low = b0 == 0xF0 ? 0x90 : 0x80;
    unsigned high = b0 == 0xF4 ? 0x8F : 0xBF;
    return b1 >= low && b1 <= high && tail(2) && tail(3) ? 4 : 0;
  }
  return 0;
}

std::string toValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = utf8Length(text, i);
    if (n == 0) {
      out += kReplacementCharacter;
      ++i;
    } else {
      out.append(text, i, n);
      i += n;
    }
  }
  return out;
}

std::string printable(std::string_view text) {
  // Repaired first, so that n below is never 0 and the loop always advances.
  std::string valid = toValidUtf8(text);
  std::string out;
  for (std::size_t i = 0; i < valid.size();) {
    std::size_t n = utf8Length(valid, i);
    unsigned code = codePoint(valid, i, n);
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "<U+%.4X>", code);
      out += buffer;
    } else {
      out.append(valid, i, n);
    }
    i += n;
  }
  return out;
}

}  // namespace vitae
