// Fuzz target: decodeYamlResume must never crash on any input, whatever
// its aliases and nesting, and its error texts must be valid UTF-8 free of
// control characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "resume/decode.h"
#include "resume/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string yaml(reinterpret_cast<const char*>(data), size);
  vitae::Result<vitae::Resume> resume = vitae::decodeYamlResume(yaml);
  if (!resume) {
    const std::string& message = resume.error().message();
    if (vitae::toValidUtf8(message) != message) std::abort();
    for (char c : message) {
      unsigned char byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7F) std::abort();
    }
  }
  return 0;
}
