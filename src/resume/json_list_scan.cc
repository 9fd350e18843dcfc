#include "resume/json_list_scan.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vitae {
namespace {

// The bytes are looked at in blocks of 64, one bit of a mask each, from
// the lowest.
constexpr std::size_t kBlock = 64;

struct BlockMasks {
  std::uint64_t quote = 0;
  std::uint64_t backslash = 0;
  std::uint64_t open = 0;   // "{" or "["
  std::uint64_t close = 0;  // "}" or "]"
};

#if defined(__SSE2__)
BlockMasks masksOf(const char* at) {
  BlockMasks masks;
  for (int part = 0; part < 4; ++part) {
    __m128i bytes =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part));
    // "[" and "]" are "{" and "}" but for the bit 0x20.
    __m128i folded = _mm_or_si128(bytes, _mm_set1_epi8(0x20));
    auto mask = [&](__m128i same) {
      return std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(same))}
             << (16 * part);
    };
    masks.quote |= mask(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')));
    masks.backslash |= mask(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\')));
    masks.open |= mask(_mm_cmpeq_epi8(folded, _mm_set1_epi8('{')));
    masks.close |= mask(_mm_cmpeq_epi8(folded, _mm_set1_epi8('}')));
  }
  return masks;
}
#else
BlockMasks masksOf(const char* at) {
  BlockMasks masks;
  for (std::size_t i = 0; i < kBlock; ++i) {
    std::uint64_t bit = std::uint64_t{1} << i;
    char c = at[i];
    if (c == '"') masks.quote |= bit;
    if (c == '\\') masks.backslash |= bit;
    if (c == '{' || c == '[') masks.open |= bit;
    if (c == '}' || c == ']') masks.close |= bit;
  }
  return masks;
}
#endif

// The bytes of a block that a backslash escapes. `carry` tells whether the
// block's first byte is escaped, and is left telling it of the next block.
std::uint64_t escapedBytes(std::uint64_t backslash, bool& carry) {
  std::uint64_t escaped = carry ? 1 : 0;
  carry = false;
  // An escaped backslash escapes nothing.
  std::uint64_t escapes = backslash & ~escaped;
  while (escapes != 0) {
    int at = std::countr_zero(escapes);
    if (at == 63) {
      carry = true;
      break;
    }
    escaped |= std::uint64_t{2} << at;
    escapes &= ~(std::uint64_t{3} << at);
  }
  return escaped;
}

// Bit i of the result is the parity of bits 0 to i of `bits`.
std::uint64_t prefixParity(std::uint64_t bits) {
  bits ^= bits << 1;
  bits ^= bits << 2;
  bits ^= bits << 4;
  bits ^= bits << 8;
  bits ^= bits << 16;
  bits ^= bits << 32;
  return bits;
}

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// Whether the bytes from `from` to before `to` are white space around one
// comma, or with `comma` false, white space alone.
bool separates(std::string_view text, std::size_t from, std::size_t to,
               bool comma) {
  while (from < to && isSpace(text[from])) ++from;
  if (comma) {
    if (from == to || text[from] != ',') return false;
    ++from;
    while (from < to && isSpace(text[from])) ++from;
  }
  return from == to;
}

}  // namespace

std::optional<ListScan> scanObjectList(std::string_view text,
                                       std::size_t open) {
  ListScan scan;
  std::size_t depth = 0;           // within the list's elements
  std::size_t after = open + 1;    // the byte after the last element
  std::uint64_t in_text = 0;       // all ones when a block starts in a text
  bool escaped_first = false;      // whether a block starts escaped
  char tail[kBlock];
  for (std::size_t at = open + 1; at < text.size(); at += kBlock) {
    const char* bytes = text.data() + at;
    if (text.size() - at < kBlock) {
      // The last block is made whole with white space.
      std::memset(tail, ' ', kBlock);
      std::memcpy(tail, bytes, text.size() - at);
      bytes = tail;
    }
    BlockMasks masks = masksOf(bytes);
    std::uint64_t quotes = masks.quote;
    if (masks.backslash != 0 || escaped_first) {
      quotes &= ~escapedBytes(masks.backslash, escaped_first);
    }
    // Set from each opening quote up to its closing one, which is clear.
    std::uint64_t inside = prefixParity(quotes) ^ in_text;
    in_text = static_cast<std::uint64_t>(static_cast<std::int64_t>(inside) >>
                                         63);
    std::uint64_t opens = masks.open & ~inside;
    std::uint64_t closes = masks.close & ~inside;
    for (std::uint64_t marks = opens | closes; marks != 0; marks &= marks - 1) {
      int bit = std::countr_zero(marks);
      if ((opens >> bit) & 1) {
        if (depth == 0) {
          if (bytes[bit] != '{' ||
              !separates(text, after, at + bit, !scan.starts.empty())) {
            return std::nullopt;
          }
          scan.starts.push_back(at + bit);
        }
        ++depth;
      } else if (depth > 0) {
        if (--depth == 0) after = at + bit + 1;
      } else {
        if (bytes[bit] != ']' || !separates(text, after, at + bit, false)) {
          return std::nullopt;
        }
        scan.close = at + bit;
        return scan;
      }
    }
  }
  return std::nullopt;
}

}  // namespace vitae
