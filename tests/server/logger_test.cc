/*
 * Checks the logger in two steps: first the text of a single line for a fixed time, then many
 * threads printing through one logger into a pipe, whose output is read back and matched line by
 * line.
 */
#include "server/logger.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace vitae {
namespace {

TEST(LoggerTest, FormatsTheLocalTimeAndEndsWithOneLineFeed) {
  std::tm when{};
  // std::tm counts years from 1900 and months from 0, so month 2 is March.
  when.tm_year = 2026 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 4;
  when.tm_hour = 7;
  when.tm_min = 5;
  when.tm_sec = 9;
  struct Case {
    std::string message;
    std::string want;
  };
  // A line feed is added only when the message doesn't already end with one; extra ones are kept.
  const Case cases[] = {
      {"error reading pdf: x", "2026/03/04 07:05:09 error reading pdf: x\n"},
      {"already ended\n", "2026/03/04 07:05:09 already ended\n"},
      {"two\n\n", "2026/03/04 07:05:09 two\n\n"},
      {"", "2026/03/04 07:05:09 \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(formatLogLine(when, c.message), c.want);
  }
}

// Reads everything from `fd` until every writer has closed.
std::string readAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, n);
  return text;
}

TEST(LoggerTest, WritesWholeLinesFromManyThreads) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string text;
  // Must run before the writers: some 528000 bytes don't fit into a pipe's buffer, and print()
  // would block.
  std::thread reader([&] { text = readAll(fds[0]); });
  {
    Logger logger(fds[1]);
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t) {
      writers.emplace_back([&logger, t] {
        for (int i = 0; i < 200; ++i) {
          logger.print("thread " + std::to_string(t) + " " +
                       std::string(300, static_cast<char>('a' + t)));
        }
      });
    }
    for (std::thread& w : writers) w.join();
  }
  // The reader sees the end only after this close, so joining first would hang.
  close(fds[1]);
  reader.join();
  close(fds[0]);

  // The back reference demands 300 equal letters, so text mixed in from another thread fails the
  // match.
  const std::regex line(
      R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d thread ([0-7]) ([a-h])\2{299})");
  size_t count = 0, start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    std::string one = text.substr(start, end - start);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(one, m, line)) << one;
    EXPECT_EQ(m[2].str()[0] - 'a', m[1].str()[0] - '0');
    ++count;
    start = end + 1;
  }
  EXPECT_EQ(count, 1600u);
}

}  // namespace
}  // namespace vitae
