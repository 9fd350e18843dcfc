// A fast look over a JSON list of objects that finds where each element
// starts and where the list ends without reading any value, so that the
// elements can be read apart (by several streams at once). It follows
// texts and their escapes, counts brackets and checks the separators
// between elements, and nothing else.
#pragma once

#include <cstddef>
#include <optional>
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
std::optional<ListScan> scanObjectList(std::string_view text,
                                       std::size_t open);

}  // namespace vitae
