// Fuzz target: decodeResume must never crash on any input, and its error
// texts must be valid UTF-8 free of control characters. Its two roads must
// agree: what the streaming reader decodes, the tree reader decodes to the
// same résumé, and what the tree reader rejects, the stream never accepts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "resume/decode.h"
#include "resume/json_tree.h"
#include "resume/resume_dump.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string json(reinterpret_cast<const char*>(data), size);
  vitae::Result<vitae::Resume> resume = vitae::decodeResume(json);
  if (!resume) {
    const std::string& message = resume.error().message();
    if (vitae::toValidUtf8(message) != message) std::abort();
    for (char c : message) {
      unsigned char byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7F) std::abort();
    }
  }
  std::optional<vitae::Resume> streamed = vitae::decodeResumeFromStream(json);
  vitae::Result<vitae::Resume> tree = vitae::decodeResumeFromTree(json);
  if (streamed && !tree) std::abort();
  if (streamed && vitae::dumpResume(*streamed) != vitae::dumpResume(*tree)) {
    std::abort();
  }
  if (static_cast<bool>(resume) != static_cast<bool>(tree)) std::abort();
  return 0;
}
