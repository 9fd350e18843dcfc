// Content sniffing after the WHATWG MIME Sniffing Standard: the media type
// of an answer whose handler set none, derived from its first 512 bytes.
#pragma once

#include <string_view>

namespace vitae {

// The media type of `body`, such as "text/html; charset=utf-8",
// "text/plain; charset=utf-8", "application/pdf" or, when nothing else
// fits, "application/octet-stream". An empty body gives text/plain too;
// callers send no type for an empty body.
std::string_view sniffContentType(std::string_view body);

}  // namespace vitae
