// A fast look over a JSON list of objects that finds where each element
// starts and where the list ends without reading any value, so that the
// elements can be read apart (by several streams at once). It follows
// texts and their escapes, counts brackets and checks the separators
// between elements, and nothing else.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vitae {

struct ListScan {
  std::vector<std::size_t> starts;  // the byte of each element's "{"
  std::size_t close = 0;            // the byte of the list's "]"
};

// Scans the list whose "[" is the byte `open` of text. Gives nullopt when
// an element is not an object, when anything but white space around one
// comma stands between two elements, or when the list does not end. For a
// valid JSON list of objects the places are exact; for other texts they
// may be anything (an object is not checked inside), so that whoever reads
// the elements from them must check that each ends where the next starts.
std::optional<ListScan> scanObjectList(std::string_view text, std::size_t open);

// The same scan in pieces that several threads may look at at once, then
// joined in order: a piece starts right after the "[" or after a line
// break, which no JSON text holds, so that each piece starts outside any
// text.

// What one piece holds: the brackets met at the lowest depth so far, which
// may open elements, and those that go lower, one of which may close the
// list; depths count from the piece's start.
struct ListPiece {
  // What stands before an opening bracket, as far as its piece shows.
  enum class Lead : unsigned char {
    kPieceStart,  // white space back to the start of the piece, or none
    kSeparator,   // "}" and one comma, with white space around them
    kOther,       // anything else
    kUnknown,     // a comma, and white space back to the start of the piece
  };
  struct Mark {
    std::size_t at;        // the bracket's byte
    std::ptrdiff_t depth;  // before an opening one, after a closing one
    bool brace = false;    // an opening "{"
    Lead lead = Lead::kOther;
  };
  std::vector<Mark> opens;
  std::vector<Mark> lows;
  std::ptrdiff_t depth = 0;  // at the end of the piece
};

// Where the pieces of the list at `open` start, at most `count` of them:
// the first right after the "[", each other after a line break, about as
// far apart as the rest of the text allows. Each piece ends where the next
// starts, the last at the end of the text.
std::vector<std::size_t> listPieceStarts(std::string_view text,
                                         std::size_t open, std::size_t count);

// Scans the piece of text from `from` to before `to`; `first` for the
// first piece, whose scan ends at the list's "]".
ListPiece scanListPiece(std::string_view text, std::size_t from, std::size_t to,
                        bool first);

// The scan of the list at `open` from its pieces, in order, as
// scanObjectList() gives it.
std::optional<ListScan> joinListPieces(std::string_view text, std::size_t open,
                                       std::span<const ListPiece> pieces);

}  // namespace vitae
