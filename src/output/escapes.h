// The escapes of the output kinds. A text escape makes a résumé text print
// exactly as written in its kind's language; a mark-up escape quotes only a
// few characters and lets the rest of the text act as mark-up, for stored
// files written with mark-up in them. Every escape makes one left-to-right
// pass over the text; what it inserts is not looked at again.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vitae {

// A character that an escape could not print, and the text it was in.
struct Unprintable {
  std::string text;
  char32_t character = 0;

  bool operator==(const Unprintable&) const = default;
};
using Unprintables = std::vector<Unprintable>;

// The most entries an escape adds to an Unprintables list; characters met
// past it are printed as the others are, without an entry.
inline constexpr std::size_t kMaxUnprintables = 1000;

// Lout, for Lout 3.43 reading Latin-1. Each of " # & / @ \ ^ { | } ~ goes
// into a quoted string of its own (a/b@c becomes a"/"b"@"c); a hyphen,
// full stop, apostrophe or comma after the same character is quoted so that
// the font joins no pair into a dash, ellipsis or quote; a grave
// accent and the typographic characters that Lout's fonts hold outside
// Latin-1 (’ ‘ “ ” – — • … and a few more) are written as @Char, Greek
// letters, arrows and mathematical signs (α ≤ → ∞ ™) as @Sym, the letters
// of Latin-2 and a few more (Lithuanian ė į ų ū, Latvian ā ē ģ ī ķ ļ ņ,
// Romanian ș ț, Turkish ğ İ) as @Char of the Latin-2 font (see
// loutNeedsLatin2()); other characters up to U+00FF are written as their
// Latin-1 byte, U+00A0 as the unbreakable space ~. Any other character
// becomes "?" and, when
// `unprintable` is given, is added to it with its text unless it holds
// that pair already (or kMaxUnprintables entries). Control characters
// become blanks. A long text is written on lines of about 1000 bytes,
// broken at its blanks, since Lout reads no line over 4095 bytes.
std::string escapeLoutText(std::string_view text,
                           Unprintables* unprintable = nullptr);

// Whether `text` (a text, or a JSON document with \u escapes) holds a
// letter of Latin-2 that Latin-1 lacks (Ł ž ő ...) or one that set-up adds
// to Lout's Latin-2 fonts (ė ā ș ğ ...). escapeLoutText()
// writes those through the "CE" font of the family and face in use, so a
// Lout document that prints them declares Lout's "latin2" font database.
bool loutNeedsLatin2(std::string_view text);

// Typst mark-up. A backslash goes before each of \ # $ @ * _ ` < > [ ] ~
// and before each character that would start mark-up where it stands: / of
// // and /*, - of -- -? and a minus sign, . of ..., and at the start of
// the text (after blanks) - + = / and the full stop of "1.". Quotes stay,
// for Typst to curl. Control characters become blanks. A text that is one
// web address (http:// or https://, no blanks) becomes a link() call, so
// that it stays a link as Typst makes of addresses in mark-up.
std::string escapeTypstText(std::string_view text, Unprintables* = nullptr);

// The inside of a Typst string literal: a backslash goes before \ and ".
std::string escapeTypstString(std::string_view text, Unprintables* = nullptr);

// HTML text and attribute values: & < > " ' become character references.
// Control characters other than tab, line feed and carriage return become
// blanks.
std::string escapeHtmlText(std::string_view text, Unprintables* = nullptr);

// An HTML attribute that holds a link: the text without tabs, line breaks
// and leading or trailing blanks and control characters (which browsers
// drop from links), escaped as HTML text; empty when it names a scheme
// other than http, https or mailto (javascript: and data: links run code).
std::string escapeHtmlLink(std::string_view text, Unprintables* = nullptr);

// CommonMark: a backslash goes before each of \ ` * _ [ ] < > # & | ~, and
// at the start of the text before - + = and the ) or . that ends a leading
// number. Blanks at the start are left out; line breaks, tabs and other
// control characters become blanks, so that the text stays in its block.
std::string escapeMarkdownText(std::string_view text, Unprintables* = nullptr);

// Whether the text escape of that kind would return `text` as it is, found
// by a look at each byte, without copying: callers can then keep the text
// they have. False answers may be conservative.
bool typstTextUnchanged(std::string_view text);
bool loutTextUnchanged(std::string_view text);
bool htmlTextUnchanged(std::string_view text);
bool markdownTextUnchanged(std::string_view text);

// Mark-up escapes. Lout: each of / @ | & becomes the same character in
// double quotes, and a character beyond ASCII is written as
// transcodeLoutMarkup() writes it. Typst: $ becomes \$ and @ becomes \@.
// Markdown and HTML: the text unchanged.
std::string escapeLoutMarkup(std::string_view text,
                             Unprintables* unprintable = nullptr);
std::string escapeTypstMarkup(std::string_view text, Unprintables* = nullptr);
std::string escapeNothing(std::string_view text, Unprintables* = nullptr);

// A field that carries Lout mark-up, for Lout reading Latin-1: ASCII (the
// mark-up) as written, every character beyond it as escapeLoutText()
// writes it (the Latin-1 byte, @Char or @Sym, the Latin-2 font, or "?",
// which `unprintable` records as there). Its lines are kept as written.
std::string transcodeLoutMarkup(std::string_view text,
                                Unprintables* unprintable = nullptr);

}  // namespace vitae
