#include "output/escape_scan.h"

#include <cstring>

#include "output/escapes.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace vitae {
namespace escaping {
namespace {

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


}  // namespace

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

}  // namespace escaping

std::string escapeNothing(std::string_view text, Unprintables*) {
  return std::string(text);
}

}  // namespace vitae
