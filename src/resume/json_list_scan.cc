#include "resume/json_list_scan.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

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
  std::uint64_t bracket = 0;  // "{", "[", "}" or "]"
};

// The bit 0x02 tells an opening bracket from a closing one.
bool opens(char bracket) { return (bracket & 0x02) != 0; }

#if defined(__SSE2__)
// The masks of the sixteen bytes at `at`.
BlockMasks masksOf16(const char* at) {
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  // "[" and "]" are "{" and "}" but for the bit 0x20.
  __m128i folded = _mm_or_si128(bytes, _mm_set1_epi8(0x20));
  __m128i brackets =
      _mm_or_si128(_mm_cmpeq_epi8(folded, _mm_set1_epi8('{')),
                   _mm_cmpeq_epi8(folded, _mm_set1_epi8('}')));
  auto mask = [](__m128i same) {
    return std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(same))};
  };
  return {mask(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'))),
          mask(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))), mask(brackets)};
}

BlockMasks masksOf(const char* at) {
  BlockMasks a = masksOf16(at);
  BlockMasks b = masksOf16(at + 16);
  BlockMasks c = masksOf16(at + 32);
  BlockMasks d = masksOf16(at + 48);
  return {a.quote | b.quote << 16 | c.quote << 32 | d.quote << 48,
          a.backslash | b.backslash << 16 | c.backslash << 32 |
              d.backslash << 48,
          a.bracket | b.bracket << 16 | c.bracket << 32 | d.bracket << 48};
}
#else
BlockMasks masksOf(const char* at) {
  BlockMasks masks;
  for (std::size_t i = 0; i < kBlock; ++i) {
    std::uint64_t bit = std::uint64_t{1} << i;
    char c = at[i];
    if (c == '"') masks.quote |= bit;
    if (c == '\\') masks.backslash |= bit;
    if (c == '{' || c == '[' || c == '}' || c == ']') masks.bracket |= bit;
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

// The scan's state from one block to the next.
class Scanner {
 public:
  Scanner(std::string_view text, std::size_t open)
      : text_(text), after_(open + 1) {}

  enum class Step { More, Done, Fail };

  // Looks at the block `bytes`, which holds the bytes from `at` on.
  Step block(const char* bytes, std::size_t at) {
    BlockMasks masks = masksOf(bytes);
    std::uint64_t quotes = masks.quote;
    if (masks.backslash != 0 || escaped_first_) {
      quotes &= ~escapedBytes(masks.backslash, escaped_first_);
    }
    // Set from each opening quote up to its closing one, which is clear.
    std::uint64_t inside = prefixParity(quotes) ^ in_text_;
    in_text_ = static_cast<std::uint64_t>(static_cast<std::int64_t>(inside) >>
                                          63);
    for (std::uint64_t marks = masks.bracket & ~inside; marks != 0;
         marks &= marks - 1) {
      int bit = std::countr_zero(marks);
      if (Step step = bracket(bytes[bit], at + bit); step != Step::More) {
        return step;
      }
    }
    return Step::More;
  }

  ListScan& scan() { return scan_; }

 private:
  Step bracket(char c, std::size_t at) {
    if (opens(c)) {
      if (depth_++ > 0) return Step::More;
      if (c != '{' || !separates(text_, after_, at, !scan_.starts.empty())) {
        return Step::Fail;
      }
      scan_.starts.push_back(at);
      return Step::More;
    }
    if (depth_ > 0) {
      if (--depth_ == 0) after_ = at + 1;
      return Step::More;
    }
    if (c != ']' || !separates(text_, after_, at, false)) return Step::Fail;
    scan_.close = at;
    return Step::Done;
  }

  std::string_view text_;
  ListScan scan_;
  std::size_t depth_ = 0;        // within the list's elements
  std::size_t after_;            // the byte after the last element
  std::uint64_t in_text_ = 0;    // all ones when a block starts in a text
  bool escaped_first_ = false;   // whether a block starts escaped
};

}  // namespace

std::optional<ListScan> scanObjectList(std::string_view text,
                                       std::size_t open) {
  Scanner scanner(text, open);
  std::size_t at = open + 1;
  Scanner::Step step = Scanner::Step::More;
  for (; step == Scanner::Step::More && text.size() - at >= kBlock;
       at += kBlock) {
    step = scanner.block(text.data() + at, at);
  }
  if (step == Scanner::Step::More && at < text.size()) {
    // The last block is made whole with white space.
    char tail[kBlock];
    std::memset(tail, ' ', kBlock);
    std::memcpy(tail, text.data() + at, text.size() - at);
    step = scanner.block(tail, at);
  }
  if (step != Scanner::Step::Done) return std::nullopt;
  return std::move(scanner.scan());
}

}  // namespace vitae
