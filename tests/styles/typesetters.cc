/*
 * Turns a rendered document into the text a reader would see by running the external programs for
 * its kind. typeset makes a scratch folder and picks a path: Typst and Lout sources become a PDF
 * and end in pdfText, while Markdown passes through cmark and, like HTML, ends in readHtml. The
 * steps hand files to one another through that folder, and the first one that fails ends the chain
 * with its diagnostics and no text. Tests then put both the extracted text and the wanted text
 * through comparable before countOf looks for one in the other.
 */
#include "typesetters.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "engine/literal.h"
#include "support/program_run.h"

namespace vitae {
namespace {

std::string loutPath() { return sourcePath("tools/lout/bin/lout"); }
std::string typstPath() { return sourcePath("tools/typst/bin/typst"); }

// A fresh folder, removed with everything in it when it goes out of scope.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern =
        std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
        "/vitae_typeset_XXXXXX";
    // mkdtemp replaces the X's inside pattern itself, so pattern holds the real folder name only
    // after the call. On failure path_ stays empty, which typeset checks before it writes
    // anything.
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    // The overload with an error code reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::string file(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void writeFile(const std::string& path, const std::string& bytes) {
  // The temporary stream is closed at the end of the statement, so the bytes are handed over
  // before the next program opens the file.
  std::ofstream(path, std::ios::binary) << bytes;
}

// What a failed step reports.
std::string failure(const std::string& step, const ProgramRun& run) {
  return step + " exited " + std::to_string(run.status) + ": " + run.err;
}

// Takes the result so far, already marked ok, and fills in its text. The final "-" sends the text
// to standard output, where run.out picks it up.
Typeset pdfText(const std::string& pdf, Typeset result) {
  ProgramRun text = runProgram({"/usr/bin/pdftotext", "-raw", pdf, "-"});
  if (text.status != 0) {
    return {false, failure("pdftotext", text), ""};
  }
  result.text = text.out;
  return result;
}

Typeset typesetTypst(const ScratchFolder& dir, const std::string& source) {
  writeFile(dir.file("doc.typ"), source);
  ProgramRun run = runProgram(
      {typstPath(), "compile", dir.file("doc.typ"), dir.file("doc.pdf")});
  // Anything on standard error counts as failure even with exit status 0, so a mere warning makes
  // the result not ok.
  if (run.status != 0 || !run.err.empty()) {
    return {false, failure("typst", run), ""};
  }
  return pdfText(dir.file("doc.pdf"), {true, "", ""});
}

// Lout's standard error without the lines that announce each pass.
std::string loutComplaints(const std::string& err) {
  std::istringstream lines(err);
  std::string line, kept;
  while (std::getline(lines, line)) {
    if (line == "lout:" ||
        line.find("lout -r beginning run") != std::string::npos)
      continue;
    kept += line + "\n";
  }
  return kept;
}

// The folder and the program reach the shell as $1 and $2, so their names need no quoting inside
// the script, and exec makes the exit status Lout's own. Lout's standard output is the PostScript
// that ps2pdf then converts.
Typeset typesetLout(const ScratchFolder& dir, const std::string& source) {
  writeFile(dir.file("doc.lout"), source);
  // Lout keeps its cross-reference files in the current folder.
  ProgramRun run =
      runProgram({"/bin/sh", "-c", "cd \"$1\" && exec \"$2\" -r3 doc.lout",
                  "sh", dir.path(), loutPath()});
  std::string complaints = loutComplaints(run.err);
  if (run.status != 0 || !complaints.empty()) {
    return {false,
            "lout exited " + std::to_string(run.status) + ": " + complaints,
            ""};
  }
  writeFile(dir.file("doc.ps"), run.out);
  ProgramRun pdf = runProgram({"/usr/bin/ps2pdf", "-sPAPERSIZE=letter",
                               dir.file("doc.ps"), dir.file("doc.pdf")});
  if (pdf.status != 0 || !pdf.err.empty()) {
    return {false, failure("ps2pdf", pdf), ""};
  }
  return pdfText(dir.file("doc.pdf"), {true, "", ""});
}

Typeset readHtml(const std::string& mode, const std::string& path) {
  ProgramRun run =
      runProgram({"/usr/bin/python3", sourcePath("tests/styles/page_text.py"),
                  mode, path});
  if (run.status != 0 || !run.err.empty()) {
    return {false, failure("html5lib", run), ""};
  }
  return {true, "", run.out};
}

Typeset typesetMarkdown(const ScratchFolder& dir, const std::string& source) {
  writeFile(dir.file("doc.md"), source);
  ProgramRun run = runProgram({"/usr/bin/cmark", dir.file("doc.md")});
  if (run.status != 0 || !run.err.empty()) {
    return {false, failure("cmark", run), ""};
  }
  writeFile(dir.file("doc.html"), run.out);
  // cmark writes only the body's elements, without a surrounding html page, hence "fragment"; a
  // rendered HTML résumé is read as "document".
  return readHtml("fragment", dir.file("doc.html"));
}

// Decodes one UTF-8 sequence at text[i] (valid input assumed), advancing i.
char32_t nextCode(std::string_view text, size_t& i) {
  unsigned char lead = static_cast<unsigned char>(text[i]);
  // The lead byte gives the length, and the mask keeps its payload bits. For é, bytes C3 A9:
  // length 2, C3 & 1F = 3, then (3 << 6) | 29 = E9.
  int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  char32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (int k = 1; k < length && i + k < text.size(); ++k) {
    code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  }
  i += length;
  return code;
}

}  // namespace

Typeset typeset(Reader reader, const std::string& source) {
  ScratchFolder dir;
  if (dir.path().empty()) return {false, "cannot make a scratch folder", ""};
  switch (reader) {
    case Reader::Typst:
      return typesetTypst(dir, source);
    case Reader::Lout:
      return typesetLout(dir, source);
    case Reader::Cmark:
      return typesetMarkdown(dir, source);
    case Reader::Html5lib:
      writeFile(dir.file("doc.html"), source);
      return readHtml("document", dir.file("doc.html"));
  }
  return {};
}

namespace {

// Empty when every typesetter is installed, else what is missing.
std::string missingTypesetters() {
  std::string missing;
  for (const std::string& tool :
       {loutPath(), typstPath(), std::string("/usr/bin/ps2pdf"),
        std::string("/usr/bin/pdftotext"), std::string("/usr/bin/cmark"),
        std::string("/usr/bin/python3")}) {
    if (::access(tool.c_str(), X_OK) != 0) missing += " " + tool;
  }
  // The module is looked for only once every program is present, because the check itself needs
  // python3.
  if (missing.empty() &&
      runProgram({"/usr/bin/python3", "-c", "import html5lib"}).status != 0) {
    missing = " python3-html5lib";
  }
  return missing;
}

}  // namespace

bool typesettersInstalled() {
  std::string missing = missingTypesetters();
  if (missing.empty()) return true;
  const char* ci = std::getenv("CI");
  if (ci != nullptr && std::string(ci) == "true") {
    ADD_FAILURE() << "typesetters missing:" << missing;
  } else {
    // GTEST_SKIP returns from the function it stands in and needs a void one. The lambda confines
    // that return, so this function still reaches its own return of false.
    [&] { GTEST_SKIP() << "typesetters missing:" << missing; }();
  }
  return false;
}

std::string comparable(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    char32_t c = nextCode(text, i);
    if (c <= ' ' || c == 0x7F || (c >= 0x80 && c <= 0xA0) || c == 0xAD) {
      continue;
    }
    // Capitals lie 0x20 below their small letters in both ranges: É, C9, becomes é, E9. D7 is the
    // multiplication sign, which the shift would turn into the division sign.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
      c += 0x20;
    // Glyphs that text extraction names by another code point.
    if (c == 0x03BC) c = 0xB5;    // mu: micro sign
    if (c == 0x2206) c = 0x0394;  // increment: Delta
    if (c == 0x2126) c = 0x03A9;  // ohm sign: Omega
    if (c == 0xF6DB) c = 0x2122;  // Symbol's trademarkserif
    if (c == 0x2018 || c == 0x2019) c = '\'';
    if (c == 0x201C || c == 0x201D) c = '"';
    if (c == 0xFB01) {
      out += "fi";
      continue;
    }
    if (c == 0xFB02) {
      out += "fl";
      continue;
    }
    engine::appendUtf8(out, c);
  }
  return out;
}

int countOf(std::string_view haystack, std::string_view needle) {
  // An empty needle matches everywhere and would advance the search by nothing, so the loop below
  // would not end.
  if (needle.empty()) return 0;
  int count = 0;
  for (size_t at = haystack.find(needle); at != std::string_view::npos;
       at = haystack.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

}  // namespace vitae
