// Turns a source file written for a typesetter into a PDF by running the
// typesetter's own commands, as locateTool finds them: "typst compile SRC
// OUT", or "lout -r3 SRC" into PostScript and "ps2pdf -sPAPERSIZE=letter PS
// OUT". Each run has a wall-time limit and a memory limit and may be
// cancelled; a run that is ended has its commands' process groups killed,
// and every command is waited for. Lout and ps2pdf run confined to the
// source's folder (see Sandbox); typst confines its resident compiler itself
// and is handed the memory limit. Used by the command line and by the web
// service alike; safe to call from many threads at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "base/error.h"
#include "base/typeset_defaults.h"
#include "typeset/sandbox.h"

namespace vitae {

enum class Typesetter { Typst, Lout };

struct TypesetLimits {
  // The wall time for the whole run, all its commands together; zero: no
  // limit.
  std::chrono::milliseconds time_limit = kDefaultTypesetTimeLimit;
  // Asked a few times a second while a command runs; answering true ends
  // the run (for instance when the client that asked has gone away).
  std::function<bool()> cancelled;
  // The memory each command may take, in bytes (for typst, the memory a
  // compile may add to its resident compiler); past it the command is
  // ended and the run fails saying so. Zero: no limit (for typst, the
  // compiler's own default).
  size_t memory_limit = kDefaultTypesetMemoryLimit;
  // Whether the source holds the résumé's own mark-up, whose commands may
  // ask the typesetter to read files: Lout is then refused where it cannot
  // run confined.
  bool markup = false;
  // Where the commands run; null: Sandbox::machine().
  const Sandbox* sandbox = nullptr;
  // Whom the run is for (a client's address); typst's resident compiler
  // gives no one of several waiting more than a fair share of itself.
  std::string client;
};

// How a run ended. Refused: it was not started, as the reason says.
// Broken: the typesetter itself failed, not the document (a resident
// compiler that stopped answering, say); trying again may succeed.
enum class TypesetEnd { Done, Failed, TimedOut, Cancelled, Refused, Broken };

struct TypesetOutcome {
  TypesetEnd end = TypesetEnd::Done;
  // Success, or what went wrong in words for a person, led by the command
  // that failed:
  //   typst: res_42.typ:3:5: error: unknown variable: foo
  //   typst: timed out after 20s
  //   typst: not found on PATH or in /usr/lib/vitae/typst/bin; reinstalling
  //     the vitae package puts it there
  //   ps2pdf: Error: /undefined in foo
  //   lout: mark-up in fields cannot be typeset by Lout here: this machine
  //     cannot confine it (bubblewrap is missing or cannot make namespaces)
  Status status;
  // The typesetter's first diagnostic alone, without the document's own
  // lines and without folders of this machine; empty when there was none.
  std::string diagnostic;
};

// Typesets `source_path` into `pdf_path`. Lout's cross-reference files and
// the PostScript are written beside the source, so the source should live
// in a folder of the run's own (a TempFile's), and a confined Lout can
// write the PDF only into that folder. On failure `pdf_path` may hold a
// partial file.
TypesetOutcome typesetPdf(Typesetter typesetter, const std::string& source_path,
                          const std::string& pdf_path,
                          const TypesetLimits& limits = {});

}  // namespace vitae
