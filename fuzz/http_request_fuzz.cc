// Fuzz target: the reading of HTTP requests, as a connection reads them
// (heads, lengths, chunked bodies, multipart forms), must never crash, and
// must not depend on how the bytes are cut: the input read whole and read
// in pieces (of a size its first byte picks) gives the same requests, the
// same forms and the same refusal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "server/http.h"
#include "server/request_head.h"
#include "server/request_reader.h"

namespace {

const vitae::Route kFormRoute{"/render",
                              [](const vitae::Request&, vitae::Response&) {},
                              /*reads_form=*/true};
const vitae::Route kPlainRoute{"/",
                               [](const vitae::Request&, vitae::Response&) {}};

vitae::ServerLimits smallLimits() {
  vitae::ServerLimits limits;
  limits.max_body_bytes = 64 * 1024;
  limits.max_form_parts = 16;
  return limits;
}

std::string describeRequest(vitae::RequestReader& reader) {
  vitae::Request& request = reader.request();
  std::string text = request.method + " " + request.path + "\n";
  for (const auto& [name, value] : request.query) {
    text += "q " + name + "=" + value + "\n";
  }
  for (const auto& [name, value] : request.form) {
    text += "f " + name + "=" + value + "\n";
  }
  for (const vitae::FilePart& part : request.files) {
    text += "file " + part.name() + " " + part.filename() + " " + part.read() +
            "\n";
  }
  text += request.form_status ? "ok\n" : request.form_status.error().message();
  return text;
}

// What a connection makes of `input` fed `step` bytes at a time: each
// request read whole, then the refusal that closed it, if any.
std::string readConnection(std::string_view input, size_t step) {
  static const vitae::ServerLimits limits = smallLimits();
  std::string transcript;
  std::string pending;
  std::unique_ptr<vitae::RequestReader> reader;
  size_t at = 0;
  for (;;) {
    if (reader == nullptr) {
      vitae::HeadScan scan = vitae::scanRequestHead(pending);
      if (scan.state == vitae::HeadScan::State::Refused) {
        if (scan.refusal.text.empty()) std::abort();
        return transcript + "refused " + std::to_string(scan.refusal.status);
      }
      if (scan.state == vitae::HeadScan::State::Complete) {
        if (scan.head_bytes > pending.size()) std::abort();
        pending.erase(0, scan.head_bytes);
        const vitae::Route& route =
            vitae::targetPath(scan.head.target) == "/render" ? kFormRoute
                                                             : kPlainRoute;
        reader = std::make_unique<vitae::RequestReader>(std::move(scan.head),
                                                        route, limits);
        continue;
      }
    } else {
      size_t used = reader->feed(pending);
      if (used > pending.size()) std::abort();
      pending.erase(0, used);
      switch (reader->state()) {
        case vitae::RequestReader::State::Refused:
          return transcript + "refused " +
                 std::to_string(reader->refusal().status);
        case vitae::RequestReader::State::Ready:
          if (reader->bodyBytes() > limits.max_body_bytes) std::abort();
          transcript += describeRequest(*reader) + "\n";
          reader.reset();
          continue;
        case vitae::RequestReader::State::Body:
          if (!pending.empty()) std::abort();  // a body takes what it is fed
          break;
      }
    }
    if (at >= input.size()) return transcript + "waiting";
    size_t take = std::min(step, input.size() - at);
    pending.append(input.substr(at, take));
    at += take;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  size_t step = data[0] % 32 + 1;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (readConnection(input, input.size() + 1) != readConnection(input, step)) {
    std::abort();
  }
  return 0;
}
