/*
 * Checks how the service's limits travel from the command line into a ServiceLimits value.
 * declareLimitFlags ties the options to a LimitFlags, FlagSet::parse fills in their texts, and
 * readLimitFlags turns these into numbers and durations or returns an error. The calls have to
 * come in that order. A bad value passes the parse and is refused only by the last step, with a
 * message that names the option. The text helpers for durations and sizes are tested on their own,
 * in both directions.
 */
#include "cli/service_flags.h"

#include <gtest/gtest.h>

#include "cli/input_limits.h"

namespace vitae {
namespace {

using namespace std::chrono_literals;

TEST(LimitFlagsTest, DefaultsAreTheDocumentedLimits) {
  FlagSet flags("vitae");
  LimitFlags texts;
  declareLimitFlags(flags, texts);
  // An empty command line, so the values below come from the default texts and pass through the
  // same reading step as given ones.
  ASSERT_EQ(flags.parse({}).outcome, FlagSet::Parsed::Outcome::Ok);
  Result<ServiceLimits> limits = readLimitFlags(texts);
  ASSERT_TRUE(limits) << limits.error().message();
  EXPECT_EQ(limits->http.idle_timeout, 30s);
  EXPECT_EQ(limits->http.header_timeout, 10s);
  EXPECT_EQ(limits->http.body_timeout, 20s);
  EXPECT_EQ(limits->http.min_upload_rate, 1024u);
  EXPECT_EQ(limits->http.max_connections, 16384u);
  EXPECT_EQ(limits->http.max_connections_per_client, 256u);
  EXPECT_EQ(limits->http.max_body_bytes, size_t{5} << 20);
  EXPECT_EQ(limits->http.max_form_parts, 64u);
  EXPECT_EQ(limits->typeset_time_limit, 20s);
  EXPECT_EQ(limits->max_renders, 0u);
  EXPECT_EQ(limits->render_queue, 0u);
  EXPECT_EQ(limits->queue_wait, 30s);
  EXPECT_EQ(limits->grace, 10s);
  EXPECT_EQ(limits->drain_notice, 3s);
}

// The texts that the options show as their defaults read back as the
// values they were made from.
TEST(LimitFlagsTest, DurationAndSizeTextsReadBack) {
  struct DurationCase {
    std::chrono::milliseconds value;
    std::string_view text;
  };
  // Whole seconds are written in "s" and the rest in "ms": 1500 ms stays "1500ms", and 120 s
  // doesn't become minutes. Zero has no unit and still has to read back.
  const DurationCase durations[] = {
      {0ms, "0"}, {30s, "30s"}, {250ms, "250ms"}, {1500ms, "1500ms"},
      {120s, "120s"}};
  for (const DurationCase& c : durations) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(durationText(c.value), c.text);
    Result<std::chrono::milliseconds> back = parseDuration(c.text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c.value);
  }
  struct SizeCase {
    size_t value;
    std::string_view text;
  };
  // The text uses the largest binary unit that divides the value exactly. 3 << 10 is 3072 and
  // gives "3KiB", while 1000 and 1048577, one more than 1 MiB, stay plain numbers so that nothing
  // is lost to rounding.
  const SizeCase sizes[] = {{0, "0"},
                            {1000, "1000"},
                            {size_t{3} << 10, "3KiB"},
                            {size_t{5} << 20, "5MiB"},
                            {size_t{512} << 20, "512MiB"},
                            {size_t{2} << 30, "2GiB"},
                            {(size_t{1} << 20) + 1, "1048577"}};
  for (const SizeCase& c : sizes) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(sizeText(c.value), c.text);
    Result<size_t> back = parseSize(c.text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c.value);
  }
}

TEST(LimitFlagsTest, ReadsEachOptionAndNamesTheOneThatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    std::string error;  // "" when the options are good
  };
  // The good case gives each option a value that differs from its default, so an option that was
  // ignored would be noticed. The bad cases mark the borders: "0" needs no unit for -grace but
  // "10" does for -header-timeout, and 1500 ms suits -typeset-timeout but not -idle-timeout, which
  // takes whole seconds.
  const Case cases[] = {
      {{"-idle-timeout",         "2s", "-max-conns",       "10",
        "-max-conns-per-client", "3",  "-max-upload",      "64KiB",
        "-max-form-parts",       "9",  "-typeset-timeout", "1500ms",
        "-max-renders",          "2",  "-render-queue",    "5",
        "-queue-wait",           "1m", "-grace",           "0",
        "-header-timeout",       "3s", "-body-timeout",    "4s",
        "-min-upload-rate",      "2KiB", "-drain-notice",  "250ms"},
       ""},
      {{"-min-upload-rate", "fast"},
       "invalid value \"fast\" for flag -min-upload-rate: want a size such "
       "as 1KiB"},
      {{"-header-timeout", "10"},
       "invalid value \"10\" for flag -header-timeout: want a duration such "
       "as 30s or 500ms"},
      {{"-max-upload", "5x"},
       "invalid value \"5x\" for flag -max-upload: want a size such as 5MiB"},
      {{"-max-upload", "0"},
       "invalid value \"0\" for flag -max-upload: want a size such as 5MiB"},
      {{"-idle-timeout", "1500ms"},
       "invalid value \"1500ms\" for flag -idle-timeout: want whole seconds"},
      {{"-grace", "1.5s"},
       "invalid value \"1.5s\" for flag -grace: want a duration such as 30s "
       "or 500ms"},
      {{"-typeset-timeout", "20"},
       "invalid value \"20\" for flag -typeset-timeout: want a duration such "
       "as 30s or 500ms"},
      {{"-max-conns", "0"},
       "invalid value \"0\" for flag -max-conns: want a positive whole "
       "number"},
      {{"-render-queue", "-1"},
       "invalid value \"-1\" for flag -render-queue: want a whole number"},
      {{"-max-renders", "99999999999999999999999"},
       "invalid value \"99999999999999999999999\" for flag -max-renders: "
       "want a whole number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    FlagSet flags("vitae");
    LimitFlags texts;
    declareLimitFlags(flags, texts);
    // Expected to succeed for the bad values too, "-1" included, which has to be taken as the
    // value of -render-queue and not as another option.
    ASSERT_EQ(flags.parse(c.args).outcome, FlagSet::Parsed::Outcome::Ok);
    Result<ServiceLimits> limits = readLimitFlags(texts);
    if (!c.error.empty()) {
      ASSERT_FALSE(limits);
      EXPECT_EQ(limits.error().message(), c.error);
      // The checks below hold the values of the one good case, so a case with an expected error
      // ends here.
      continue;
    }
    ASSERT_TRUE(limits) << limits.error().message();
    EXPECT_EQ(limits->http.idle_timeout, 2s);
    EXPECT_EQ(limits->http.max_connections, 10u);
    EXPECT_EQ(limits->http.max_connections_per_client, 3u);
    EXPECT_EQ(limits->http.max_body_bytes, 64u * 1024);
    EXPECT_EQ(limits->http.max_form_parts, 9u);
    EXPECT_EQ(limits->typeset_time_limit, 1500ms);
    EXPECT_EQ(limits->max_renders, 2u);
    EXPECT_EQ(limits->render_queue, 5u);
    // Given as "1m", so minutes are read although durationText writes 120 s as "120s".
    EXPECT_EQ(limits->queue_wait, 60s);
    EXPECT_EQ(limits->grace, 0ms);
    EXPECT_EQ(limits->http.header_timeout, 3s);
    EXPECT_EQ(limits->http.body_timeout, 4s);
    EXPECT_EQ(limits->http.min_upload_rate, 2048u);
    EXPECT_EQ(limits->drain_notice, 250ms);
  }
}

}  // namespace
}  // namespace vitae
