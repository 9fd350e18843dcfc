/*
 * Runs a service program as a child process and gathers what it writes to standard error. The
 * constructor spawns the child with a rebuilt environment and returns once its port takes a
 * connection, the child ends or a minute passes. Meanwhile a reader thread cuts the pipe into
 * lines and files them, under one mutex, as lifecycle lines or as the log that the accessors copy.
 * Ending goes in a fixed order: the child is reaped first and the reader joined afterwards, since
 * the reader finishes only at the pipe's end. The free functions strip time stamps, supply a typst
 * and read a process's peak memory.
 */
#include "service_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <regex>

#include "http_client.h"

extern char** environ;

namespace vitae {
namespace {

// The lines of the service's own start and end in its log. Compiled before
// the log's reader starts: compiling a regex fills a cache in the locale
// that every thread shares, so compiling it there would race with the
// test's own regexes.
const std::regex& lifecycleLine() {
  static const std::regex lifecycle(
      R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d )"
      R"((listening on .*|shutting down: waiting up to .*|stopped)\n$)");
  return lifecycle;
}

constexpr auto kSafetyBound = std::chrono::seconds(60);

// The test's own PATH and TMPDIR are dropped before the chosen ones are added, so neither name
// occurs twice and an empty tmpdir really leaves TMPDIR unset.
std::vector<std::string> environmentWith(const ServiceOptions& options) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "PATH=", 5) == 0 ||
        std::strncmp(*e, "TMPDIR=", 7) == 0) {
      continue;
    }
    env.push_back(*e);
  }
  env.push_back("PATH=" + options.path_env);
  if (!options.tmpdir.empty()) env.push_back("TMPDIR=" + options.tmpdir);
  return env;
}

// The pointers borrow from `texts`, which must stay alive and unchanged until the spawn is done;
// the closing null is the end mark that argv and envp need.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

}  // namespace

ServiceProcess::ServiceProcess(ServiceOptions options, std::string program) {
  std::string address = options.address;
  if (address.empty()) {
    port_ = freePort();
    address = "127.0.0.1:" + std::to_string(port_);
  } else {
    port_ = std::stoi(address.substr(address.rfind(':') + 1));
  }
  if (program.empty()) program = VITAE_BINARY;
  std::vector<std::string> args = {program};
  // Stopping is quick unless a test asks for the drain notice balancers
  // need.
  if (std::find(options.extra_args.begin(), options.extra_args.end(),
                "-drain-notice") == options.extra_args.end()) {
    args.insert(args.end(), {"-drain-notice", "0"});
  }
  args.insert(args.end(), options.extra_args.begin(), options.extra_args.end());
  args.push_back("-b");
  args.push_back(address);
  std::vector<std::string> env = environmentWith(options);

  int fds[2];
  // Close-on-exec keeps both ends out of other children; a stray copy of the write end would hold
  // back the end of file that readLog waits for. The copy made on descriptor 2 stays open in the
  // service.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  std::vector<char*> argv = pointers(args);
  std::vector<char*> envp = pointers(env);
  int error = posix_spawn(&pid_, program.c_str(), &actions, nullptr,
                          argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must go too, or the reader would never see the pipe end and joining it
  // would hang.
  close(fds[1]);
  if (error != 0) {
    close(fds[0]);
    pid_ = -1;
    return;
  }
  lifecycleLine();
  reader_ = std::thread([this, fd = fds[0]] { readLog(fd); });

  // Waiting for the listener: the service prints nothing when it is ready.
  auto deadline = std::chrono::steady_clock::now() + kSafetyBound;
  while (std::chrono::steady_clock::now() < deadline) {
    if (canConnect(port_)) {
      ready_ = true;
      return;
    }
    int status;
    // The child ended before it listened. It is reaped here, and clearing pid_ keeps stop() from
    // signalling a number that may since belong to another process.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = status;
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

ServiceProcess::~ServiceProcess() { stop(); }

void ServiceProcess::readLog(int fd) {
  const std::regex& lifecycle = lifecycleLine();
  char buffer[4096];
  std::string line;
  auto take = [&] {
    std::lock_guard<std::mutex> lock(mutex_);
    (std::regex_match(line, lifecycle) ? lifecycle_ : log_) += line;
    line.clear();
    cv_.notify_all();
  };
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      // `line` outlives a single read, so a line split between two buffers is put together again.
      line += buffer[i];
      if (buffer[i] == '\n') take();
    }
  }
  if (!line.empty()) take();
  close(fd);
  // Set after the last line is filed, so a waiter woken by it finds the whole log.
  std::lock_guard<std::mutex> lock(mutex_);
  log_closed_ = true;
  cv_.notify_all();
}

int ServiceProcess::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, &status_, 0);
    // With pid_ cleared, a second call, such as the destructor's, sends no signal and returns the
    // stored status.
    pid_ = -1;
  }
  if (reader_.joinable()) reader_.join();
  return status_;
}

int ServiceProcess::waitForExit() {
  if (pid_ > 0) {
    auto deadline = std::chrono::steady_clock::now() + kSafetyBound;
    while (waitpid(pid_, &status_, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        stop();
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
  }
  if (reader_.joinable()) reader_.join();
  // A death by signal has no exit code and gives -1, like the timeout above.
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

std::string ServiceProcess::log() {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

std::string ServiceProcess::waitForLog(size_t lines) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The wait also ends when the pipe closes or the bound passes, so the result may hold fewer
  // lines than asked for.
  cv_.wait_for(lock, kSafetyBound, [&] {
    return log_closed_ || static_cast<size_t>(std::count(
                              log_.begin(), log_.end(), '\n')) >= lines;
  });
  return log_;
}

std::vector<std::string> ServiceProcess::logMessages() {
  return messagesOf(log());
}

std::vector<std::string> ServiceProcess::lifecycleMessages() {
  std::lock_guard<std::mutex> lock(mutex_);
  return messagesOf(lifecycle_);
}

std::vector<std::string> messagesOf(const std::string& log) {
  static const std::regex stamp(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d (.*)$)");
  std::vector<std::string> messages;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    // A last line without a newline still counts: "a\nb" gives two messages, and so does "a\nb\n".
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(start, end - start);
    std::smatch m;
    messages.push_back(std::regex_match(line, m, stamp) ? m[1].str() : line);
    start = end + 1;
  }
  return messages;
}

std::string realTypst() {
  std::string path = std::string(VITAE_SOURCE_DIR) + "/tools/typst/bin/typst";
  if (access(path.c_str(), X_OK) != 0) return "";
  std::string modules =
      std::string(VITAE_SOURCE_DIR) + "/tools/typst/node_modules";
  // The launcher alone is not enough: without its modules folder the tool counts as not installed.
  if (access(modules.c_str(), F_OK) != 0) return "";
  return path;
}

bool provideTypst(const std::string& bin) {
  std::string typst = bin + "/typst";
  std::string real = realTypst();
  if (!real.empty()) return symlink(real.c_str(), typst.c_str()) == 0;
  std::ofstream(typst)
      << "#!/bin/sh\n"
         "[ \"$1\" = fonts ] && { echo 'Noto Sans'; exit 0; }\n"
         "{ printf '%%PDF-1.7 fake\\n'; cat \"$2\"; } > \"$3\"\n";
  return chmod(typst.c_str(), 0755) == 0;
}

long peakMemoryKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The number is followed by a unit, at which stol stops. Once the process has been reaped its
    // status file is gone and the result is -1.
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

}  // namespace vitae
