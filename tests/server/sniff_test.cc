/*
 * Checks how sniffContentType() picks a content type from nothing but the bytes of a body. A table
 * pairs sample bodies with the type wanted, from HTML tags and file signatures to byte order
 * marks, plain text and binary data. A second test fixes how far into the body the function looks.
 */
#include "server/sniff.h"

#include <gtest/gtest.h>

#include <string>

namespace vitae {
namespace {

using namespace std::string_literals;

TEST(SniffTest, DetectsTypesFromTheFirstBytes) {
  struct Case {
    std::string body;
    std::string_view want;
  };
  // The s suffix builds the string by length, so a body keeps the bytes after its first zero;
  // without it the body of bytes 0, 1, 2 would be empty. The video/mp4 literal is split after \x18
  // because the f of ftyp would otherwise be read as one more hex digit.
  const Case cases[] = {
      {"<html>\n  <head>", "text/html; charset=utf-8"},
      {" \t\r\n<HTML>", "text/html; charset=utf-8"},
      {"<!DOCTYPE html>", "text/html; charset=utf-8"},
      {"<!-- c -->", "text/html; charset=utf-8"},
      {"<p>x", "text/html; charset=utf-8"},
      {"<br>", "text/html; charset=utf-8"},
      {"<bx>", "text/plain; charset=utf-8"},   // not a tag of the table
      {"<html", "text/plain; charset=utf-8"},  // no tag end
      {"<option value=\"Typst\">Typst</option>", "text/plain; charset=utf-8"},
      {"exec: \"typst\": executable file not found in $PATH<html>",
       "text/plain; charset=utf-8"},
      {"(function(e,t){if(typeof define", "text/plain; charset=utf-8"},
      {"<?xml version=\"1.0\"?>", "text/xml; charset=utf-8"},
      {"%PDF-1.7\n", "application/pdf"},
      {"%!PS-Adobe-3.0", "application/postscript"},
      {"\xFE\xFF\x00\x41"s, "text/plain; charset=utf-16be"},
      {"\xFF\xFE\x41\x00"s, "text/plain; charset=utf-16le"},
      {"\xEF\xBB\xBFtext", "text/plain; charset=utf-8"},
      {"GIF89a....", "image/gif"},
      {"\x89PNG\r\n\x1a\n....", "image/png"},
      {"\xFF\xD8\xFF\xE0", "image/jpeg"},
      {"RIFF\x10\x00\x00\x00WEBPVP8 "s, "image/webp"},
      {"RIFF\x10\x00\x00\x00WAVEfmt "s, "audio/wave"},
      {"\x1F\x8B\x08\x00"s, "application/x-gzip"},
      {"PK\x03\x04....", "application/zip"},
      {"wOFF....", "font/woff"},
      {"\x00\x00\x00\x18"
       "ftypmp42\x00\x00\x00\x00mp41isom"s,
       "video/mp4"},
      {"text with a \x01 control byte", "application/octet-stream"},
      {"\x00\x01\x02"s, "application/octet-stream"},
      {"", "text/plain; charset=utf-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(sniffContentType(c.body), c.want);
  }
}

TEST(SniffTest, LooksAtTheFirst512BytesOnly) {
  EXPECT_EQ(sniffContentType(std::string(512, 'a') + "\x01"),
            "text/plain; charset=utf-8");
  // Here the control byte has index 511, the last one examined, and makes the body binary; above
  // it has index 512 and goes unseen.
  EXPECT_EQ(sniffContentType(std::string(511, 'a') + "\x01"),
            "application/octet-stream");
}

}  // namespace
}  // namespace vitae
