// Where the running program's executable lives, so that it can find the
// files installed or built beside it.
#pragma once

#include <string>

#include "base/error.h"

namespace vitae {

// The folder of the running executable (symbolic links resolved), with its
// trailing slash. Fails like "readlink /proc/self/exe: no such file or
// directory".
Result<std::string> programFolder();

}  // namespace vitae
