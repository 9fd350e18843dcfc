/*
 * Runs typesetPdf from a source file to a PDF and checks the status text, the kind of ending, the
 * diagnostic and the files left behind. The first fixture puts shell scripts in place of typst,
 * lout and ps2pdf, which makes arguments, failures, time limits and cancelling repeatable. The
 * second uses the real programs, to see that PDFs come out and that Lout mark-up cannot pull in
 * files from outside the source's folder. Tests that need a real lout or a confining machine are
 * skipped, or cut short, where it is lacking.
 */
#include "typeset/typeset.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/scoped_program_folder.h"
#include "support/test_dir.h"
#include "support/test_text.h"
#include "system/process.h"

namespace vitae {
namespace {

// A folder of fake typesetters put first on PATH, and a source file in a
// folder of its own, as a run's TempFile would hold it. The fakes log into
// their own folder, so they run unconfined; confinement is tested with the
// real typesetters below.
class TypesetTest : public testing::Test {
 protected:
  // Members are built in the order they are declared, so tools_ must stay above path_, whose value
  // is made from it. The system folders follow the fakes because the scripts themselves call cat,
  // cp, touch and sleep.
  TypesetTest() : path_(tools_.path() + ":/usr/bin:/bin") {}

  void fake(const std::string& name, const std::string& body) {
    tools_.writeScript(name, body);
  }
  std::string source(const std::string& name, const std::string& text) {
    return work_.writeFile(name, text);
  }
  std::string log() const { return fileText(tools_.path() + "/log"); }
  std::string logPath() const { return tools_.path() + "/log"; }
  // The limits hold a pointer to the shared unconfined sandbox, not a sandbox of their own. The
  // remaining fields keep their defaults until a test changes them.
  static TypesetLimits unconfined() {
    TypesetLimits limits;
    limits.sandbox = &Sandbox::none();
    return limits;
  }

  TestDir tools_;
  TestDir work_;
  ScopedPath path_;
};

TEST_F(TypesetTest, TypstCompilesTheSourceIntoThePdf) {
  // The shell's printf repeats its format for each argument, so the brackets in the log show where
  // one argument ends and the next begins. The arguments are compile, the source and the PDF,
  // which makes $3 the file to write.
  fake("typst", "printf '[%s]' \"$@\" > " + logPath() +
                    "; printf '%%PDF-typst' > \"$3\"\n");
  std::string src = source("res_1.typ", "= Ann\n");
  std::string pdf = src + ".pdf";
  TypesetOutcome outcome =
      typesetPdf(Typesetter::Typst, src, pdf, unconfined());
  EXPECT_EQ(statusText(outcome.status), "ok");
  EXPECT_EQ(outcome.end, TypesetEnd::Done);
  EXPECT_EQ(log(), "[compile][" + src + "][" + pdf + "]");
  EXPECT_EQ(fileText(pdf), "%PDF-typst");
}

TEST_F(TypesetTest, LoutRunsInTheSourceFolderThenPs2pdfOnLetterPaper) {
  // lout leaves its cross-reference file in its working directory.
  fake("lout", "{ pwd; printf '[%s]' \"$@\"; echo; } >> " + logPath() +
                   "; touch lout.li; echo '%!PS-lout'\n");
  // Copying $2 to $3 turns the PDF into whatever lout printed, so the later check of its text
  // proves that lout's standard output reached the .ps file. Appending to the same log records
  // that ps2pdf ran second.
  fake("ps2pdf",
       "printf '[%s]' \"$@\" >> " + logPath() + "; cp \"$2\" \"$3\"\n");
  std::string src = source("res_1.lout", "@SysInclude { doc }\n");
  std::string pdf = work_.path() + "/out.pdf";
  TypesetOutcome outcome = typesetPdf(Typesetter::Lout, src, pdf, unconfined());
  EXPECT_EQ(statusText(outcome.status), "ok");
  EXPECT_EQ(outcome.end, TypesetEnd::Done);
  // Lout gets the bare file name because it runs in the source's folder, while ps2pdf is given
  // full paths.
  EXPECT_EQ(log(), work_.path() + "\n[-r3][res_1.lout]\n[-sPAPERSIZE=letter][" +
                       src + ".ps][" + pdf + "]");
  EXPECT_EQ(fileText(pdf), "%!PS-lout\n");
  // The listing pins down what a run leaves in the folder: the PostScript and the cross-reference
  // file stay beside the source and the PDF.
  EXPECT_EQ(work_.listing(), "lout.li out.pdf res_1.lout res_1.lout.ps");
}

TEST_F(TypesetTest, AFailureCarriesTheFirstDiagnosticWithoutTheDocument) {
  struct Case {
    std::string name;
    Typesetter typesetter;
    std::string typst, lout, ps2pdf;  // fake bodies; empty: not installed
    std::string want_status;
    std::string want_diagnostic;
  };
  // The quoted END keeps the shell from expanding anything in the message. Its fourth line quotes
  // the document, name and number included, and that is the part which must not reach the status
  // or the diagnostic.
  const std::string quoting_typst =
      "cat >&2 <<'END'\n"
      "error: unknown variable: bar\n"
      "  \u250c\u2500 res_1.typ:2:8\n"
      "  \u2502\n"
      "2 \u2502 Ann Example, 555-0100 #bar\n"
      "  \u2502                        ^^^\n"
      "END\n"
      "exit 1\n";
  const std::string good_lout = "echo '%!PS'\n";
  // A missing typesetter is not to be found beside this test program either.
  TestDir bare;
  // This folder has no lib/vitae beside its bin, so a typesetter missing from PATH ends in the
  // message for an install, whose text is put together below.
  ScopedProgramFolder folder(bare.path() + "/bin/");
  const std::string not_here = "not found on PATH or in " + bare.path() +
                               "/lib/vitae/";
  const std::string reinstall = "/bin; reinstalling the vitae package puts "
                                "it there";
  // Positions come out in one form, file:line:column before the message. Typst's "res_1.typ:2:8"
  // is moved up from its second line, and Lout's "3,7:" is joined to the file named on the line
  // before, giving "res_1.lout:3:7:". The ps2pdf fake prints its error on standard output, and the
  // "Operand stack:" line after it is left out. With no message at all, the exit status stands in
  // and the diagnostic is empty.
  const Case cases[] = {
      {"typst error", Typesetter::Typst, quoting_typst, "", "",
       "typst: res_1.typ:2:8: error: unknown variable: bar",
       "res_1.typ:2:8: error: unknown variable: bar"},
      {"typst silent failure", Typesetter::Typst, "exit 3\n", "", "",
       "typst: exit status 3", ""},
      {"typst missing", Typesetter::Typst, "", "", "",
       "typst: " + not_here + "typst" + reinstall, ""},
      {"lout fatal error", Typesetter::Lout, "",
       "printf 'lout file \"res_1.lout\":\\n     3,7: unmatched { (inserted "
       "})\\n' >&2; exit 1\n",
       "exit 0\n", "lout: res_1.lout:3:7: unmatched { (inserted })",
       "res_1.lout:3:7: unmatched { (inserted })"},
      {"lout missing", Typesetter::Lout, "", "", "exit 0\n",
       "lout: " + not_here + "lout" + reinstall, ""},
      {"ps2pdf error", Typesetter::Lout, "", good_lout,
       "echo 'Error: /undefined in foo'; echo 'Operand stack:'; exit 1\n",
       "ps2pdf: Error: /undefined in foo", "Error: /undefined in foo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new tools folder, so a script written for an earlier case cannot stand in
    // for one this case leaves out. The path set here goes ahead of the fixture's until the end of
    // the pass.
    TestDir tools;
    if (!c.typst.empty()) tools.writeScript("typst", c.typst);
    if (!c.lout.empty()) tools.writeScript("lout", c.lout);
    if (!c.ps2pdf.empty()) tools.writeScript("ps2pdf", c.ps2pdf);
    ScopedPath path(tools.path() + ":/usr/bin:/bin");
    std::string src = source(
        c.typesetter == Typesetter::Typst ? "res_1.typ" : "res_1.lout", "x");
    TypesetOutcome outcome =
        typesetPdf(c.typesetter, src, src + ".pdf", unconfined());
    EXPECT_EQ(outcome.end, TypesetEnd::Failed);
    EXPECT_EQ(statusText(outcome.status), c.want_status);
    EXPECT_EQ(outcome.diagnostic, c.want_diagnostic);
  }
}

TEST_F(TypesetTest, ARunPastItsLimitOrCancelledIsEnded) {
  struct Case {
    std::string name;
    Typesetter typesetter;
    std::chrono::milliseconds limit;
    bool cancel;
    std::string want_status;
    TypesetEnd want_end;
  };
  // lout is quick; the limit is the whole run's, so ps2pdf gets the rest.
  fake("typst", "sleep 300\n");
  fake("lout", "echo '%!PS'\n");
  fake("ps2pdf", "sleep 300\n");
  // The ps2pdf message names the whole limit, 1s, not the part that was left after lout. In the
  // cancelled case a limit of zero must not count as already used up: the run has to end as
  // Cancelled, not TimedOut.
  const Case cases[] = {
      {"typst past its limit", Typesetter::Typst,
       std::chrono::milliseconds(300), false, "typst: timed out after 300ms",
       TypesetEnd::TimedOut},
      {"ps2pdf past the run's limit", Typesetter::Lout, std::chrono::seconds(1),
       false, "ps2pdf: timed out after 1s", TypesetEnd::TimedOut},
      {"typst cancelled", Typesetter::Typst, std::chrono::milliseconds(0), true,
       "typst: cancelled", TypesetEnd::Cancelled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string src = source("res_1.src", "x");
    TypesetLimits limits = unconfined();
    limits.time_limit = c.limit;
    // The callback says yes from the first time it is asked, so the run ends without waiting out
    // the 300 second sleep.
    if (c.cancel) limits.cancelled = [] { return true; };
    TypesetOutcome outcome =
        typesetPdf(c.typesetter, src, src + ".pdf", limits);
    EXPECT_EQ(statusText(outcome.status), c.want_status);
    EXPECT_EQ(outcome.end, c.want_end);
  }
}

// The typesetters the project carries, found as the build would run them.
class RealTypesetterTest : public testing::Test {
 protected:
  // The project's copies come before the inherited PATH, so they win over installed ones, and
  // programs such as pdftotext can still be found behind them.
  RealTypesetterTest()
      : path_(std::string(VITAE_SOURCE_DIR) + "/tools/typst/bin:" +
              VITAE_SOURCE_DIR + "/tools/lout/bin:" + getenv("PATH")) {}
  TestDir work_;
  ScopedPath path_;
};

TEST_F(RealTypesetterTest, TypstMakesAPdfAndReportsAnErrorWithoutTheText) {
  std::string good = work_.writeFile("good.typ", "= Ann Example\nHello.\n");
  TypesetOutcome made = typesetPdf(Typesetter::Typst, good, good + ".pdf");
  ASSERT_EQ(statusText(made.status), "ok");
  EXPECT_EQ(fileText(good + ".pdf").substr(0, 5), "%PDF-");

  // Columns count from 1 and the error points at the name after the hash: "Call 555-0100 at 12 Elm
  // St " is 27 characters, # is column 28 and bar starts at 29, hence 2:29.
  std::string bad = work_.writeFile(
      "res_5.typ", "= Ann Example\nCall 555-0100 at 12 Elm St #bar\n");
  TypesetOutcome failed = typesetPdf(Typesetter::Typst, bad, bad + ".pdf");
  EXPECT_EQ(failed.end, TypesetEnd::Failed);
  EXPECT_EQ(statusText(failed.status),
            "typst: res_5.typ:2:29: error: unknown variable: bar");
}

TEST_F(RealTypesetterTest, LoutMakesAPdf) {
  if (!lookPath("lout")) GTEST_SKIP() << "lout is not installed";
  std::string src = work_.writeFile(
      "res_6.lout",
      "@SysInclude { doc }\n@Doc @Text @Begin\nHello.\n@End @Text\n");
  TypesetOutcome made = typesetPdf(Typesetter::Lout, src, src + ".pdf");
  ASSERT_EQ(statusText(made.status), "ok");
  EXPECT_EQ(fileText(src + ".pdf").substr(0, 5), "%PDF-");
}

// The text of a PDF, as pdftotext reads it; empty when there is none.
std::string pdfText(const std::string& pdf) {
  if (::access(pdf.c_str(), R_OK) != 0) return "";
  // The "-" makes pdftotext write to standard output, where the text is picked up.
  return runProcess("pdftotext", {pdf, "-"}, StderrMode::Discard).out;
}

TEST_F(RealTypesetterTest, LoutMarkupReadsNothingOutsideItsFolder) {
  if (!lookPath("lout")) GTEST_SKIP() << "lout is not installed";
  if (!Sandbox::machine().confines()) {
    GTEST_SKIP() << "this machine cannot confine";
  }
  TestDir outside;
  std::string secret = outside.writeFile("secret.lt", "Hidden words\n");
  // Only the last part of the path is kept, so that "../" and this name lead from the work folder
  // to the secret when both test folders share a parent.
  std::string sibling = outside.path().substr(outside.path().rfind('/') + 1);
  ASSERT_EQ(::symlink(secret.c_str(), (work_.path() + "/link.lt").c_str()), 0);
  struct Case {
    std::string name;
    std::string markup;
    const Sandbox* sandbox;
    bool want_leak;
  };
  // The first case must leak; without it, the others could pass merely because the mark-up or the
  // text search did not work. They reach for the same file by absolute path, relative path, link,
  // system include and database, and for /etc/passwd as well.
  const Case cases[] = {
      // The check itself: unconfined, the same mark-up does read the file.
      {"unconfined absolute", "@Include { \"" + secret + "\" }",
       &Sandbox::none(), true},
      {"absolute", "@Include { \"" + secret + "\" }", nullptr, false},
      {"relative", "@Include { \"../" + sibling + "/secret.lt\" }", nullptr,
       false},
      {"link in the folder", "@Include { \"link.lt\" }", nullptr, false},
      {"system include", "@SysInclude { \"" + secret + "\" }", nullptr, false},
      {"system include climbing",
       "@SysInclude { \"../../../../../../../.." + secret + "\" }", nullptr,
       false},
      {"passwd", "@Include { \"/etc/passwd\" }", nullptr, false},
      {"database", "@Database @Reference { \"" + outside.path() + "/secret\" }",
       nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string src = work_.writeFile(
        "res_7.lout", "@SysInclude { doc }\n@Doc @Text @Begin\nAbove.\n" +
                          c.markup + "\nBelow.\n@End @Text\n");
    // All cases share one file name, so the PDF of the case before has to go first. Otherwise a
    // run that makes no PDF would be judged by old text, and the first case's PDF holds the hidden
    // words.
    std::string pdf = src + ".pdf";
    ::unlink(pdf.c_str());
    TypesetLimits limits;
    // Unconfined, only text without mark-up may go to Lout.
    limits.markup = c.sandbox == nullptr;
    limits.sandbox = c.sandbox;
    TypesetOutcome outcome = typesetPdf(Typesetter::Lout, src, pdf, limits);
    std::string text = pdfText(pdf);
    // A run that fails and leaves no PDF gives empty text and counts as no leak. The status is
    // printed with a mismatch to tell such runs apart.
    EXPECT_EQ(text.find("Hidden words") != std::string::npos, c.want_leak)
        << statusText(outcome.status) << "\n"
        << text;
    EXPECT_EQ(text.find("root:"), std::string::npos);
  }
}

TEST_F(RealTypesetterTest, LoutMarkupIsRefusedWhereNothingCanConfineIt) {
  std::string src = work_.writeFile(
      "res_8.lout",
      "@SysInclude { doc }\n@Doc @Text @Begin\nHi.\n@End @Text\n");
  TypesetLimits limits;
  limits.markup = true;
  limits.sandbox = &Sandbox::none();
  TypesetOutcome outcome =
      typesetPdf(Typesetter::Lout, src, src + ".pdf", limits);
  // This is expected before lout is looked up below, so the refusal has to come even where lout is
  // not installed.
  EXPECT_EQ(outcome.end, TypesetEnd::Refused);
  EXPECT_EQ(statusText(outcome.status),
            "lout: mark-up in fields cannot be typeset by Lout here: this "
            "machine cannot confine it (bubblewrap is missing or cannot make "
            "namespaces)");
  // Only the source is there, with no .ps, PDF or cross-reference file, so the refusal left
  // nothing behind.
  EXPECT_EQ(work_.listing(), "res_8.lout");
  // Without mark-up, the escapes confine the text: Lout runs.
  limits.markup = false;
  // A plain return keeps the refusal checks above counted as a pass; a skip would report the whole
  // test as skipped.
  if (!lookPath("lout")) return;
  EXPECT_EQ(statusText(
                typesetPdf(Typesetter::Lout, src, src + ".pdf", limits).status),
            "ok");
}

}  // namespace
}  // namespace vitae
