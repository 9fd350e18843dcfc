// The program's version and what -version prints. The version is set once,
// as the project's version in the build, which the package carries too.
#pragma once

#include <string>
#include <string_view>

namespace vitae {

// The version, like "1.0.0".
std::string_view programVersion();

// What -version prints: "vitae <version>", then one line for each
// typesetter: its name, then the path it runs from and the version it
// reports in brackets, or why it cannot be found. Runs each typesetter it
// finds once to ask its version (within a few seconds each); a typesetter
// that does not answer is listed with its path alone.
std::string versionReport();

}  // namespace vitae
