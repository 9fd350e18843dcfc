#include "server/logger.h"

#include <unistd.h>

#include <cerrno>

namespace vitae {

std::string formatLogLine(const std::tm& when, std::string_view message) {
  char stamp[32];
  size_t length =
      std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &when);
  std::string line(stamp, length);
  line.append(message);
  if (line.back() != '\n') line.push_back('\n');
  return line;
}

void Logger::print(std::string_view message) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::string line = formatLogLine(local, message);
  std::lock_guard<std::mutex> lock(mutex_);
  // One write per line keeps lines whole; the loop only finishes a write
  // that a signal or a full pipe cut short.
  const char* data = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t written = ::write(fd_, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data += written;
    left -= static_cast<size_t>(written);
  }
}

Logger& serviceLogger() {
  static Logger logger(STDERR_FILENO);
  return logger;
}

void logLine(std::string_view message) { serviceLogger().print(message); }

}  // namespace vitae
