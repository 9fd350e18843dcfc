/*
 * Feeds recorded output of typst, lout and Ghostscript to the function for that program and
 * compares the single line it returns. The tables cover where the place of an error is found, what
 * is passed over on the way, and what is returned when no error line exists. The last test checks
 * the length limit on that line.
 */
#include "typeset/diagnostic.h"

#include <gtest/gtest.h>

#include <string>

namespace vitae {
namespace {

// The messages are the whole text a program printed, want is the one line kept from it, and name
// labels a failing case.
struct Case {
  std::string name;
  std::string messages;
  std::string want;
};

// The place follows the error in typst's output but leads in the result: an error with
// "res_42.typ:2:8" below it becomes "res_42.typ:2:8: error: ...". The quoted source line is
// dropped because it can carry text of the document. A place below a later warning must not be
// attached to an earlier error.
TEST(DiagnosticTest, TypstKeepsTheFirstErrorAndItsPlaceButNoSourceLine) {
  const Case cases[] = {
      {"error with place",
       "error: unknown variable: bar\n"
       "  \u250c\u2500 res_42.typ:2:8\n"
       "  \u2502\n"
       "2 \u2502 Ann Example, 555-0100 #bar\n"
       "  \u2502                        ^^^\n\n",
       "res_42.typ:2:8: error: unknown variable: bar"},
      {"warnings before the error are passed over",
       "warning: unknown font family: nope\n"
       "  \u250c\u2500 res_42.typ:1:17\n"
       "  \u2502\n"
       "1 \u2502 #set text(font: \"Nope\")\n\n"
       "error: unclosed delimiter\n"
       "  \u256d\u2500 res_42.typ:3:10\n"
       "3 \u2502 #let x = (\n"
       "error: second error\n",
       "res_42.typ:3:10: error: unclosed delimiter"},
      {"folders of this machine are cut off",
       "error: unknown variable: x\n"
       "   --> /tmp/vitae-Ab12Cd/res_7.typ:1:2\n",
       "res_7.typ:1:2: error: unknown variable: x"},
      {"an error without a place",
       "error: input file not found (searched at /tmp/vitae-Ab12Cd/r.typ)\n",
       "error: input file not found (searched at r.typ)"},
      {"a place belongs only to its own error",
       "error: failed to write PDF file\n"
       "warning: something\n"
       "  \u250c\u2500 res_1.typ:1:1\n",
       "error: failed to write PDF file"},
      {"no error line: the first plain line",
       "\n  \u2502 quoted\nSegmentation fault\n", "Segmentation fault"},
      {"nothing", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(firstTypstDiagnostic(c.messages), c.want);
  }
}

// Lout names the file in a header and gives only line and column below it, so the latest header
// has to be remembered: 3,7 under "res_9.lout" becomes res_9.lout:3:7. A header with a folder
// keeps just its last part, here doc.
TEST(DiagnosticTest, LoutNamesTheFileOfTheFirstNumberedMessage) {
  const Case cases[] = {
      {"first message of the first run",
       "lout file \"res_9.lout\":\n"
       "     3,7: unmatched { (inserted })\n"
       "     4,0: fatal error: unexpected end of input\n",
       "res_9.lout:3:7: unmatched { (inserted })"},
      {"run chatter is passed over",
       "lout:\n"
       "        : lout -r beginning run 2:\n"
       "lout file \"/usr/share/lout/include/doc\":\n"
       "    12,1: fatal error: cannot open include file\n",
       "doc:12:1: fatal error: cannot open include file"},
      {"no numbered message", "lout: cannot open file x\n",
       "lout: cannot open file x"},
      {"nothing", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(firstLoutDiagnostic(c.messages), c.want);
  }
}

// The line starting with "Error:" wins, with its folder cut off; otherwise the first line that is
// not empty is used.
TEST(DiagnosticTest, GhostscriptGivesItsErrorLine) {
  const Case cases[] = {
      {"error line",
       "Error: /undefinedfilename in (/tmp/vitae-Ab12Cd/res_9.lout.ps)\n"
       "Operand stack:\n\n"
       "GPL Ghostscript 10.00.0: Unrecoverable error, exit code 1\n",
       "Error: /undefinedfilename in (res_9.lout.ps)"},
      {"no error line",
       "\nGPL Ghostscript 10.00.0: Unrecoverable error, exit code 1\n",
       "GPL Ghostscript 10.00.0: Unrecoverable error, exit code 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(firstGhostscriptDiagnostic(c.messages), c.want);
  }
}

TEST(DiagnosticTest, ALongLineIsCutWithoutSplittingACharacter) {
  // 297 bytes of ASCII, then two-byte characters: the 300-byte cut falls
  // inside the second one.
  std::string message =
      "error: " + std::string(290, 'x') + "\u00e9\u00e9\u00e9";
  std::string got = firstTypstDiagnostic(message + "\n");
  // The second two-byte character would end at byte 301, so the cut moves back to byte 299, after
  // the first one. The dots come on top of the 300-byte limit.
  EXPECT_EQ(got, "error: " + std::string(290, 'x') + "\u00e9...");
}

}  // namespace
}  // namespace vitae
