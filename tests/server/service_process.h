// Runs the real program as a web service for a test: `vitae -b
// 127.0.0.1:<free port>` with a chosen PATH and TMPDIR, its standard error
// (the service log) collected, and no drain notice unless the options name
// one. The service is ended when the object goes.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vitae {

struct ServiceOptions {
  std::string path_env;  // PATH of the service
  std::string tmpdir;    // TMPDIR of the service ("" leaves it unset)
  std::vector<std::string> extra_args;  // before -b
  std::string address;                  // "" picks 127.0.0.1 and a free port
};

class ServiceProcess {
 public:
  // Runs `program`, or the built vitae when it is "".
  explicit ServiceProcess(ServiceOptions options, std::string program = "");
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  // Whether the service accepts connections (false when it ended first).
  bool ready() const { return ready_; }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }

  // Ends the service (if it still runs) and returns its exit status as
  // waitpid reports it.
  int stop();

  // Waits for the service to end by itself; returns its exit code, or -1
  // when it had to be killed after the safety bound.
  int waitForExit();

  // The log so far, without the lines the service writes when it starts
  // listening, starts draining and stops (see lifecycleMessages()); a test
  // sees here what its requests were logged as. Lines already written
  // reach it shortly: waitForLog waits (with a generous safety bound)
  // until it has `lines` lines.
  std::string log();
  std::string waitForLog(size_t lines);

  // The log lines without their date and time; a line without a time stamp
  // is kept whole.
  std::vector<std::string> logMessages();

  // The messages of the start, drain and stop lines so far, in order.
  std::vector<std::string> lifecycleMessages();

 private:
  void readLog(int fd);

  int port_ = 0;
  pid_t pid_ = -1;
  bool ready_ = false;
  int status_ = 0;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::string log_;
  std::string lifecycle_;
  bool log_closed_ = false;
};

// The messages of `log` (see logMessages).
std::vector<std::string> messagesOf(const std::string& log);

// The real typst tool of the project, or "" when it is not installed.
std::string realTypst();

// Puts "typst" into the folder `bin`: the project's real one when it is
// installed, else a stand-in that writes a small PDF-like file. Returns
// whether it could.
bool provideTypst(const std::string& bin);

// The peak resident memory of process `pid` so far, in KiB, or -1 when
// it cannot be read.
long peakMemoryKib(pid_t pid);

}  // namespace vitae
