// Link targets made from résumé texts: web addresses and telephone
// numbers in a form that every output kind can carry inside a link. Pure
// functions, safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace vitae {

// `text` as the target of a link, or "" when it cannot be one. An address
// with the scheme http, https, mailto or tel (any letter case) keeps it;
// one without a scheme ("example.com/me", "//example.com") becomes https;
// any other scheme (javascript:, data:, file:) gives "", as does a text
// that is empty or only blanks. Blanks around the text go; blanks,
// control characters, non-ASCII bytes and the characters " < > \ ^ ` { | }
// inside it are percent-encoded, so the result holds none of them.
std::string safeLinkUrl(std::string_view text);

// A tel: link for the telephone number `text`: "tel:", a "+" when the
// number starts with one, and its ASCII digits; "" when it has no digits.
std::string telephoneUrl(std::string_view text);

}  // namespace vitae
