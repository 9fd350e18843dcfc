/*
 * Guesses a media type by trying rules in a fixed order, where the first match wins. HTML openings
 * come first, then the signature table, then the mp4 check, which needs a loop rather than a fixed
 * pattern. What is left is split into binary and text by looking for control bytes that plain text
 * does not use. The functions only read views of the caller's bytes and keep no state.
 */
#include "server/sniff.h"

#include <cstdint>
#include <string>

namespace vitae {
namespace {

constexpr size_t kSniffLength = 512;

bool isWhitespace(unsigned char c) {
  return c == '\t' || c == '\n' || c == '\x0c' || c == '\r' || c == ' ';
}

// A byte that ends a tag name: a blank or ">".
bool isTagEnd(unsigned char c) { return c == ' ' || c == '>'; }

// Control bytes, without those found in text: tab, line feed, form feed, carriage return and
// escape (0x1b). Bytes from 0x80 up count as text, so UTF-8 passes.
bool isBinary(unsigned char c) {
  return c <= 0x08 || c == 0x0b || (c >= 0x0e && c <= 0x1a) ||
         (c >= 0x1c && c <= 0x1f);
}

// Returns the index of the first byte that is not whitespace, or the size of `data` if there is
// none.
size_t skipWhitespace(std::string_view data) {
  size_t i = 0;
  while (i < data.size() && isWhitespace(data[i])) ++i;
  return i;
}

// An HTML opening such as "<BODY": letters match in either case, and a
// tag-ending byte must follow.
bool matchesHtml(std::string_view data, std::string_view tag) {
  data.remove_prefix(skipWhitespace(data));
  // One byte more than the tag, because the byte after it is read below.
  if (data.size() < tag.size() + 1) return false;
  for (size_t i = 0; i < tag.size(); ++i) {
    unsigned char c = data[i];
    // Clearing bit 0x20 turns a lower-case letter into its capital: "b" is 0x62 and becomes 0x42,
    // "B". Only positions where the tag has a letter are folded, so "<" and "!" must match
    // exactly.
    if (tag[i] >= 'A' && tag[i] <= 'Z') c &= 0xdf;
    if (c != static_cast<unsigned char>(tag[i])) return false;
  }
  // This is what keeps "<B" from matching "<BODY>": the byte after "<B" is "O", which ends no tag
  // name.
  return isTagEnd(data[tag.size()]);
}

// `pattern` compared with the first bytes of `data` under `mask` (all bits
// when the mask is empty); leading whitespace is skipped when asked.
bool matchesMasked(std::string_view data, std::string_view pattern,
                   std::string_view mask, bool skip_whitespace) {
  if (skip_whitespace) data.remove_prefix(skipWhitespace(data));
  if (data.size() < pattern.size()) return false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    // The mask is applied to the data alone, so a pattern must hold zero wherever its mask clears
    // bits, or it can never match. A mask that is not empty must be as long as its pattern.
    unsigned char m = mask.empty() ? 0xff : mask[i];
    if ((static_cast<unsigned char>(data[i]) & m) !=
        static_cast<unsigned char>(pattern[i])) {
      return false;
    }
  }
  return true;
}

// ISO base media files whose brand names mp4.
bool matchesMp4(std::string_view data) {
  // Room for the box size, the word "ftyp" and the first brand, four bytes each.
  if (data.size() < 12) return false;
  auto byte = [&](size_t i) {
    return static_cast<uint32_t>(static_cast<unsigned char>(data[i]));
  };
  // The size is stored with its highest byte first: 00 00 00 18 is 24.
  uint32_t box_size = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
  // The whole box must lie in the data, which the caller has cut to 512 bytes, so a longer box is
  // not recognised. It also keeps the reads below in range.
  if (data.size() < box_size || box_size % 4 != 0) return false;
  if (data.substr(4, 4) != "ftyp") return false;
  // Brands are four bytes each. In a box of 24 bytes those at 8, 16 and 20 are looked at, and
  // "mp41" or "mp42" matches by its first three letters.
  for (uint32_t start = 8; start < box_size; start += 4) {
    if (start == 12) continue;  // the minor version, not a brand
    if (data.substr(start, 3) == "mp4") return true;
  }
  return false;
}

constexpr std::string_view kHtmlType = "text/html; charset=utf-8";
constexpr std::string_view kTextType = "text/plain; charset=utf-8";

constexpr std::string_view kHtmlTags[] = {
    "<!DOCTYPE HTML",
    "<HTML",
    "<HEAD",
    "<SCRIPT",
    "<IFRAME",
    "<H1",
    "<DIV",
    "<FONT",
    "<TABLE",
    "<A",
    "<STYLE",
    "<TITLE",
    "<B",
    "<BODY",
    "<BR",
    "<P",
    "<!--",
};

// One row of the table: the bytes to find at the start and the type they stand for.
struct Signature {
  std::string_view pattern;
  std::string_view mask;  // empty: every bit counts
  bool skip_whitespace;
  std::string_view type;
};

using namespace std::string_view_literals;

// Literals holding zero bytes need the sv suffix, as a plain one would end at the first zero. Some
// are split in two because a hex escape takes in every hex digit that follows, such as the "A" of
// "AIFF". Pattern length counts even where the mask is zero: the UTF-16 rows need four bytes of
// data, not just the two of the mark.
const Signature kSignatures[] = {
    {"<?xml", "", true, "text/xml; charset=utf-8"},
    {"%PDF-", "", false, "application/pdf"},
    {"%!PS-Adobe-", "", false, "application/postscript"},
    {"\xFE\xFF\x00\x00"sv, "\xFF\xFF\x00\x00"sv, false,
     "text/plain; charset=utf-16be"},
    {"\xFF\xFE\x00\x00"sv, "\xFF\xFF\x00\x00"sv, false,
     "text/plain; charset=utf-16le"},
    {"\xEF\xBB\xBF\x00"sv, "\xFF\xFF\xFF\x00"sv, false, kTextType},
    {"\x00\x00\x01\x00"sv, "", false, "image/x-icon"},
    {"\x00\x00\x02\x00"sv, "", false, "image/x-icon"},
    {"BM", "", false, "image/bmp"},
    {"GIF87a", "", false, "image/gif"},
    {"GIF89a", "", false, "image/gif"},
    {"RIFF\x00\x00\x00\x00WEBPVP"sv,
     "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"sv, false,
     "image/webp"},
    {"\x89PNG\x0D\x0A\x1A\x0A", "", false, "image/png"},
    {"\xFF\xD8\xFF", "", false, "image/jpeg"},
    {"FORM\x00\x00\x00\x00"
     "AIFF"sv,
     "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, false, "audio/aiff"},
    {"ID3", "", false, "audio/mpeg"},
    {"OggS\x00"sv, "", false, "application/ogg"},
    {"MThd\x00\x00\x00\x06"sv, "", false, "audio/midi"},
    {"RIFF\x00\x00\x00\x00"
     "AVI "sv,
     "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, false, "video/avi"},
    {"RIFF\x00\x00\x00\x00WAVE"sv,
     "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, false, "audio/wave"},
    {"\x1A\x45\xDF\xA3", "", false, "video/webm"},
    {"\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
     "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
     "LP"sv,
     "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
     "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
     "\xFF\xFF"sv,
     false, "application/vnd.ms-fontobject"},
    {"\x00\x01\x00\x00"sv, "", false, "font/ttf"},
    {"OTTO", "", false, "font/otf"},
    {"ttcf", "", false, "font/collection"},
    {"wOFF", "", false, "font/woff"},
    {"wOF2", "", false, "font/woff2"},
    {"\x1F\x8B\x08", "", false, "application/x-gzip"},
    {"PK\x03\x04", "", false, "application/zip"},
    {"Rar!\x1A\x07\x00"sv, "", false, "application/x-rar-compressed"},
    {"Rar!\x1A\x07\x01\x00"sv, "", false, "application/x-rar-compressed"},
    {"\x00\x61\x73\x6D"sv, "", false, "application/wasm"},
};

}  // namespace

std::string_view sniffContentType(std::string_view body) {
  std::string_view data = body.substr(0, kSniffLength);
  for (std::string_view tag : kHtmlTags) {
    if (matchesHtml(data, tag)) return kHtmlType;
  }
  for (const Signature& s : kSignatures) {
    if (matchesMasked(data, s.pattern, s.mask, s.skip_whitespace)) {
      return s.type;
    }
  }
  if (matchesMp4(data)) return "video/mp4";
  // An empty or all-whitespace body never enters the loop and ends as text.
  for (size_t i = skipWhitespace(data); i < data.size(); ++i) {
    if (isBinary(data[i])) return "application/octet-stream";
  }
  return kTextType;
}

}  // namespace vitae
