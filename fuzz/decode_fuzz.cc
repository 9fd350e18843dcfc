// Fuzz target: decodeResume must never crash on any input, and its error
// texts must be valid UTF-8 free of control characters. It must read every
// document as the oracle reader (nlohmann::json with its repairs) does:
// the same tree, or the same error text, byte for byte; and decode it as
// the oracle's tree decodes, to the same résumé, notes and errors.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "resume/decode.h"
#include "resume/json_tree.h"
#include "resume/resume_dump.h"
#include "resume/utf8.h"
#include "support/json_oracle.h"

namespace {

std::string notesOf(const std::vector<vitae::UnknownKey>& unknown) {
  std::string text;
  for (const vitae::UnknownKey& key : unknown) {
    text += key.path + " (" + key.suggestion + ")\n";
  }
  return text;
}

void checkPrintable(const std::string& message) {
  if (vitae::toValidUtf8(message) != message) std::abort();
  for (char c : message) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string json(reinterpret_cast<const char*>(data), size);
  std::vector<vitae::UnknownKey> unknown;
  vitae::Result<vitae::Resume> resume = vitae::decodeResume(json, &unknown);
  if (!resume) checkPrintable(resume.error().message());

  vitae::Result<vitae::JsonNode> oracle = vitae::readJsonByOracle(json);
  vitae::Result<vitae::JsonNode> tree = vitae::readJsonTree(json);
  if (static_cast<bool>(oracle) != static_cast<bool>(tree)) std::abort();
  if (oracle && vitae::describeJson(*oracle) != vitae::describeJson(*tree)) {
    std::abort();
  }
  if (!oracle && oracle.error().message() != tree.error().message()) {
    std::abort();
  }

  std::vector<vitae::UnknownKey> oracle_unknown;
  vitae::Result<vitae::Resume> by_oracle =
      oracle ? vitae::decodeResumeTree(*oracle, json, &oracle_unknown)
             : vitae::Result<vitae::Resume>(oracle.error());
  if (static_cast<bool>(resume) != static_cast<bool>(by_oracle)) std::abort();
  if (resume && vitae::dumpResume(*resume) != vitae::dumpResume(*by_oracle)) {
    std::abort();
  }
  if (!resume && resume.error().message() != by_oracle.error().message()) {
    std::abort();
  }
  if (notesOf(unknown) != notesOf(oracle_unknown)) std::abort();
  return 0;
}
