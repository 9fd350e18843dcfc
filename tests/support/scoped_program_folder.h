// Test helper: the typesetters are looked up beside another folder, as if
// the program ran from there, for the rest of the scope.
#pragma once

#include <string>

#include "typeset/locate.h"

namespace vitae {

class ScopedProgramFolder {
 public:
  explicit ScopedProgramFolder(const std::string& folder) {
    setProgramFolderForTest(folder);
  }
  ~ScopedProgramFolder() { setProgramFolderForTest(""); }
  ScopedProgramFolder(const ScopedProgramFolder&) = delete;
  ScopedProgramFolder& operator=(const ScopedProgramFolder&) = delete;
};

}  // namespace vitae
