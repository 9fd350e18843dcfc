// Turns a source file written for a typesetter into a PDF by running the
// typesetter's own commands, as locateTool finds them: "typst compile SRC
// OUT", or "lout -r3 SRC" into PostScript and "ps2pdf -sPAPERSIZE=letter PS
// OUT". Each run has a wall-time limit and may be cancelled; a run that is
// ended has its commands' process groups killed, and every command is
// waited for. Used by the command line and by the web service alike; safe
// to call from many threads at once.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "base/error.h"

namespace vitae {

enum class Typesetter { Typst, Lout };

// How long one typesetting run may take unless its caller says otherwise.
constexpr std::chrono::seconds kDefaultTypesetTimeLimit{20};

struct TypesetLimits {
  // The wall time for the whole run, all its commands together; zero: no
  // limit.
  std::chrono::milliseconds time_limit = kDefaultTypesetTimeLimit;
  // Asked a few times a second while a command runs; answering true ends
  // the run (for instance when the client that asked has gone away).
  std::function<bool()> cancelled;
};

enum class TypesetEnd { Done, Failed, TimedOut, Cancelled };

struct TypesetOutcome {
  TypesetEnd end = TypesetEnd::Done;
  // Success, or what went wrong in words for a person, led by the command
  // that failed:
  //   typst: res_42.typ:3:5: error: unknown variable: foo
  //   typst: timed out after 20s
  //   typst: not found on PATH or in /usr/lib/vitae/typst/bin; reinstalling
//   the vitae package puts it there
  //   ps2pdf: Error: /undefined in foo
  Status status;
  // The typesetter's first diagnostic alone, without the document's own
  // lines and without folders of this machine; empty when there was none.
  std::string diagnostic;
};

// Typesets `source_path` into `pdf_path`. Lout's cross-reference files and
// the PostScript are written beside the source, so the source should live
// in a folder of the run's own (a TempFile's). On failure `pdf_path` may
// hold a partial file.
TypesetOutcome typesetPdf(Typesetter typesetter, const std::string& source_path,
                          const std::string& pdf_path,
                          const TypesetLimits& limits = {});

}  // namespace vitae
