// A name too long for one line, typeset by the real typesetter at the head
// of the résumé and the references page of every style: its lines break
// at its blanks only, never after the hyphen of a double name or inside a
// word, and the text reads back exactly as written.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "output/kinds.h"
#include "support/program_run.h"
#include "typesetters.h"

namespace vitae {
namespace {

// The first lines of `text` that, joined by blanks, read `name`; empty when
// no run of first lines does.
std::vector<std::string> nameLines(const std::string& text,
                                   const std::string& name) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  std::string joined, line;
  while (joined.size() < name.size() && std::getline(in, line)) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    joined += (lines.empty() ? "" : " ") + line;
    lines.push_back(line);
  }
  if (joined != name) return {};
  return lines;
}

TEST(NameLinesTest, ANameBreaksAtItsBlanksOnly) {
  if (!typesettersInstalled()) return;
  const std::string longest =
      "Maria Anna Sophia Ågård-Núñez Fernández-Barańczak von "
      "Oppenheimer-Lindqvist";
  const std::string longest_upper =
      "MARIA ANNA SOPHIA ÅGÅRD-NÚÑEZ FERNÁNDEZ-BARAŃCZAK VON "
      "OPPENHEIMER-LINDQVIST";
  struct Case {
    std::vector<std::string> options;
    Reader reader;
    std::string name;
    std::string printed;  // the name as the style prints it
  };
  const Case cases[] = {
      {{}, Reader::Lout, longest, longest},
      {{"-r"}, Reader::Lout, longest, longest},
      {{"-style", "modern"}, Reader::Lout, longest, longest},
      {{"-style", "modern", "-r"}, Reader::Lout, longest, longest},
      {{"-t"}, Reader::Typst, longest, longest_upper},
      {{"-t", "-r"}, Reader::Typst, longest, longest_upper},
      {{"-t", "-style", "modern"}, Reader::Typst, longest, longest},
      {{"-t", "-style", "modern", "-r"}, Reader::Typst, longest, longest},
      // The narrow first column: the widest word alone is wider than it.
      {{"-t", "-style", "twocol"}, Reader::Typst, longest, longest_upper},
      {{"-t", "-style", "twocol", "-r"}, Reader::Typst, longest,
       longest_upper},
      {{"-t", "-style", "twocol"}, Reader::Typst, "Søren Ågård-Núñez",
       "SØREN ÅGÅRD-NÚÑEZ"},
      {{"-t", "-style", "twocolcomp"}, Reader::Typst, longest, longest_upper},
      {{"-t", "-style", "twocolcomp", "-r"}, Reader::Typst, longest,
       longest_upper},
      {{"-t", "-style", "twocolcomp"}, Reader::Typst, "Søren Ågård-Núñez",
       "SØREN ÅGÅRD-NÚÑEZ"},
      // Words marked up one by one are still measured one by one, so the
      // name is set no smaller than its widest word needs.
      {{"-t", "-markup", "-style", "twocol"}, Reader::Typst,
       "*Søren* Ågård-Núñez", "SØREN ÅGÅRD-NÚÑEZ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options) + " " + c.name);
    const std::string json = R"({"basics": {"name": ")" + c.name +
                             R"(", "email": "m@example.org"},
        "references": [{"name": "Ann", "reference": "Careful."}]})";
    Typeset result = typeset(c.reader, renderTextOk(c.options, json));
    ASSERT_TRUE(result.ok) << result.diagnostics;
    std::vector<std::string> lines = nameLines(result.text, c.printed);
    // Joined by blanks, the lines read the name: no line ends at a hyphen
    // or inside a word.
    if (lines.empty()) {
      ADD_FAILURE() << "the first lines do not read " << c.printed << ":\n"
                    << result.text;
      continue;
    }
    // The name is long enough to need a break.
    EXPECT_GE(lines.size(), 2u) << result.text;
  }
}

// At the foot of every page of the default Lout résumé and references the
// e-mail address sits centred beside the name; a name too long to leave it
// room moves it to a line of its own instead of running into it.
TEST(NameLinesTest, ALongNameAtTheFootLeavesTheAddressWhole) {
  if (!typesettersInstalled()) return;
  const std::string email = "maria.fernandez@example.org";
  struct Case {
    std::string name;
    bool own_line;  // the address on a line of its own
  };
  const Case cases[] = {
      {"Maria Fernández", false},
      {"Maria Anna Sophia Fernández-Barańczak", true},
  };
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"-r"}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::PrintToString(options) + " " + c.name);
      const std::string json = R"({"basics": {"name": ")" + c.name +
                               R"(", "email": ")" + email + R"("},
          "references": [{"name": "Ann", "reference": "Careful."}]})";
      Typeset result = typeset(Reader::Lout, renderTextOk(options, json));
      ASSERT_TRUE(result.ok) << result.diagnostics;
      // Text set over other text reads back run together.
      EXPECT_EQ(result.text.find(c.name + email), std::string::npos)
          << result.text;
      EXPECT_EQ(result.text.find(c.name + " Page 1\n" + email + "\n") !=
                    std::string::npos,
                c.own_line)
          << result.text;
    }
  }
}

}  // namespace
}  // namespace vitae
