/*
 * Checks what a single run of vitae reports: the warnings for characters it cannot print, and how
 * it fails on input that is too large or cannot be JSON. The warning tests call
 * unprintableWarnings directly with a document and a list of text and character pairs. The others
 * start the built program through runBounded and compare its status and standard error. For input
 * without an end, a second thread feeds a FIFO through feedForever while the program reads it, and
 * the number of bytes written shows how early the reading stopped.
 */
#include "cli/one_shot.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "engine/literal.h"
#include "support/program_run.h"
#include "support/test_dir.h"
#include "system/process.h"

namespace vitae {
namespace {

// Name and label hold the same text, so a warning about it has two fields to choose from and must
// name the first. The second highlight holds a character that occurs nowhere else.
constexpr const char* kDocument = R"({
  "basics": {"name": "北京", "label": "北京"},
  "work": [{"company": "Acme", "highlights": ["one", "二 three"]}]
})";

// Five entries give four lines, as the repeated pair is reported once. A text that equals no field
// is traced by its character, and a character found in no field is put down to "a field".
TEST(UnprintableWarningsTest, NameTheFirstFieldHoldingEachTextOnce) {
  Unprintables unprintable = {
      {"北京", U'北'},
      {"北京", U'京'},
      // The same text met again, in another field.
      {"北京", U'北'},
      // A text a template made from fields: the field holding the
      // character.
      {"one, 二 three", U'二'},
      {"nowhere 三", U'三'},
  };
  EXPECT_EQ(
      unprintableWarnings(kDocument, unprintable),
      (std::vector<std::string>{
          "warning: basics.name: cannot print U+5317 (北), printed \"?\" "
          "instead",
          "warning: basics.name: cannot print U+4EAC (京), printed \"?\" "
          "instead",
          "warning: work[0].highlights[1]: cannot print U+4E8C (二), printed "
          "\"?\" instead",
          "warning: a field: cannot print U+4E09 (三), printed \"?\" instead",
      }));
}

// A YAML résumé's fields are named as a JSON one's are.
TEST(UnprintableWarningsTest, NameTheFieldsOfAYamlDocument) {
  const std::string yaml =
      "basics:\n  name: 北京\nwork:\n  - company: Acme\n"
      "    highlights: [one, 二 three]\n";
  Unprintables unprintable = {{"北京", U'北'}, {"二 three", U'二'}};
  EXPECT_EQ(
      unprintableWarnings(yaml, unprintable, InputFormat::Yaml),
      (std::vector<std::string>{
          "warning: basics.name: cannot print U+5317 (北), printed \"?\" "
          "instead",
          "warning: work[0].highlights[1]: cannot print U+4E8C (二), printed "
          "\"?\" instead",
      }));
}

// A résumé written in a script Lout cannot print gets a few lines, not one
// per character.
TEST(UnprintableWarningsTest, CountTheLinesPastTheFirstTen) {
  // Makes `count` different characters, from U+4E00 upwards, each being its own text, so that none
  // is dropped as a repeat.
  auto many = [](std::size_t count) {
    Unprintables unprintable;
    for (char32_t c = 0x4E00; c < 0x4E00 + count; ++c) {
      std::string text;
      engine::appendUtf8(text, c);
      unprintable.push_back({text, c});
    }
    return unprintable;
  };
  std::vector<std::string> lines = unprintableWarnings(kDocument, many(12));
  // Twelve characters give ten lines of their own and a last line that counts the remaining 12 -
  // 10 = 2.
  ASSERT_EQ(lines.size(), kMaxWarningLines + 1);
  EXPECT_EQ(
      lines[0],
      "warning: a field: cannot print U+4E00 (一), printed \"?\" instead");
  EXPECT_EQ(lines.back(),
            "warning: 2 other characters cannot be printed either, printed "
            "\"?\" instead");
  // Past the escapes' own limit the count is a least count.
  lines = unprintableWarnings(kDocument, many(kMaxUnprintables));
  EXPECT_EQ(lines.back(),
            "warning: 990 or more other characters cannot be printed either, "
            "printed \"?\" instead");
}

// Writes `start` and then `filler` over and over into the FIFO `path` until
// its reader goes away; returns how many bytes it wrote.
std::size_t feedForever(const std::string& path, const std::string& start,
                        char filler) {
  // A reader that goes away must end the writing, not the test.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  // With the signal blocked in this thread, a write to a FIFO without a reader returns -1 instead
  // of ending the process, and the loop below stops.
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  // Waits here until a reader opens the FIFO, which is why the feeding needs a thread of its own.
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::size_t written = 0;
  std::string chunk = start + std::string(65536, filler);
  while (true) {
    ssize_t n = write(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Only the bytes taken are counted. The rest of a partly written chunk is not sent again,
    // since filler follows in any case; `start` goes out in the first chunk alone.
    written += static_cast<std::size_t>(n);
    chunk = std::string(65536, filler);
  }
  close(fd);
  return written;
}

// `status` is "ok" or the error's message, such as "exit status 2", so a case can state either as
// plain text.
struct BoundedRun {
  std::string status;
  std::string err;
};

// Runs the built vitae with `args`, for at most 20 s.
BoundedRun runBounded(const std::vector<std::string>& args) {
  ProcessOptions options;
  // Turns a program that would go on reading an endless stream into a failed test instead of a
  // hanging one.
  options.time_limit = std::chrono::seconds(20);
  ProcessOutput run = runProcess(VITAE_BINARY, args, options);
  return {run.status ? "ok" : run.status.error().message(), run.err};
}

TEST(NoServerTest, AStreamThatCannotBeJsonFailsAtOnce) {
  TestDir dir;
  std::string fifo = dir.path() + "/input";
  struct Case {
    std::string name;
    std::string start;
    char filler;
    std::vector<std::string> options;
    std::string want_err;
  };
  const Case cases[] = {
      {"zero bytes", "", '\0', {},
       "panic: unmarshalling: parse error at line 1, column 1: unexpected "
       "NUL byte\n"},
      {"white space, then zero bytes", "\n\n  ", '\0', {},
       "panic: unmarshalling: parse error at line 3, column 3: unexpected "
       "NUL byte\n"},
      {"a byte order mark", "\xef\xbb\xbf", '\0', {},
       "panic: unmarshalling: parse error at line 1, column 1: unexpected "
       "byte order mark\n"},
      {"white space that never ends", "", ' ', {"-max-input", "1MiB"},
       "panic: reading file: read " + fifo +
           ": larger than the limit of 1MiB (-max-input)\n"},
      {"a document that never ends", "{\"basics\": \"", 'x',
       {"-max-input", "300KiB"},
       "panic: reading file: read " + fifo +
           ": larger than the limit of 300KiB (-max-input)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one path, and mkfifo fails if the name still exists.
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Started before the program, because opening either end of a FIFO waits for the other end.
    std::future<std::size_t> fed = std::async(
        std::launch::async, feedForever, fifo, c.start, c.filler);
    std::vector<std::string> args = c.options;
    args.push_back(fifo);
    BoundedRun run = runBounded(args);
    EXPECT_EQ(run.status, "exit status 2");
    EXPECT_EQ(run.err, c.want_err);
    // get() would wait without a bound, so the feeder must be seen to have finished first.
    ASSERT_EQ(fed.wait_for(std::chrono::seconds(20)),
              std::future_status::ready);
    // Read no further than a few reads past the limit, or the first read.
    EXPECT_LT(fed.get(), std::size_t{2} << 20);
  }
}

TEST(NoServerTest, AFileLargerThanTheLimitFailsUnread) {
  TestDir dir;
  // "{}" and 1022 spaces make 1024 bytes, exactly 1KiB, which is still accepted; the large file
  // has one byte more. Trailing white space keeps both valid JSON.
  std::string small = dir.writeFile("small.json", "{}" + std::string(1022, ' '));
  std::string large = dir.writeFile("large.json", "{}" + std::string(1023, ' '));
  struct Case {
    std::vector<std::string> args;
    std::string want_status;
    std::string want_err;
  };
  // The last case gives the limit without a unit: 1025 counts bytes and lets the large file
  // through.
  const Case cases[] = {
      {{"-m", "-max-input", "1KiB", small}, "ok", ""},
      {{"-m", "-max-input", "1KiB", large},
       "exit status 2",
       "panic: reading file: read " + large +
           ": larger than the limit of 1KiB (-max-input)\n"},
      {{"-m", "-max-input=1025", large}, "ok", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    BoundedRun run = runBounded(c.args);
    EXPECT_EQ(run.status, c.want_status);
    EXPECT_EQ(withoutNotes(run.err), c.want_err);
  }
}

TEST(NoServerTest, AMalformedLimitIsAnOptionError) {
  BoundedRun run = runBounded({"-max-input", "5x", "none.json"});
  EXPECT_EQ(run.status, "exit status 2");
  // Compares the first line alone, so what the program prints after the message is left open.
  EXPECT_EQ(run.err.substr(0, run.err.find('\n')),
            "invalid value \"5x\" for flag -max-input: want a size such as "
            "64MiB");
}

}  // namespace
}  // namespace vitae
