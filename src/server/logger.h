// The web service's line logger. Each line is the local date and time
// ("YYYY/MM/DD HH:MM:SS "), the message and a line feed when the message
// lacks one. A Logger is thread-safe: every line goes out whole, in one
// write, under the logger's lock.
#pragma once

#include <ctime>
#include <mutex>
#include <string>
#include <string_view>

namespace vitae {

class Logger {
 public:
  // A logger writing to the file descriptor `fd`, which it does not own.
  explicit Logger(int fd) : fd_(fd) {}

  // Writes one line. A failed write is ignored.
  void print(std::string_view message);

 private:
  int fd_;
  std::mutex mutex_;
};

// The one logger of the service: standard error.
Logger& serviceLogger();

// Logs `message` on the service logger.
void logLine(std::string_view message);

// The text of one log line for `message` at the local time `when`.
std::string formatLogLine(const std::tm& when, std::string_view message);

}  // namespace vitae
