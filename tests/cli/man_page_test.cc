// The manual page: made from the option table and the style catalogue, and
// listing, in the page the build makes, what the built program's -h lists.
#include "cli/man_page.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "support/program_run.h"
#include "support/test_text.h"

namespace vitae {
namespace {

// One entry of a listing: an option ("-name" or "-name string") or a
// style, and its text.
struct Entry {
  std::string name, text;
  // Compares both members, so EXPECT_EQ on two vectors of entries checks names, texts and their
  // order.
  bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Entry& entry) {
  return out << "{" << entry.name << ": " << entry.text << "}";
}

// The newline that ends the text yields no extra empty line, empty lines inside it are kept, and
// an empty text gives no lines.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The options and styles that -h writes to standard error.
void readHelp(const std::string& help, std::vector<Entry>& options,
              std::vector<Entry>& styles) {
  std::vector<std::string> lines = linesOf(help);
  bool in_styles = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.starts_with("Styles")) {
      // Never set back: from the "Styles" line on, an indented line is a style, even one that
      // begins with a dash.
      in_styles = true;
    } else if (in_styles && line.starts_with("  ")) {
      // The name runs from column 2 to the next space and the text starts after the padding, so a
      // style line needs both. In "  mine   Text" the space found is at 6, and substr(2, 4) gives
      // "mine".
      size_t end = line.find(' ', 2);
      styles.push_back({line.substr(2, end - 2),
                        line.substr(line.find_first_not_of(' ', end))});
    } else if (line.starts_with("  -")) {
      // Help has two layouts. "  -H\tText" holds name and text in one line; a longer option has
      // its text on the next line, after four spaces and a tab. The 5 below drops those, and ++i
      // steps over the text line so that it is not read again.
      if (size_t tab = line.find('\t'); tab != std::string::npos) {
        options.push_back({line.substr(2, tab - 2), line.substr(tab + 1)});
      } else if (i + 1 < lines.size() && lines[i + 1].starts_with("    \t")) {
        options.push_back({line.substr(2), lines[++i].substr(5)});
      }
    }
  }
}

std::string unescapeRoff(std::string text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash that ends the text has nothing to escape and is kept.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char next = text[++i];
    if (next == '-') out += '-';
    if (next == 'e') out += '\\';
    // "\&" prints nothing.
  }
  return out;
}

// The ".TP" entries of the section `section` of a man page: the tag (".B
// x" or ".BI x \" string\"") and the line of text after it.
std::vector<Entry> readSection(const std::string& page,
                               const std::string& section) {
  std::vector<std::string> lines = linesOf(page);
  std::vector<Entry> entries;
  bool inside = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Each heading switches the state, so a section ends at the next ".SH" line whatever its name.
    if (lines[i].starts_with(".SH")) inside = lines[i] == ".SH " + section;
    if (!inside || lines[i] != ".TP" || i + 2 >= lines.size()) continue;
    std::string tag = lines[i + 1];
    std::string name;
    if (tag.starts_with(".BI ") && tag.ends_with(" \" string\"")) {
      // 4 is the length of ".BI " and 10 that of the closing " \" string\"". The tag ".BI \-style
      // \" string\"" thus becomes "-style string", the form in which readHelp names the option.
      name = unescapeRoff(tag.substr(4, tag.size() - 4 - 10)) + " string";
    } else if (tag.starts_with(".B ")) {
      name = unescapeRoff(tag.substr(3));
    } else {
      // Kept as an entry, so that a tag of another form shows up in the failed comparison instead
      // of vanishing.
      name = "unreadable tag " + tag;
    }
    entries.push_back({name, unescapeRoff(lines[i + 2])});
  }
  return entries;
}

TEST(ManPageTest, ListsTheOptionsAndStylesThatHelpLists) {
  ProgramRun help = runProgram({VITAE_BINARY, "-h"});
  ASSERT_EQ(help.status, 0) << help.err;
  std::vector<Entry> help_options, help_styles;
  readHelp(help.err, help_options, help_styles);
  // Two empty lists would compare equal, so these lower bounds make sure that readHelp found
  // something before the page is compared with it.
  ASSERT_GT(help_options.size(), 20u) << help.err;
  ASSERT_GE(help_styles.size(), 4u) << help.err;
  std::string page = fileText(VITAE_MAN_PAGE);
  EXPECT_EQ(readSection(page, "OPTIONS"), help_options);
  EXPECT_EQ(readSection(page, "STYLES"), help_styles);
}

TEST(ManPageTest, RoffTextPrintsAsWritten) {
  struct Case {
    std::string text, want;
  };
  // A dot or a quote opens a roff request only at the start of a line, so it is shielded there and
  // left alone further on. UTF-8 text passes unchanged.
  const Case cases[] = {
      {"", ""},
      {"-o FILE", "\\-o FILE"},
      {"a\\b", "a\\eb"},
      {".pdf names", "\\&.pdf names"},
      {"'quoted'", "\\&'quoted'"},
      {"a .b and 'c'", "a .b and 'c'"},
      {"résumé – 北", "résumé – 北"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(roffText(c.text), c.want);
  }
}

TEST(ManPageTest, FillsItsPlaceholders) {
  bool on = false;
  std::string text;
  FlagSet flags("vitae");
  // Declared in another order than the page lists them: the expected entries are sorted by name,
  // with the capital H first.
  flags.addText("style", &text, "de-fault", "Choose a style");
  flags.addBool("H", &on, false, "Write HTML");
  flags.addBool("p", &on, true, "Page numbers");
  auto files = std::make_shared<FileTree::Files>();
  (*files)["mine/resume.typ.tmpl"] = "x";
  StyleCatalog styles{FileTree(files)};
  ASSERT_EQ(styles.styles().size(), 1u);
  std::string page = fillManPage(
      ".TH VITAE 1 \"\" \"vitae @VERSION@\"\n.SH OPTIONS\n@OPTIONS@\n"
      ".SH STYLES\n@STYLES@\n.SH END\n",
      flags, styles, "9.8.7");
  // A default of false is not mentioned, true is, and a text default is quoted with its hyphen
  // escaped like the rest. No blank line is left where a placeholder stood.
  EXPECT_EQ(page,
            ".TH VITAE 1 \"\" \"vitae 9.8.7\"\n.SH OPTIONS\n"
            ".TP\n.B \\-H\nWrite HTML\n"
            ".TP\n.B \\-p\nPage numbers (default true)\n"
            ".TP\n.BI \\-style \" string\"\nChoose a style (default "
            "\"de\\-fault\")\n"
            ".SH STYLES\n.TP\n.B mine\n" +
                roffText(describeKinds(styles.styles()[0])) +
                "\n.SH END\n");
}

}  // namespace
}  // namespace vitae
