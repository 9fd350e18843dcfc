#include "system/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "system/errno_text.h"

extern char** environ;

namespace vitae {
namespace {

bool isExecutableFile(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return false;
  return S_ISREG(info.st_mode) && (info.st_mode & 0111) != 0;
}

// Closes a descriptor when it goes out of scope.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int* out() { return &fd_; }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read, write;
};

Status openPipe(Pipe& pipe) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    return Error("pipe: " + errnoText(errno));
  }
  *pipe.read.out() = fds[0];
  *pipe.write.out() = fds[1];
  return {};
}

using Clock = std::chrono::steady_clock;

// How often a cancellation hook is asked while nothing else happens.
constexpr std::chrono::milliseconds kCancelPollInterval{100};
// Without a process descriptor the child's end is looked for this often.
constexpr std::chrono::milliseconds kExitPollInterval{20};

// Whether the child has ended, leaving it to be reaped.
bool hasExited(pid_t pid) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info,
               WEXITED | WNOHANG | WNOWAIT) != 0) {
    return errno != EINTR;  // no such child any more: nothing to wait for
  }
  return info.si_pid == pid;
}

// The poll timeout until `deadline`, rounded up to whole milliseconds.
int millisecondsUntil(Clock::time_point deadline) {
  auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(
      0, std::min<std::chrono::milliseconds::rep>(left.count(), 1 << 30)));
}

// Takes what is already in the child's pipes, without waiting for more: a
// killed run keeps what was written before the kill, and a process that
// left the group cannot hold us up by keeping a pipe open.
void drain(pollfd* fds, std::string* const* sinks, char* buffer, size_t size) {
  for (int i = 0; i < 2; ++i) {
    while (fds[i].fd >= 0) {
      pollfd ready{fds[i].fd, POLLIN, 0};
      int n = ::poll(&ready, 1, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      ssize_t got = ::read(fds[i].fd, buffer, size);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      sinks[i]->append(buffer, static_cast<size_t>(got));
    }
  }
}

// Reads the child's pipes until both reach their end and the child has
// ended, unless the deadline passes or the run is cancelled first; then the
// child's process group is killed, and what it wrote until then is kept.
// The child is left to be reaped.
ProcessEnd supervise(pid_t pid, int out_fd, std::string& out, int err_fd,
                     std::string& err, const ProcessOptions& options) {
  const bool limited = options.time_limit.count() > 0;
  const Clock::time_point deadline =
      limited ? Clock::now() + options.time_limit : Clock::time_point::max();
  Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  pollfd fds[3] = {
      {out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {pidfd.get(), POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = (out_fd >= 0) + (err_fd >= 0);
  bool exited = false;
  char buffer[65536];
  while (open > 0 || !exited) {
    if (!exited && pidfd.get() < 0) exited = hasExited(pid);
    if (open == 0 && exited) break;
    if (options.cancelled && options.cancelled()) {
      ::kill(-pid, SIGKILL);
      drain(fds, sinks, buffer, sizeof buffer);
      return ProcessEnd::Cancelled;
    }
    if (limited && Clock::now() >= deadline) {
      ::kill(-pid, SIGKILL);
      drain(fds, sinks, buffer, sizeof buffer);
      return ProcessEnd::TimedOut;
    }
    int timeout = limited ? millisecondsUntil(deadline) : -1;
    auto shorten = [&timeout](std::chrono::milliseconds interval) {
      int ms = static_cast<int>(interval.count());
      timeout = timeout < 0 ? ms : std::min(timeout, ms);
    };
    if (options.cancelled) shorten(kCancelPollInterval);
    if (pidfd.get() < 0 && !exited) shorten(kExitPollInterval);
    if (::poll(fds, 3, timeout) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[2].fd >= 0 && fds[2].revents != 0) {
      exited = true;
      fds[2].fd = -1;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        fds[i].fd = -1;
        --open;
        continue;
      }
      sinks[i]->append(buffer, static_cast<size_t>(n));
    }
  }
  // Whatever the child left running in its group is of no use to anyone.
  // The unreaped child still holds the group's number, so this reaches no
  // stranger.
  ::kill(-pid, SIGKILL);
  return ProcessEnd::Exited;
}

std::string durationText(std::chrono::milliseconds duration) {
  if (duration.count() % 1000 == 0) {
    return std::to_string(duration.count() / 1000) + "s";
  }
  return std::to_string(duration.count()) + "ms";
}

Status waitFor(pid_t pid) {
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) return Error("wait: " + errnoText(errno));
  }
  if (WIFEXITED(wstatus)) {
    if (WEXITSTATUS(wstatus) == 0) return {};
    return Error("exit status " + std::to_string(WEXITSTATUS(wstatus)));
  }
  if (WIFSIGNALED(wstatus)) {
    const char* name = ::strsignal(WTERMSIG(wstatus));
    std::string signal =
        name ? name : "signal " + std::to_string(WTERMSIG(wstatus));
    signal[0] = static_cast<char>(std::tolower(signal[0]));
    std::string text = "signal: " + signal;
    if (WCOREDUMP(wstatus)) text += " (core dumped)";
    return Error(text);
  }
  return Error("wait: unexpected status " + std::to_string(wstatus));
}

// Everything a child needs is made before the fork: after it, in a process
// whose other threads may hold any lock, only system calls are safe.
struct ChildPlan {
  const char* path;
  char* const* argv;
  char* const* envp;
  int out_fd;
  int err_fd;               // negative: /dev/null
  const char* working_dir;  // null: ours
  size_t memory_limit;
  int report_fd;  // written the errno when the program cannot be started
};

[[noreturn]] void becomeChild(const ChildPlan& plan) {
  // A group of its own: a kill reaches whatever the child starts, and a
  // terminal's Ctrl-C reaches us, who decide.
  ::setpgid(0, 0);
  // The service ignores SIGPIPE and its threads may block signals; the
  // child starts with the default dispositions and an empty mask.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &default_action, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  bool ok = null_fd >= 0 && ::dup2(plan.out_fd, 1) == 1 &&
            ::dup2(plan.err_fd >= 0 ? plan.err_fd : null_fd, 2) == 2 &&
            ::dup2(null_fd, 0) == 0 &&
            (plan.working_dir == nullptr || ::chdir(plan.working_dir) == 0);
  if (ok && plan.memory_limit > 0) {
    rlimit memory{plan.memory_limit, plan.memory_limit};
    rlimit no_core{0, 0};
    ok = ::setrlimit(RLIMIT_AS, &memory) == 0 &&
         ::setrlimit(RLIMIT_CORE, &no_core) == 0;
  }
  if (ok) {
    // Our descriptors are close-on-exec, but a library's (or an accepted
    // socket) may not be: the child keeps only its three (and the report
    // pipe, until the exec closes it).
    ::syscall(SYS_close_range, 3u, static_cast<unsigned>(plan.report_fd - 1),
              0u);
    ::syscall(SYS_close_range, static_cast<unsigned>(plan.report_fd + 1), ~0u,
              0u);
    ::execve(plan.path, plan.argv, plan.envp);
  }
  int error = errno;
  ssize_t written = ::write(plan.report_fd, &error, sizeof error);
  (void)written;
  ::_exit(127);
}

// Our environment with `additions` set over it.
std::vector<std::string> childEnvironment(
    const std::vector<std::string>& additions) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view name(*entry);
    name = name.substr(0, name.find('='));
    bool replaced = std::any_of(
        additions.begin(), additions.end(), [name](const std::string& a) {
          return a.size() > name.size() && a[name.size()] == '=' &&
                 a.compare(0, name.size(), name) == 0;
        });
    if (!replaced) entries.emplace_back(*entry);
  }
  entries.insert(entries.end(), additions.begin(), additions.end());
  return entries;
}

std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Starts `path` with `argv`; on success `pid` names the child.
Status spawn(const std::string& path, std::vector<std::string> argv, int out_fd,
             int err_fd, const ProcessOptions& options, pid_t& pid) {
  std::vector<std::string> environment = childEnvironment(options.environment);
  std::vector<char*> args = pointersTo(argv);
  std::vector<char*> envp = pointersTo(environment);
  Pipe report;
  if (Status s = openPipe(report); !s) return s;
  ChildPlan plan{
      path.c_str(),
      args.data(),
      envp.data(),
      out_fd,
      err_fd,
      options.working_dir.empty() ? nullptr : options.working_dir.c_str(),
      options.memory_limit,
      report.write.get()};
  pid = ::fork();
  if (pid < 0) return Error("fork/exec " + path + ": " + errnoText(errno));
  if (pid == 0) becomeChild(plan);
  // Also here, so that a kill of the group cannot come before the child's
  // own call (which then fails harmlessly, or this one after its exec).
  ::setpgid(pid, pid);
  report.write.reset();
  int error = 0;
  ssize_t n;
  do {
    n = ::read(report.read.get(), &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return {};  // the exec closed the pipe: the program runs
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return Error("fork/exec " + path + ": " + errnoText(error));
}

}  // namespace

Result<std::string> lookPath(std::string_view program) {
  std::string name(program);
  if (name.find('/') != std::string::npos) return name;
  const char* path_env = std::getenv("PATH");
  std::string_view dirs = path_env ? path_env : "";
  while (!dirs.empty()) {
    size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    dirs = colon == std::string_view::npos ? std::string_view()
                                           : dirs.substr(colon + 1);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + name;
    if (!isExecutableFile(candidate)) continue;
    // A program found through a relative PATH entry depends on the working
    // directory; it is refused rather than run.
    if (candidate[0] != '/') {
      return Error("exec: \"" + name +
                   "\": cannot run executable found relative to current "
                   "directory");
    }
    return candidate;
  }
  return Error("exec: \"" + name + "\": executable file not found in $PATH");
}

ProcessOutput runProcess(std::string_view program,
                         const std::vector<std::string>& args,
                         const ProcessOptions& options) {
  ProcessOutput result;
  Result<std::string> path = lookPath(program);
  if (!path) {
    result.status = path.error();
    return result;
  }
  Pipe out, err;
  if (options.stdout_fd < 0) {
    if (Status s = openPipe(out); !s) return {{}, {}, s};
  }
  if (options.stderr_mode == StderrMode::Capture) {
    if (Status s = openPipe(err); !s) return {{}, {}, s};
  }
  std::vector<std::string> argv{std::string(program)};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_t pid = 0;
  int child_out = options.stdout_fd >= 0 ? options.stdout_fd : out.write.get();
  Status started =
      spawn(*path, std::move(argv), child_out, err.write.get(), options, pid);
  // Our copies of the write ends must go, or the reads below never end.
  out.write.reset();
  err.write.reset();
  if (!started) {
    result.status = started;
    return result;
  }
  result.end = supervise(pid, out.read.get(), result.out, err.read.get(),
                         result.err, options);
  Status waited = waitFor(pid);
  switch (result.end) {
    case ProcessEnd::Exited:
      result.status = waited;
      break;
    case ProcessEnd::TimedOut:
      result.status =
          Error("timed out after " + durationText(options.time_limit));
      break;
    case ProcessEnd::Cancelled:
      result.status = Error("cancelled");
      break;
  }
  return result;
}

ProcessOutput runProcess(std::string_view program,
                         const std::vector<std::string>& args,
                         StderrMode stderr_mode) {
  ProcessOptions options;
  options.stderr_mode = stderr_mode;
  return runProcess(program, args, options);
}

}  // namespace vitae
