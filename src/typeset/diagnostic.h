// The first diagnostic of a typesetter's messages, in one line fit to show a
// person: the place and the complaint ("res_42.typ:3:5: error: unknown
// variable: foo"), never a quoted line of the document, since a résumé's
// lines are personal, and never a folder of this machine.
#pragma once

#include <string>
#include <string_view>

namespace vitae {

// From typst's standard error: the first "error: ..." line with the place
// named in the lines after it. Empty when there is nothing to report.
std::string firstTypstDiagnostic(std::string_view messages);

// From lout's standard error: the first numbered message, with the file it
// belongs to. Lout's "lout -r beginning run N" chatter is no diagnostic.
std::string firstLoutDiagnostic(std::string_view messages);

// From ghostscript's (ps2pdf's) output: the first "Error: ..." line.
std::string firstGhostscriptDiagnostic(std::string_view messages);

}  // namespace vitae
