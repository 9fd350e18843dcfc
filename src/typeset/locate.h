// Finds the external programs that typeset: typst, lout and ps2pdf. A
// program on PATH is taken first. Failing that, typst and lout are taken
// from where the project keeps its own copies: tools/<name>/bin of the
// source tree whose build holds the running program (the build folder links
// it as <build>/tools), or <prefix>/lib/vitae/<name>/bin beside an installed
// <prefix>/bin/vitae. Safe to call from many threads at once.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace vitae {

// The absolute path to run `program` by. When it is nowhere, the error says
// where it was looked for and how to get it (callers name the program):
//   not found on PATH or in /src/tools/typst/bin; scripts/setup.sh of the
//   source tree builds it there
//   not found on PATH or in /usr/lib/vitae/lout/bin; reinstalling the
//   vitae package puts it there
//   not found on PATH; it comes with Ghostscript (apt-get install
//   ghostscript)
Result<std::string> locateTool(std::string_view program);

// Makes the lookup search beside `folder` as if the running program lived
// there; "" restores the program's own folder. Not to be called while
// another thread looks a program up.
void setProgramFolderForTest(std::string folder);

}  // namespace vitae
