// The manual page vitae(1): a page written in roff with the man macros,
// whose option list is made from the same option table that -h lists, and
// whose style list from the same catalogue, so that the two cannot
// disagree.
#pragma once

#include <string>
#include <string_view>

#include "cli/flags.h"
#include "output/style_catalog.h"

namespace vitae {

// `page` with its lines "@OPTIONS@" and "@STYLES@" replaced by the entries
// of `flags` (each as -h writes it: name, "string" for a text option, the
// description and any default) and of `styles` (each with the kinds it
// has), and "@VERSION@" anywhere by `version`. Texts are escaped for roff.
std::string fillManPage(std::string_view page, const FlagSet& flags,
                        const StyleCatalog& styles, std::string_view version);

// `text` as roff prints it literally: backslashes and minus signs escaped,
// a leading "." or "'" kept from being read as a request.
std::string roffText(std::string_view text);

}  // namespace vitae
