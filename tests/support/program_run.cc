/*
 * Runs a child process with its two output streams sent to temporary files and reads them back
 * once the child has ended. The other runners build an argument list and finish in runProgram, and
 * the render helpers add test expectations on the status and on standard error. Since the output
 * goes to files and not to pipes, the child cannot block on a parent that is only waiting for it.
 */
#include "support/program_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

namespace vitae {
namespace {

// A temporary file that is removed when it goes out of scope.
class ScratchFile {
 public:
  ScratchFile() {
    std::string pattern =
        (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    pattern += "/vitae_style_XXXXXX";
    path_ = pattern;
    // mkstemp replaces the X's inside path_ itself, so path_ holds the real name only after this
    // call.
    fd_ = ::mkstemp(path_.data());
  }
  ~ScratchFile() {
    if (fd_ >= 0) ::close(fd_);
    ::unlink(path_.c_str());
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace

ProgramRun runProgram(const std::vector<std::string>& argv) {
  ScratchFile out, err;
  ProgramRun run;
  if (out.fd() < 0 || err.fd() < 0 || argv.empty()) return run;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A child that reads standard input meets the end of the file at once instead of waiting on the
  // terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.fd(), 1);
  posix_spawn_file_actions_adddup2(&actions, err.fd(), 2);
  std::vector<char*> args;
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  // The argument array must end in a null pointer; the others point into argv, which outlives the
  // call.
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn does not search PATH, and it returns its error number instead of setting errno.
  int spawned =
      posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    run.err = "cannot start " + argv[0];
    return run;
  }
  int raw = 0;
  // A signal may interrupt the wait before the child has ended, so it is tried again.
  while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  // Opening the file anew starts at its first byte, while the descriptor shares its offset with
  // the child and stands after the output.
  run.out = fileText(out.path());
  run.err = fileText(err.path());
  return run;
}

ProgramRun runVitae(const std::vector<std::string>& options,
                    const std::string& input) {
  std::vector<std::string> argv = {VITAE_BINARY};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(input);
  return runProgram(argv);
}

ProgramRun runProgramOnText(std::vector<std::string> argv,
                            const std::string& text) {
  ScratchFile file;
  // The unnamed stream is closed at the end of this statement, so the text is in the file before
  // the child starts.
  std::ofstream(file.path(), std::ios::binary) << text;
  argv.push_back(file.path());
  return runProgram(argv);
}

ProgramRun runVitaeOnText(const std::vector<std::string>& options,
                          const std::string& json) {
  std::vector<std::string> argv = {VITAE_BINARY};
  argv.insert(argv.end(), options.begin(), options.end());
  return runProgramOnText(argv, json);
}

std::string withoutNotes(const std::string& err) {
  std::string rest;
  std::size_t start = 0;
  while (start < err.size()) {
    std::size_t end = err.find('\n', start);
    // The end lies past the newline, or at the end of the text for an unfinished last line: "note:
    // a\nbad\n" first gives 8, which leaves "bad\n".
    end = end == std::string::npos ? err.size() : end + 1;
    std::string line = err.substr(start, end - start);
    if (line.rfind("note: ", 0) != 0) rest += line;
    start = end;
  }
  return rest;
}

std::string renderOk(const std::vector<std::string>& options,
                     const std::string& input) {
  ProgramRun run = runVitae(options, input);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(withoutNotes(run.err), "");
  return run.out;
}

std::string renderTextOk(const std::vector<std::string>& options,
                         const std::string& json) {
  ProgramRun run = runVitaeOnText(options, json);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(withoutNotes(run.err), "");
  return run.out;
}

std::vector<std::string> withMarkup(std::vector<std::string> options) {
  options.insert(options.begin(), "-markup");
  return options;
}

}  // namespace vitae
