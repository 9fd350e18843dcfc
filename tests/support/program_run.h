// Helpers for the style tests: run the built program (or a helper script)
// as a child process and collect what it wrote, and read the files that
// the tests compare against.
#pragma once

#include <string>
#include <vector>

#include "support/files.h"

namespace vitae {

struct ProgramRun {
  int status = -1;  // exit status, or -1 when the child did not exit
  std::string out;
  std::string err;
};

// Runs `argv` (argv[0] is the program's path; no shell is involved) with
// standard input empty, and waits for it. Returns its status and both
// output streams whole.
ProgramRun runProgram(const std::vector<std::string>& argv);

// Writes `text` to a fresh temporary file, runs `argv` with that file's
// path appended as runProgram does, and removes the file.
ProgramRun runProgramOnText(std::vector<std::string> argv,
                            const std::string& text);

// Runs the built vitae with `options` and then the input file `input`.
ProgramRun runVitae(const std::vector<std::string>& options,
                    const std::string& input);

// Writes `json` to a fresh temporary file, runs vitae on it as runVitae
// does, and removes the file.
ProgramRun runVitaeOnText(const std::vector<std::string>& options,
                          const std::string& json);

// `err` without its lines that start with "note: " (what a run notes about
// the input it did not use).
std::string withoutNotes(const std::string& err);

// Runs vitae as runVitae does and returns what it wrote on standard output;
// the calling test fails unless the run succeeded with no message but notes.
std::string renderOk(const std::vector<std::string>& options,
                     const std::string& input);

// The same for `json`, written to a temporary file as runVitaeOnText does.
std::string renderTextOk(const std::vector<std::string>& options,
                         const std::string& json);

// `options` with "-markup" in front: the fields that templates insert as
// stored are inserted as stored, as the tests of the templates expect.
std::vector<std::string> withMarkup(std::vector<std::string> options);

}  // namespace vitae
