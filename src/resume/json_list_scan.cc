#include "resume/json_list_scan.h"

#include <algorithm>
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
  __m128i brackets = _mm_or_si128(_mm_cmpeq_epi8(folded, _mm_set1_epi8('{')),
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
  return {
      a.quote | b.quote << 16 | c.quote << 32 | d.quote << 48,
      a.backslash | b.backslash << 16 | c.backslash << 32 | d.backslash << 48,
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

// The place before the white space that ends at `at`, no further back than
// `floor`.
std::size_t beforeSpace(std::string_view text, std::size_t at,
                        std::size_t floor) {
  while (at > floor && isSpace(text[at - 1])) --at;
  return at;
}

// Whether the element at `start` of the list whose "[" is at `open` follows
// "[" (when `first`) or "}" and one comma, with nothing but white space
// between.
bool followsSeparator(std::string_view text, std::size_t open,
                      std::size_t start, bool first) {
  std::size_t at = beforeSpace(text, start, open);
  if (first) return at == open + 1;
  if (at == open + 1 || text[at - 1] != ',') return false;
  at = beforeSpace(text, at - 1, open);
  return at > open + 1 && text[at - 1] == '}';
}

// Looks at one piece of a list's text, which starts outside any text, in
// blocks, and notes in `piece` the brackets that may open an element or
// close the list.
class Scanner {
 public:
  // `first`: the piece starts right after the list's "[", so that its
  // depth is known and the scan may end at the list's "]". The piece
  // starts at byte `from` of `text`.
  Scanner(ListPiece& piece, bool first, std::string_view text, std::size_t from)
      : piece_(piece), first_(first), text_(text), from_(from) {}

  // Looks at the block `bytes`, which holds the bytes from `at` on; false
  // once the list's "]" is found.
  bool block(const char* bytes, std::size_t at) {
    BlockMasks masks = masksOf(bytes);
    std::uint64_t quotes = masks.quote;
    if (masks.backslash != 0 || escaped_first_) {
      quotes &= ~escapedBytes(masks.backslash, escaped_first_);
    }
    // Set from each opening quote up to its closing one, which is clear.
    std::uint64_t inside = prefixParity(quotes) ^ in_text_;
    in_text_ =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(inside) >> 63);
    for (std::uint64_t marks = masks.bracket & ~inside; marks != 0;
         marks &= marks - 1) {
      int bit = std::countr_zero(marks);
      if (!bracket(bytes[bit], at + bit)) return false;
    }
    return true;
  }

 private:
  bool bracket(char c, std::size_t at) {
    // Elements open at the lowest depth inside the list, and the list's
    // "]" goes lower still.
    if (opens(c)) {
      if (piece_.depth == lowest_) {
        piece_.opens.push_back({at, piece_.depth, c == '{', leadOf(at)});
      }
      ++piece_.depth;
      return true;
    }
    if (--piece_.depth >= lowest_) return true;
    lowest_ = piece_.depth;
    piece_.lows.push_back({at, piece_.depth});
    return !(first_ && piece_.depth < 0);
  }

  // Looked at here, where the bytes were just read, so that joining the
  // pieces need not read the text again.
  ListPiece::Lead leadOf(std::size_t at) const {
    using Lead = ListPiece::Lead;
    at = beforeSpace(text_, at, from_);
    if (at == from_) return Lead::kPieceStart;
    if (text_[at - 1] != ',') return Lead::kOther;
    at = beforeSpace(text_, at - 1, from_);
    if (at == from_) return Lead::kUnknown;
    return text_[at - 1] == '}' ? Lead::kSeparator : Lead::kOther;
  }

  ListPiece& piece_;
  bool first_;
  std::string_view text_;
  std::size_t from_;
  std::ptrdiff_t lowest_ = 0;
  std::uint64_t in_text_ = 0;   // all ones when a block starts in a text
  bool escaped_first_ = false;  // whether a block starts escaped
};

}  // namespace

std::vector<std::size_t> listPieceStarts(std::string_view text,
                                         std::size_t open, std::size_t count) {
  std::vector<std::size_t> starts{open + 1};
  std::size_t length = text.size() - (open + 1);
  for (std::size_t k = 1; k < count; ++k) {
    std::size_t from = open + 1 + length / count * k;
    if (from < starts.back()) continue;
    std::size_t line = text.find('\n', from);
    if (line == std::string_view::npos) break;
    if (line + 1 < text.size()) starts.push_back(line + 1);
  }
  return starts;
}

ListPiece scanListPiece(std::string_view text, std::size_t from, std::size_t to,
                        bool first) {
  ListPiece piece;
  Scanner scanner(piece, first, text, from);
  std::size_t at = from;
  bool more = true;
  for (; more && to - at >= kBlock; at += kBlock) {
    more = scanner.block(text.data() + at, at);
  }
  if (more && at < to) {
    // The last block is made whole with white space.
    char tail[kBlock];
    std::memset(tail, ' ', kBlock);
    std::memcpy(tail, text.data() + at, to - at);
    scanner.block(tail, at);
  }
  return piece;
}

std::optional<ListScan> joinListPieces(std::string_view text, std::size_t open,
                                       std::span<const ListPiece> pieces) {
  ListScan scan;
  // Room for every bracket that may open an element, taken at once: the
  // list grows on one thread, and its doublings would fault in fresh pages
  // twice over.
  std::size_t opens = 0;
  for (const ListPiece& piece : pieces) opens += piece.opens.size();
  scan.starts.reserve(opens);
  std::ptrdiff_t depth = 0;  // where each piece starts
  for (const ListPiece& piece : pieces) {
    auto close = std::find_if(
        piece.lows.begin(), piece.lows.end(),
        [&](const ListPiece::Mark& low) { return depth + low.depth < 0; });
    std::size_t end = close != piece.lows.end() ? close->at : text.size();
    for (const ListPiece::Mark& mark : piece.opens) {
      if (mark.at > end) break;
      if (depth + mark.depth != 0) continue;
      if (!mark.brace) return std::nullopt;
      // What the piece could not tell is read from the text.
      using Lead = ListPiece::Lead;
      bool first = scan.starts.empty();
      bool separated = mark.lead == Lead::kSeparator;
      if (first || mark.lead == Lead::kPieceStart ||
          mark.lead == Lead::kUnknown) {
        separated = followsSeparator(text, open, mark.at, first);
      }
      if (!separated) return std::nullopt;
      scan.starts.push_back(mark.at);
    }
    if (close != piece.lows.end()) {
      if (depth + close->depth != -1 || text[end] != ']') return std::nullopt;
      std::size_t at = beforeSpace(text, end, open);
      if (at != open + 1 && text[at - 1] != '}') return std::nullopt;
      scan.close = end;
      return scan;
    }
    depth += piece.depth;
    if (depth < 0) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<ListScan> scanObjectList(std::string_view text,
                                       std::size_t open) {
  ListPiece piece = scanListPiece(text, open + 1, text.size(), true);
  return joinListPieces(text, open, std::span(&piece, 1));
}

}  // namespace vitae
