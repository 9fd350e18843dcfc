// The scanning that every output kind's escapes share: a table of what
// each byte asks for, the fast search for the next byte that does not
// pass, and the common loop that copies passing runs whole and hands each
// other byte to the kind's own step. For the escape files of output/ only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vitae::escaping {

using std::size_t;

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

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

inline bool isAlnum(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline char next(std::string_view text, size_t i) {
  return i + 1 < text.size() ? text[i + 1] : '\0';
}

// Whether the character after text[i] ends a list mark: a blank, a
// control character (which the escapes make a blank) or the end.
inline bool endsMark(std::string_view text, size_t i) {
  return static_cast<unsigned char>(next(text, i)) <= ' ';
}

// Whether text[i] starts a C1 control character (U+0080 to U+009F), which
// the escapes write as a blank like the other control characters.
inline bool isC1(std::string_view text, size_t i) {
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

// The index of the first byte of `text` from `i` on that `table` does not
// pass, or text.size().
size_t passingRun(std::string_view text, size_t i, const Table& table);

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

// A table that escapes the characters of `escape` and passes every other
// byte, for the mark-up escapes.
constexpr Table makeMarkupTable(std::string_view escape) {
  Table table{};
  for (char c : escape) table[static_cast<unsigned char>(c)] = Act::Escape;
  return table;
}
// Whether a text passes `table` whole and its first byte cannot be a mark
// of the start (a blank, a digit or a byte `start_table` does not pass).
inline bool passesWhole(std::string_view text, const Table& table,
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

}  // namespace vitae::escaping
