/*
 * Turns the service's limits into option texts and those texts back into a ServiceLimits.
 * declareLimitFlags() hands each default to the option set as text; once the command line is
 * parsed, readLimitFlags() runs the texts, typed or default, through parseDuration(), parseSize()
 * or parseCount(). Those three share leadingNumber(), which takes the digits off the front and
 * leaves the unit to them. Defaults come back the same way as typed values, so whatever
 * durationText() writes must be readable by parseDuration().
 */
#include "cli/service_flags.h"

#include <limits>

#include "cli/input_limits.h"

namespace vitae {
namespace {

// The digits at the start of `text`, or nothing when it does not start
// with one or the number does not fit.
bool leadingNumber(std::string_view& text, size_t& value) {
  // On success `text` keeps what follows the digits: "30s" gives 30 and leaves "s". On failure
  // `text` is unchanged, but `value` may hold part of a number, so callers must not use it.
  size_t digits = 0;
  value = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    size_t digit = static_cast<size_t>(text[digits] - '0');
    // Checked before multiplying, since size_t would wrap silently. If the maximum were 255, value
    // 25 with digit 5 passes (250 / 10 = 25), while digit 6 is refused (249 / 10 = 24).
    if (value > (std::numeric_limits<size_t>::max() - digit) / 10) return false;
    value = value * 10 + digit;
    ++digits;
  }
  text.remove_prefix(digits);
  return digits > 0;
}

// Takes the option's name without its dash, which the message adds, and quotes the text as it was
// typed.
Error invalid(std::string_view text, std::string_view flag,
              std::string_view want) {
  return Error("invalid value \"" + std::string(text) + "\" for flag -" +
               std::string(flag) + ": want " + std::string(want));
}

}  // namespace

std::string durationText(std::chrono::milliseconds duration) {
  auto ms = static_cast<unsigned long long>(duration.count());
  if (ms == 0) return "0";
  // Seconds are used only when nothing is lost: 120000 gives "120s", 1500 gives "1500ms". Minutes
  // are read but not written.
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + "s";
  return std::to_string(ms) + "ms";
}

Result<std::chrono::milliseconds> parseDuration(std::string_view text) {
  std::string_view rest = text;
  size_t value = 0;
  if (!leadingNumber(rest, value)) return Error("not a duration");
  size_t scale = 0;
  if (rest == "ms") {
    scale = 1;
  } else if (rest == "s") {
    scale = 1000;
  } else if (rest == "m") {
    scale = 60 * 1000;
  } else if (rest.empty() && value == 0) {
    // Zero is the one number that needs no unit; "30" alone is refused rather than taken as
    // seconds or milliseconds.
    scale = 1;
  } else {
    return Error("not a duration");
  }
  // Bounds the number before it is scaled. Even 2^40 minutes is about 6.6e16 ms, which fits a
  // signed 64-bit count, so the product below cannot overflow.
  if (value > size_t{1} << 40) return Error("duration too long");
  return std::chrono::milliseconds(static_cast<long long>(value * scale));
}

Result<size_t> parseSize(std::string_view text) {
  std::string_view rest = text;
  size_t value = 0;
  if (!leadingNumber(rest, value)) return Error("not a size");
  unsigned shift = 0;
  // Units are powers of two, kept as shifts, and must match exactly: "5MiB" is 5 << 20 = 5242880,
  // while "5MB" and "5 MiB" are refused. Plain digits are bytes.
  if (rest == "KiB") {
    shift = 10;
  } else if (rest == "MiB") {
    shift = 20;
  } else if (rest == "GiB") {
    shift = 30;
  } else if (!rest.empty()) {
    return Error("not a size");
  }
  // Shifting the maximum down instead of the value up finds the bits that would be lost before
  // they are. With shift 0 the test cannot fail.
  if (value > (std::numeric_limits<size_t>::max() >> shift)) {
    return Error("size too large");
  }
  return value << shift;
}

Result<size_t> parseCount(std::string_view text) {
  std::string_view rest = text;
  size_t value = 0;
  // An overflowing number gets the same message as a malformed one. "12x" fails because "x" is
  // left over.
  if (!leadingNumber(rest, value) || !rest.empty()) return Error("not a count");
  return value;
}

// Passes the address of each text in `t`, so `t` has to stay where it is while the options are
// parsed. The names are repeated in readLimitFlags(), whose messages quote them; rename an option
// in both places.
void declareLimitFlags(FlagSet& flags, LimitFlags& t) {
  // Each option's default is the limit's own.
  const ServiceLimits d;
  flags.addText("idle-timeout", &t.idle_timeout,
                durationText(d.http.idle_timeout),
                "Server mode: close a connection silent for this long "
                "(whole seconds; 0: never)");
  flags.addText("header-timeout", &t.header_timeout,
                durationText(d.http.header_timeout),
                "Server mode: the time a request's headers may take to "
                "arrive; slower get 408");
  flags.addText("body-timeout", &t.body_timeout,
                durationText(d.http.body_timeout),
                "Server mode: the time an upload may take to arrive, plus a "
                "second for each -min-upload-rate bytes; slower get 408");
  flags.addText("min-upload-rate", &t.min_upload_rate,
                sizeText(d.http.min_upload_rate),
                "Server mode: the bytes per second an upload must keep up "
                "past -body-timeout (0: none)");
  flags.addText("max-conns", &t.max_conns,
                std::to_string(d.http.max_connections),
                "Server mode: connections open at once; more get 503");
  flags.addText("max-conns-per-client", &t.max_conns_per_client,
                std::to_string(d.http.max_connections_per_client),
                "Server mode: connections open at once from one address");
  flags.addText("max-upload", &t.max_upload, sizeText(d.http.max_body_bytes),
                "Server mode: the largest request body; larger get 413");
  flags.addText("max-form-parts", &t.max_form_parts,
                std::to_string(d.http.max_form_parts),
                "Server mode: the most parts one form may hold");
  flags.addText("typeset-timeout", &t.typeset_timeout,
                durationText(d.typeset_time_limit),
                "Server mode: the wall time of one typesetting run");
  flags.addText("typeset-memory", &t.typeset_memory,
                sizeText(d.typeset_memory_limit),
                "The memory one typesetting command may take; past it the "
                "document fails");
  flags.addText("max-renders", &t.max_renders, std::to_string(d.max_renders),
                "Server mode: renders (decoding, templates, typesetting) at "
                "once (0: one per "
                "processor)");
  flags.addText("render-queue", &t.render_queue,
                std::to_string(d.render_queue),
                "Server mode: requests that may wait for a run (0: four "
                "per run); more get 503");
  flags.addText("queue-wait", &t.queue_wait, durationText(d.queue_wait),
                "Server mode: how long a request may wait for a run");
  flags.addText("grace", &t.grace, durationText(d.grace),
                "Server mode: how long requests may take to finish after "
                "SIGTERM or SIGINT");
  flags.addText("drain-notice", &t.drain_notice, durationText(d.drain_notice),
                "Server mode: the first part of -grace, in which new "
                "connections are still served and /healthz answers 503");
}

// Fills a local ServiceLimits and returns at the first text that fails, so the caller gets either
// a complete set or one error. Durations are read first, then counts, then sizes, which decides
// the option named when several are wrong.
Result<ServiceLimits> readLimitFlags(const LimitFlags& t) {
  ServiceLimits limits;
  const char kDuration[] = "a duration such as 30s or 500ms";
  const char kCount[] = "a whole number";
  // One row ties an option's name and text to the field it fills. The references point into `t`
  // and into locals declared before the loop, so they stay valid throughout it.
  struct DurationFlag {
    const char* name;
    const std::string& text;
    std::chrono::milliseconds& target;
  };
  // The idle time-out is held in whole seconds, unlike the other durations, so it is read into
  // this local and converted after the loop.
  std::chrono::milliseconds idle{0};
  for (const DurationFlag& f : {
           DurationFlag{"idle-timeout", t.idle_timeout, idle},
           DurationFlag{"typeset-timeout", t.typeset_timeout,
                        limits.typeset_time_limit},
           DurationFlag{"queue-wait", t.queue_wait, limits.queue_wait},
           DurationFlag{"grace", t.grace, limits.grace},
           DurationFlag{"drain-notice", t.drain_notice, limits.drain_notice},
           DurationFlag{"header-timeout", t.header_timeout,
                        limits.http.header_timeout},
           DurationFlag{"body-timeout", t.body_timeout,
                        limits.http.body_timeout},
       }) {
    Result<std::chrono::milliseconds> value = parseDuration(f.text);
    if (!value) return invalid(f.text, f.name, kDuration);
    f.target = *value;
  }
  // The cast below would drop the fraction: 500ms would become 0, which the option defines as
  // never closing. "2000ms" passes and becomes 2 seconds.
  if (idle.count() % 1000 != 0) {
    return invalid(t.idle_timeout, "idle-timeout", "whole seconds");
  }
  limits.http.idle_timeout =
      std::chrono::duration_cast<std::chrono::seconds>(idle);
  struct CountFlag {
    const char* name;
    const std::string& text;
    size_t& target;
    // Whether 0 is refused. For max-renders and render-queue 0 is a meaningful setting, and it is
    // stored as 0 here, not replaced by the number it stands for.
    bool positive;
  };
  for (const CountFlag& f : {
           CountFlag{"max-conns", t.max_conns, limits.http.max_connections,
                     true},
           CountFlag{"max-conns-per-client", t.max_conns_per_client,
                     limits.http.max_connections_per_client, true},
           CountFlag{"max-form-parts", t.max_form_parts,
                     limits.http.max_form_parts, true},
           CountFlag{"max-renders", t.max_renders, limits.max_renders, false},
           CountFlag{"render-queue", t.render_queue, limits.render_queue,
                     false},
       }) {
    Result<size_t> value = parseCount(f.text);
    // The failure test comes first, since a failed result has no value to compare with 0.
    if (!value || (f.positive && *value == 0)) {
      return invalid(f.text, f.name,
                     f.positive ? "a positive whole number" : kCount);
    }
    f.target = *value;
  }
  Result<size_t> upload = parseSize(t.max_upload);
  if (!upload || *upload == 0) {
    return invalid(t.max_upload, "max-upload", "a size such as 5MiB");
  }
  limits.http.max_body_bytes = *upload;
  Result<size_t> memory = parseSize(t.typeset_memory);
  // The floor is 16 << 20 = 16777216 bytes, itself allowed: "16MiB" passes and "16383KiB" does
  // not. This also refuses 0.
  if (!memory || *memory < (size_t{16} << 20)) {
    return invalid(t.typeset_memory, "typeset-memory",
                   "a size of 16MiB or more, such as 512MiB");
  }
  limits.typeset_memory_limit = *memory;
  Result<size_t> rate = parseSize(t.min_upload_rate);
  // Unlike the two sizes above, 0 is accepted here: it turns the minimum rate off.
  if (!rate) {
    return invalid(t.min_upload_rate, "min-upload-rate", "a size such as 1KiB");
  }
  limits.http.min_upload_rate = *rate;
  return limits;
}

}  // namespace vitae
