// The service's limits as command-line options ("-idle-timeout 30s",
// "-max-upload 5MiB", ...): declared on a FlagSet as text, read into a
// ServiceLimits once the command line is parsed.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"
#include "cli/flags.h"
#include "base/service_limits.h"

namespace vitae {

// The option texts, each holding its default until the command line says
// otherwise.
struct LimitFlags {
  std::string idle_timeout;
  std::string header_timeout;
  std::string body_timeout;
  std::string min_upload_rate;
  std::string max_conns;
  std::string max_conns_per_client;
  std::string max_upload;
  std::string max_form_parts;
  std::string typeset_timeout;
  std::string typeset_memory;
  std::string max_renders;
  std::string render_queue;
  std::string queue_wait;
  std::string grace;
  std::string drain_notice;
};

// Declares the limit options on `flags`, bound to `texts`.
void declareLimitFlags(FlagSet& flags, LimitFlags& texts);

// The limits the texts give, or a failure naming the option:
//   invalid value "5x" for flag -max-upload: want a size such as 5MiB
Result<ServiceLimits> readLimitFlags(const LimitFlags& texts);

// A duration as the options write it: "0", whole seconds as "30s", else
// "250ms"; parseDuration() reads it back.
std::string durationText(std::chrono::milliseconds duration);

// "250ms", "30s", "2m" or "0"; "1.5s" is refused.
Result<std::chrono::milliseconds> parseDuration(std::string_view text);

// A count of bytes: digits with an optional KiB, MiB or GiB.
Result<size_t> parseSize(std::string_view text);

// A count: digits only.
Result<size_t> parseCount(std::string_view text);

}  // namespace vitae
