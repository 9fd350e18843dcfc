// Runs an external program with an argument vector and collects what it
// prints. The child gets an empty standard input, the service's environment
// and working directory, and no descriptor of ours beyond its own three, so
// concurrent runs never hold each other's pipes open. Safe to call from many
// threads at once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vitae {

enum class StderrMode { Capture, Discard };

struct ProcessOutput {
  std::string out;  // everything the child wrote to standard output
  std::string err;  // its standard error; empty when discarded
  // Success when the child started and exited with status 0. Otherwise the
  // failure reads as it does for other tools of this kind:
  //   exec: "typst": executable file not found in $PATH
  //   fork/exec /path/to/typst: permission denied
  //   exit status 3
  //   signal: killed
  Status status;
};

// Looks `program` up on PATH (a name containing "/" is used as it is),
// starts it with `args` after the program name, waits for it without a time
// limit and returns its output and status.
ProcessOutput runProcess(std::string_view program,
                         const std::vector<std::string>& args,
                         StderrMode stderr_mode);

// The path that runProcess would start for `program`, or the failure it
// would report.
Result<std::string> lookPath(std::string_view program);

}  // namespace vitae
