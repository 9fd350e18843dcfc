// A structural checker for the Lout documents of the default style, for
// tests: no Lout typesetter is at hand, so this reads the document the way
// Lout's lexer would (words, quoted strings, comments, braces, symbols and
// the operator characters) and checks what the style promises: the
// prologue's packages, setups, options and symbol definitions in order, a
// balanced body between "@Text @Begin" and "@End @Text", no "/", "|" or
// "&" outside quotes except the prologue's own "//", and in the body no
// "@" outside quotes that does not begin a known symbol. (Lout reads an
// "@" inside a word as part of the word, which is why the running footers
// may carry the e-mail address as written; the body quotes every "@".)
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vitae {

enum class LoutDocument { Resume, References };

// Returns every problem found in `text`, in document order, each as
// "line <n>: <what>"; an empty list means the document is sound. After a
// problem in the prologue the rest of the prologue is not checked, but the
// lexical checks (quotes, braces, operator characters) always cover the
// whole text.
std::vector<std::string> checkLout(std::string_view text,
                                   LoutDocument document);

}  // namespace vitae
