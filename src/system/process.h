// Runs an external program with an argument vector and collects what it
// prints. The child gets an empty standard input, our environment (with any
// additions asked for) and (unless asked otherwise) working directory, no
// descriptor of ours beyond its own three, so concurrent runs never hold each
// other's pipes open, and a process group of its own, so that a time limit or a
// cancellation ends everything it started. Every child is waited for. Safe to
// call from many threads at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vitae {

enum class StderrMode { Capture, Discard };

// How a run ended: by itself, or killed by us.
enum class ProcessEnd { Exited, TimedOut, Cancelled };

struct ProcessOptions {
  StderrMode stderr_mode = StderrMode::Capture;
  // When not negative, the child's standard output goes to this descriptor
  // (which stays ours) instead of being collected.
  int stdout_fd = -1;
  // The child's working directory; empty: ours.
  std::string working_dir;
  // "NAME=value" entries set in the child's environment, replacing ours of
  // the same name.
  std::vector<std::string> environment;
  // The address space the child (and each process it starts) may take, in
  // bytes; an allocation past it fails in the child. Zero: no limit.
  size_t memory_limit = 0;
  // Past this wall time the child's process group is killed; zero: no limit.
  std::chrono::milliseconds time_limit{0};
  // Asked a few times a second while the child runs; answering true kills
  // its process group. Called on the thread of runProcess.
  std::function<bool()> cancelled;
};

struct ProcessOutput {
  std::string out;  // everything the child wrote to standard output
  std::string err;  // its standard error; empty when discarded
  // Success when the child started and exited with status 0. Otherwise the
  // failure reads as it does for other tools of this kind:
  //   exec: "typst": executable file not found in $PATH
  //   fork/exec /path/to/typst: permission denied
  //   exit status 3
  //   signal: killed
  //   timed out after 20s
  //   cancelled
  Status status;
  ProcessEnd end = ProcessEnd::Exited;
};

// Looks `program` up on PATH (a name containing "/" is used as it is),
// starts it with `args` after the program name, waits for it within the
// limits of `options` and returns its output and status. After a kill the
// output holds what the child wrote before it.
ProcessOutput runProcess(std::string_view program,
                         const std::vector<std::string>& args,
                         const ProcessOptions& options);

// The same without limits: standard output collected, standard error as
// `stderr_mode` says.
ProcessOutput runProcess(std::string_view program,
                         const std::vector<std::string>& args,
                         StderrMode stderr_mode);

// The path that runProcess would start for `program`, or the failure it
// would report.
Result<std::string> lookPath(std::string_view program);

}  // namespace vitae
